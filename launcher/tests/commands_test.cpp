#include "commands/commands.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "launcher_test_support.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "platform/desktop.hpp"

namespace osprey::launcher {
namespace {

using osprey::platform::path_to_utf8;
using osprey::testing::ScopedEnv;
using osprey::testing::TempDir;
using testing::FakeHost;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The base folder holds the configuration and the default data and cache folders. The install
// folder stays empty, so a lookup there finds no console program.
class Commands : public ::testing::Test {
 protected:
  Commands() : root_(TempDir::outside_repo()) {
    launcher_.base_dir = root_ / "base";
    launcher_.dirs = Dirs{root_ / "base" / "data", root_ / "base" / "cache", root_ / "base", false};
    launcher_.launcher_dir = root_.mkdir("install");
    fs::create_directories(launcher_.base_dir);
  }

  /// Invokes a command and waits for its answer.
  Answer call(std::string_view name, const Json& args = Json::object()) {
    // The callback holds a reference to this local promise, which is sound because get() below
    // does not return before the answer has been set. A second answer would make set_value throw.
    std::promise<Answer> promise;
    auto answered = promise.get_future();
    const bool known = dispatch_command(launcher_, host_, pool_, name, args.dump(),
                                        [&promise](Answer a) { promise.set_value(std::move(a)); });
    EXPECT_TRUE(known) << name;
    return answered.get();
  }
  /// The failure text of a command that must fail.
  std::string failure(std::string_view name, const Json& args = Json::object()) {
    // An error payload is a JSON string, so it is parsed to remove quotes and escapes. If the
    // command succeeds, the empty text returned makes the caller's comparison fail too.
    const Answer answer = call(name, args);
    EXPECT_FALSE(answer.ok) << name << ": " << answer.json;
    return answer.ok ? std::string() : Json::parse(answer.json).get<std::string>();
  }
  // Commands without a result answer null, which callers check with is_null().
  Json success(std::string_view name, const Json& args = Json::object()) {
    const Answer answer = call(name, args);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
    return Json::parse(answer.json);
  }
  // Going through text gives the same Json type as a parsed reply, so the two compare equal
  // whatever order their keys were written in.
  Json config_json(const Config& config) { return Json::parse(config_to_json(config).dump()); }

  ScopedEnv no_exe_{"OSPREY_EXE", path_to_utf8(testing::run_stand_in())};
  TempDir root_;
  Launcher launcher_;
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
  // Declared last and so destroyed first, while the launcher, the host and the temporary folder
  // still exist.
  BlockingPool pool_;
};

TEST_F(Commands, UnknownNamesAreNotHandled) {
  // Names are matched with their case, so "Bootstrap" is not "bootstrap". For an unknown name the
  // function returns false and must not call back.
  const bool known = dispatch_command(launcher_, host_, pool_, "Bootstrap", "{}", [](Answer) { FAIL(); });
  EXPECT_FALSE(known);
  EXPECT_EQ(unknown_command_text("Bootstrap"), "unknown command `Bootstrap`");
}

TEST_F(Commands, BootstrapFirstRunAndAfter) {
  Json reply = success("bootstrap");
  // nlohmann::json sorts keys; the order is checked on the raw answer.
  const std::string raw = call("bootstrap").json;
  EXPECT_LT(raw.find("\"firstRun\""), raw.find("\"appVersion\""));
  EXPECT_LT(raw.find("\"notice\""), raw.find("\"status\""));
  EXPECT_TRUE(reply["firstRun"].get<bool>());
  EXPECT_EQ(reply["appVersion"], "0.1.0");
  EXPECT_EQ(reply["buildId"], "dev");
  EXPECT_TRUE(reply["notice"].is_null());
  EXPECT_EQ(reply["configPath"], path_to_utf8(launcher_.base_dir / "launcher-config.json"));
  EXPECT_EQ(reply["defaults"]["portable"], false);
  // The lookup result is an object with a single key: Ok with the path, or Err with the message.
  EXPECT_EQ(reply["osprey"], (Json{{"Ok", path_to_utf8(testing::run_stand_in())}}));
  EXPECT_TRUE(reply["status"]["exitCode"].is_null());
  EXPECT_EQ(reply["config"], config_json(default_config()));

  // A file with a single setting is enough to end the first run.
  root_.write("base/launcher-config.json", R"({"paths":{"iso":"/x.iso"}})");
  EXPECT_FALSE(success("bootstrap")["firstRun"].get<bool>());

  // A file that does not parse still means this is not the first run. The defaults are used and
  // the notice says why.
  root_.write("base/launcher-config.json", "{oops");
  reply = success("bootstrap");
  EXPECT_FALSE(reply["firstRun"].get<bool>());
  EXPECT_EQ(reply["config"], config_json(default_config()));
  EXPECT_TRUE(reply["notice"].get<std::string>().starts_with(
      fmt::format("Reading {}: ", path_to_utf8(launcher_.base_dir / "launcher-config.json"))));
}

TEST_F(Commands, BootstrapReportsAnUnreadableConfigurationInValidText) {
  const fs::path file = launcher_.base_dir / "launcher-config.json";
  const std::string reading = fmt::format("Reading {}: ", path_to_utf8(file));
  const std::string opening = fmt::format("Opening {}: ", path_to_utf8(file));
  struct Case {
    std::string name;
    std::function<bool()> make;  // false: the case does not apply to this system
    std::string notice_start;
  };
  // Returns a function that writes the given text later. The text is captured by copy, since the
  // parameter is gone by the time a case runs.
  auto bytes = [&](std::string text) {
    return [this, text] {
      root_.write("base/launcher-config.json", text);
      return true;
    };
  };
  const Case cases[] = {
      {"invalid UTF-8 in a key", bytes("{\"pa\xFFths\":{}}"), reading},
      {"invalid UTF-8 in a value", bytes("{\"paths\":{\"iso\":\"C:\\\\g\xC3.iso\"}}"), reading},
      {"invalid UTF-8 first", bytes("\xFF\xFE{}"), reading},
      {"a folder", [&] { return fs::create_directory(file); }, opening + "not a regular file"},
      // A FIFO would block the open for ever.
      {"a FIFO", [&] { return osprey::testing::make_fifo(file); }, opening + "not a regular file"},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left. That may be a folder, and create_directory would return
    // false if something were already there.
    fs::remove_all(file);
    // Skips a case that could not be set up, such as the FIFO on a system without them.
    if (!c.make()) continue;
    // The reply parses, so every text in it is valid UTF-8.
    const Json reply = success("bootstrap");
    EXPECT_FALSE(reply["firstRun"].get<bool>()) << c.name;
    EXPECT_EQ(reply["config"], config_json(default_config())) << c.name;
    const std::string notice = reply["notice"].get<std::string>();
    EXPECT_TRUE(notice.starts_with(c.notice_start)) << c.name << ": " << notice;
    // Parse errors quote the offending bytes, which must appear as U+FFFD. The folder and FIFO
    // cases fail before any content is read, so they have nothing to replace.
    if (c.notice_start == reading) {
      EXPECT_NE(notice.find("\xEF\xBF\xBD"), std::string::npos) << c.name << ": " << notice;
    }
  }
  fs::remove_all(file);
}

TEST_F(Commands, BootstrapWithoutTheConsoleProgram) {
  ScopedEnv exe("OSPREY_EXE", std::nullopt);
  const Json reply = success("bootstrap");
  // A single key means that Err does not come together with an Ok. The command itself still
  // succeeds, so the page can load and show the problem.
  ASSERT_EQ(reply["osprey"].size(), 1u);
  EXPECT_EQ(reply["osprey"]["Err"], fmt::format("{} is missing from {}. Reinstall OSPREY PROJECT.",
                                                platform::cli_file_name(), path_to_utf8(*launcher_.launcher_dir)));
}

TEST_F(Commands, ArgumentErrors) {
  EXPECT_EQ(failure("save_config"),
            "invalid args `config` for command `save_config`: command save_config missing required key config");
  // An empty object passes as a configuration, so the error is about `kind`, whose variants are
  // matched with their case.
  EXPECT_EQ(failure("start_process", {{"config", Json::object()}, {"kind", "Play"}}),
            "invalid args `kind` for command `start_process`: unknown variant `Play`, expected `play` or `recompile`");
  EXPECT_EQ(failure("open_folder", {{"config", {{"graphics", {{"vsync", 1}}}}}, {"which", "data"}}),
            "invalid args `config` for command `open_folder`: invalid type: integer `1`, expected a boolean");
}

TEST_F(Commands, OpenFolder) {
  const Json config = config_json(default_config());
  EXPECT_EQ(failure("open_folder", {{"config", config}, {"which", "Logs"}}), "Unknown folder Logs");
  EXPECT_TRUE(success("open_folder", {{"config", config}, {"which", "memcards"}}).is_null());
  const fs::path memcards = launcher_.dirs.data_dir / "memcards" / "SLUS_208.27";
  EXPECT_TRUE(fs::is_directory(memcards));
  // One entry only: the refused "Logs" call before it opened nothing. The missing memory card
  // folder was created before it was handed to the host.
  EXPECT_EQ(host_->opened(), std::vector<fs::path>{memcards});

  TempDir tree = TempDir::outside_repo();
  tree.write(".osprey-root", "");  // a source tree
  Config in_tree;
  in_tree.paths.data_dir = path_to_utf8(tree / "data");
  // A data folder inside a source tree is not created on demand, unlike the default one above, so
  // the command fails and leaves the disk as it was.
  EXPECT_EQ(failure("open_folder", {{"config", config_json(in_tree)}, {"which", "data"}}),
            path_to_utf8(tree / "data") + " does not exist yet");
  EXPECT_FALSE(fs::exists(tree / "data"));
}

TEST_F(Commands, SaveConfigValidatesFirst) {
  Config config;
  config.graphics.frame_rate = 60;
  EXPECT_TRUE(success("save_config", {{"config", config_json(config)}}).is_null());
  const std::string saved = osprey::testing::read_file(launcher_.base_dir / "launcher-config.json");
  EXPECT_EQ(saved, config_file_text(config));
  Config bad;
  bad.theme.colors["nope"] = "#000000";
  EXPECT_EQ(failure("save_config", {{"config", config_json(bad)}}), "Unknown theme color nope");
  // The refused configuration must leave the earlier file byte for byte as it was, so the check
  // has to come before the write.
  EXPECT_EQ(osprey::testing::read_file(launcher_.base_dir / "launcher-config.json"), saved);
}

TEST_F(Commands, StartAndStopProcess) {
  EXPECT_EQ(failure("stop_process"), "Nothing is running.");
  Config bad;
  bad.paths.data_dir = "relative";
  // The disc image exists, so the relative data folder is what is left to complain about.
  bad.paths.iso = path_to_utf8(root_.write("game.iso", "x"));
  EXPECT_EQ(failure("start_process", {{"config", config_json(bad)}, {"kind", "play"}}), "Choose an absolute path");
  {
    // With the same bad configuration, the missing program is reported instead of the path, so the
    // lookup comes before the path check.
    ScopedEnv exe("OSPREY_EXE", std::nullopt);
    EXPECT_TRUE(failure("start_process", {{"config", config_json(bad)}, {"kind", "play"}}).ends_with("Reinstall OSPREY PROJECT."));
  }
  Config good = bad;
  // An empty data folder setting means the default one.
  good.paths.data_dir.clear();
  // The long sleep of 60,000 ms keeps the child running through the status and close checks below,
  // until stop_process ends it.
  ScopedEnv actions("STAND_IN_ACTIONS", "out:playing|sleep:60000");
  EXPECT_TRUE(success("start_process", {{"config", config_json(good)}, {"kind", "play"}}).is_null());
  const Json status = success("process_status");
  EXPECT_TRUE(status["active"].get<bool>());
  EXPECT_EQ(status["kind"], "play");
  EXPECT_EQ(status["message"], "Starting Manhunt…");
  EXPECT_FALSE(allow_close(launcher_, *host_));
  // A refused close also tells the page through an event without a payload.
  EXPECT_TRUE(host_->wait_for([](const auto& events) {
    for (const auto& e : events) {
      if (e.name == "close-blocked" && e.payload.is_null()) return true;
    }
    return false;
  }));
  EXPECT_TRUE(success("stop_process").is_null());
  // The final message is read only after the host is idle, because the answer to stop_process may
  // come before the child's end has been recorded.
  ASSERT_TRUE(host_->wait_for_idle());
  EXPECT_EQ(success("process_status")["message"], "Manhunt was stopped");
  EXPECT_TRUE(allow_close(launcher_, *host_));
}

TEST_F(Commands, ReportsAndListings) {
  const Json config = config_json(default_config());
  // A relative path is refused with a message of its own.
  EXPECT_EQ(failure("inspect_iso", {{"config", config}, {"path", "game.iso"}}),
            "Choose the disc image with its full path");
  {
    ScopedEnv actions("STAND_IN_ACTIONS", R"(out:[{"id":"a","title":"A","state":"ok","detail":"","neededFor":"run"}])");
    EXPECT_EQ(success("system_checks", {{"config", config}}).size(), 1u);
  }
  const Json memcards = success("list_memcards", {{"config", config}});
  EXPECT_EQ(memcards["dir"], path_to_utf8(launcher_.dirs.data_dir / "memcards" / "SLUS_208.27"));
  // Listing only reports that the folder is absent; unlike open_folder it does not create it.
  EXPECT_FALSE(memcards["exists"].get<bool>());
  const Json hardware = success("hardware_info");
  // The count depends on the machine, so only its lower bound is checked.
  EXPECT_GE(hardware["logicalCores"].get<unsigned>(), 1u);
}

}  // namespace
}  // namespace osprey::launcher
