/*
 * Finds the handler for a page command and turns its outcome into an Answer that holds JSON text.
 * dispatch_command looks the name up in COMMANDS, parses the arguments into Args and passes both
 * on in a Call. A handler reads its arguments first, refuses the call if one is bad, and then
 * either answers on the calling thread or gives BlockingPool a body with its own copies. The
 * functions doing the work return Result or Status and know nothing of replies. Because pool
 * bodies can overlap, the configuration file is read and written under lock_settings.
 */
#include "commands/commands.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include "cli/locate_cli.hpp"
#include "cli/report_runs.hpp"
#include "commands/memcards.hpp"
#include "commands/pc_probe.hpp"
#include "osprey/core/data_folder.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Writes a command's result. Every text in a reply must be valid UTF-8: what
// is not (a quoted byte of a broken file, say) is replaced, so that writing
// the reply cannot fail.
Answer answer_json(const Result<Json>& result) {
  // The output is compact (-1), and characters outside ASCII stay as UTF-8 instead of being
  // escaped (false).
  if (!result) return Answer::failure(one_line(result.error()));
  return Answer::success(result->dump(-1, ' ', false, Json::error_handler_t::replace));
}

Answer answer_status(const Status& status) {
  if (!status) return Answer::failure(one_line(status.error()));
  // Success without a value is still a JSON text, so it can be parsed like the other replies.
  return Answer::success("null");
}

// The command's argument object, read once.
class Args {
 public:
  Args(std::string_view command, std::string_view json) : command_(command) {
    // An empty text counts as an object without keys. A text that does not parse raises no error
    // here: node_ keeps its default state, and the handler that asks for a key gets the missing
    // key message. Commands that take no arguments run whatever was sent.
    if (auto node = parse_json(json.empty() ? std::string_view("{}") : json)) node_ = std::move(*node);
  }
  // The pointer leads into node_, so it must not outlive this Args. The first member with the key
  // wins, and arguments that are not an object report the key as missing.
  Result<const JsonNode*> get(std::string_view key) const {
    if (node_.type == JsonNode::Type::Object) {
      for (const auto& [k, v] : node_.members) {
        if (k == key) return &v;
      }
    }
    return fail(argument_error(key, fmt::format("command {} missing required key {}", command_, key)));
  }
  Result<Config> config() const {
    auto node = get("config");
    if (!node) return fail(node.error());
    auto config = config_from_json(**node);
    // The cause is wrapped so that the message names the argument and the command, as in: invalid
    // args `config` for command `save_config`, followed by the reason.
    if (!config) return fail(argument_error("config", one_line(config.error())));
    return config;
  }
  Result<std::string> text(std::string_view key) const {
    auto node = get(key);
    if (!node) return fail(node.error());
    auto value = read_string(**node);
    if (!value) return fail(argument_error(key, one_line(value.error())));
    return value;
  }
  Result<Kind> kind() const {
    auto value = text("kind");
    if (!value) return fail(value.error());
    if (auto kind = kind_from_json(*value)) return *kind;
    return fail(argument_error("kind", fmt::format("unknown variant `{}`, expected `play` or `recompile`", *value)));
  }

 private:
  Error argument_error(std::string_view key, std::string reason) const {
    return Error(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
  }
  std::string command_;
  JsonNode node_;
};

Result<Json> bootstrap(const Launcher& launcher) {
  // Held until the function returns, so that a save_config on another pool thread cannot write the
  // file while it is being read here.
  auto guard = lock_settings(launcher);
  const fs::path config_path = launcher.base_dir / CONFIG_FILE_NAME;
  Config config = default_config();
  bool first_run = true;
  Json notice = nullptr;
  auto loaded = load_config(launcher.base_dir);
  // There are three outcomes. A configuration that fails to load gives the defaults plus a notice
  // and does not count as a first run. None at all gives the defaults and a first run. A loaded
  // one is used, and counts as a first run only while its iso path is empty.
  if (!loaded) {
    first_run = false;
    notice = one_line(loaded.error());
  } else if (*loaded) {
    config = **loaded;
    first_run = config.paths.iso.empty();
  }
  auto defaults = dirs_to_json(launcher.dirs);
  if (!defaults) return fail(std::move(defaults.error()));
  auto path = osprey::platform::os_to_utf8(config_path.native());
  if (!path) return fail("path contains invalid UTF-8 characters");
  Json osprey = Json::object();
  // Failing to locate the program does not fail the bootstrap: the page gets an object with either
  // Ok and the path, or Err and the reason.
  if (auto cli = locate_cli(launcher.launcher_dir)) {
    osprey["Ok"] = osprey::platform::path_to_utf8(*cli);
  } else {
    osprey["Err"] = one_line(cli.error());
  }
  const ProcessStatus status = status_snapshot(*launcher.process_state);
  Json reply = Json::object();
  reply["firstRun"] = first_run;
  reply["appVersion"] = APP_VERSION;
  reply["buildId"] = "dev";
  reply["config"] = config_to_json(config);
  reply["configPath"] = *path;
  reply["defaults"] = std::move(*defaults);
  reply["osprey"] = std::move(osprey);
  reply["notice"] = std::move(notice);
  reply["status"] = status_to_json(status);
  return reply;
}

Result<Json> inspect_iso(const Launcher& launcher, const Config& config, const std::string& path) {
  // The path is checked first, so a bad one is reported without looking for the program or
  // starting it.
  if (auto s = check_iso_path(path); !s) return fail(s.error());
  auto cli = locate_cli(launcher.launcher_dir);
  if (!cli) return fail(std::move(cli.error()));
  auto disc = run_inspect(*cli, config, launcher.dirs, path);
  if (!disc) return fail(std::move(disc.error()));
  return disc_to_json(*disc);
}

Result<Json> system_checks(const Launcher& launcher, const Config& config) {
  auto cli = locate_cli(launcher.launcher_dir);
  if (!cli) return fail(std::move(cli.error()));
  auto checks = run_doctor(*cli, config, launcher.dirs);
  if (!checks) return fail(std::move(checks.error()));
  return checks_to_json(*checks);
}

Result<Json> list_memcards(const Launcher& launcher, const Config& config) {
  auto list = scan_memcards(effective_data_dir(config, launcher.dirs));
  if (!list) return fail(std::move(list.error()));
  return memcards_to_json(*list);
}

Status save_config(const Launcher& launcher, const Config& config) {
  auto guard = lock_settings(launcher);
  if (auto written = write_config(launcher.base_dir, config); !written) return written;
  // The tracker learns of the new setting only after the file was written; if writing fails, it
  // keeps the old one. There may be no tracker, hence the test.
  if (auto tracker = launcher.tracker->get()) tracker->set_remember_window_state(config.remember_window_state);
  return {};
}

Status open_folder(const Launcher& launcher, Host& host, const Config& config, const std::string& which) {
  // The data, logs, cache and memcards folders follow the configuration sent with the call, which
  // need not be the saved one.
  const fs::path data = effective_data_dir(config, launcher.dirs);
  fs::path folder;
  if (which == "logs") {
    folder = logs_dir(data);
  } else if (which == "data") {
    folder = data;
  } else if (which == "cache") {
    folder = effective_cache_dir(config, launcher.dirs);
  } else if (which == "config") {
    folder = launcher.base_dir;
  } else if (which == "memcards") {
    folder = memcard_dir(data);
  } else {
    return fail("Unknown folder {}", which);
  }
  const std::string shown = osprey::platform::path_to_utf8(folder);
  // A missing folder is created on demand, except inside a source tree. There nothing is created,
  // and the check below reports that it does not exist yet.
  if (!inside_source_tree(folder)) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      return fail(Error(osprey::platform::os_error_of(ec).text).context(fmt::format("Creating {}", shown)));
    }
  }
  auto type = osprey::platform::file_type(folder);
  if (!type || *type != osprey::platform::FileType::Directory) return fail("{} does not exist yet", shown);
  return host.open_folder(folder);
}

Status start_process(const Launcher& launcher, const std::shared_ptr<Host>& host, const Config& config, Kind kind) {
  auto cli = locate_cli(launcher.launcher_dir);
  if (!cli) return fail(std::move(cli.error()));
  // Validation comes before start_run, so a configuration that fails it never gets as far as a
  // process.
  if (auto valid = validate_config(config); !valid) return valid;
  return start_run(launcher.process_state, host, StartRequest{*cli, config, launcher.dirs, kind});
}

// Hands an async body to the pool; a body that throws answers with the text.
void run_async(BlockingPool& pool, const Reply& reply, std::function<Answer()> body) {
  // The reply is copied and the body moved into the task, because the caller's references may be
  // gone by the time the thread runs.
  pool.run([reply, body = std::move(body)] {
    Answer answer;
    // An exception that leaves a std::thread's function ends the whole launcher through
    // std::terminate, so it is turned into a failure answer here.
    try {
      answer = body();
    } catch (const std::exception& e) {
      answer = Answer::failure(fmt::format("the command's task failed: {}", e.what()));
    } catch (...) {
      answer = Answer::failure("the command's task failed");
    }
    reply(std::move(answer));
  });
}

// One invocation as a handler sees it.
struct Call {
  // These are references, so a Call is good only until the handler returns. Async handlers copy
  // the launcher and the argument values into their task.
  const Launcher& launcher;
  const std::shared_ptr<Host>& host;
  BlockingPool& pool;
  const Args& args;
  const Reply& reply;
};

// Answers with the first argument that could not be read, in the order of
// the command's parameters; true when one could not.
template <typename... T>
bool refused(const Call& call, const Result<T>&... arguments) {
  const Error* first = nullptr;
  // The fold below calls this from left to right and only the first error is kept: with both
  // config and path unreadable, the answer is about config.
  auto note = [&first](const auto& argument) {
    if (!first && !argument) first = &argument.error();
  };
  (note(arguments), ...);
  // The reply is sent from here, so a handler that gets true must return without answering again.
  if (first) call.reply(Answer::failure(one_line(*first)));
  return first != nullptr;
}

// An async command whose one argument is the configuration.
void run_with_config(const Call& call, Answer (*body)(const Launcher&, const Config&)) {
  auto config = call.args.config();
  if (refused(call, config)) return;
  // body is a plain function pointer, to which the lambdas in the table convert because they
  // capture nothing. The data it works on is copied into the task.
  run_async(call.pool, call.reply, [l = call.launcher, c = *config, body] { return body(l, c); });
}

struct Command {
  std::string_view name;
  void (*run)(const Call& call);
};

// The page's commands, by name.
constexpr std::array<Command, 10> COMMANDS = {{
    {"bootstrap",
     [](const Call& c) { run_async(c.pool, c.reply, [l = c.launcher] { return answer_json(bootstrap(l)); }); }},
    {"hardware_info",
     [](const Call& c) { run_async(c.pool, c.reply, [] { return answer_json(hardware_to_json(probe_hardware())); }); }},
    {"inspect_iso",
     [](const Call& c) {
       // Both arguments are read before refused is called, so that it can pick the error by
       // parameter order.
       auto config = c.args.config();
       auto path = c.args.text("path");
       if (refused(c, config, path)) return;
       run_async(c.pool, c.reply,
                 [l = c.launcher, cf = *config, p = *path] { return answer_json(inspect_iso(l, cf, p)); });
     }},
    {"system_checks",
     [](const Call& c) {
       run_with_config(c, [](const Launcher& l, const Config& cf) { return answer_json(system_checks(l, cf)); });
     }},
    {"list_memcards",
     [](const Call& c) {
       run_with_config(c, [](const Launcher& l, const Config& cf) { return answer_json(list_memcards(l, cf)); });
     }},
    {"save_config",
     [](const Call& c) {
       run_with_config(c, [](const Launcher& l, const Config& cf) { return answer_status(save_config(l, cf)); });
     }},
    {"open_folder",
     [](const Call& c) {
       auto config = c.args.config();
       auto which = c.args.text("which");
       if (refused(c, config, which)) return;
       // This runs before the handler returns, so the references in the call can be used without
       // copies.
       c.reply(answer_status(open_folder(c.launcher, *c.host, *config, *which)));
     }},
    {"stop_process", [](const Call& c) { c.reply(answer_status(stop_run(*c.launcher.process_state))); }},
    {"process_status",
     [](const Call& c) { c.reply(answer_json(status_to_json(status_snapshot(*c.launcher.process_state)))); }},
    {"start_process",
     [](const Call& c) {
       auto config = c.args.config();
       auto kind = c.args.kind();
       if (refused(c, config, kind)) return;
       // The host is passed as a shared pointer, which lets the run hold on to it after this call
       // has ended.
       c.reply(answer_status(start_process(c.launcher, c.host, *config, *kind)));
     }},
}};

}  // namespace

Answer Answer::failure(std::string_view text) {
  // The text becomes a quoted and escaped JSON string. Bytes that are not valid UTF-8 are
  // replaced, because dump would otherwise throw on them.
  return {false, Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace)};
}

BlockingPool::~BlockingPool() {
  std::vector<Worker> workers;
  {
    // The list is swapped out under the lock and joined without it, so the mutex is not held
    // during a long wait. Destruction takes as long as the slowest task.
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.thread.join();
}

void BlockingPool::run(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  // Join the workers that have finished, so the list does not grow for the
  // life of the launcher.
  std::erase_if(workers_, [](Worker& w) {
    // done is set as the thread's last step, so the join below returns almost at once. Workers
    // that are still busy are kept, and run does not wait for them.
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
  // The flag is shared between the list entry and the thread: entries move inside the vector,
  // while the thread needs a fixed place to write to.
  auto done = std::make_shared<std::atomic<bool>>(false);
  workers_.push_back({std::thread([task = std::move(task), done] {
                        task();
                        done->store(true);
                      }),
                      done});
}

std::string unknown_command_text(std::string_view name) { return fmt::format("unknown command `{}`", name); }

bool dispatch_command(const Launcher& launcher, const std::shared_ptr<Host>& host, BlockingPool& pool,
                      std::string_view name, std::string_view args_json, const Reply& reply) {
  // The name must match exactly, including case. An unknown one returns before the arguments are
  // even parsed.
  const auto command = std::ranges::find(COMMANDS, name, &Command::name);
  if (command == COMMANDS.end()) return false;
  // Lives until the handler has returned, which covers the pointers that get hands out.
  const Args args(name, args_json);
  command->run(Call{launcher, host, pool, args, reply});
  return true;
}

}  // namespace osprey::launcher
