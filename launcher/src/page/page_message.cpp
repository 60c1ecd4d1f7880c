/*
 * Takes one JSON message from the page to its answer. Commands go to dispatch_command() with their
 * arguments as text, other kinds to dispatch_window_op() with them as JSON. Both share one reply,
 * which wraps the result for the bridge, and an unknown name gets its failure here.
 */
#include "page/page_message.hpp"

#include <fmt/format.h>

namespace osprey::launcher {
namespace {

using Json = nlohmann::json;

std::string answer_text(const Answer& answer) {
  return fmt::format("{{\"ok\":{},\"value\":{}}}", answer.ok ? "true" : "false", answer.json);
}

std::string member_text(const Json& message, std::string_view key) {
  const auto at = message.find(key);
  return at != message.end() && at->is_string() ? at->get<std::string>() : std::string();
}

Json member_args(const Json& message) {
  const auto at = message.find("args");
  return at != message.end() ? *at : Json::object();
}

}  // namespace

void handle_page_message(std::string_view text, const Launcher& launcher, const std::shared_ptr<Host>& host,
                         BlockingPool& pool, PageWindow& window, std::function<void(std::string)> answer) {
  // Parsing without exceptions gives a discarded value for bad text, which fails the object test
  // below.
  const Json message = Json::parse(text, nullptr, false);
  if (!message.is_object()) {
    answer(answer_text(Answer::failure("malformed message")));
    return;
  }
  const Reply reply = [answer = std::move(answer)](Answer a) { answer(answer_text(a)); };
  if (member_text(message, "kind") == "command") {
    const std::string name = member_text(message, "command");
    // Bytes that are not UTF-8 are replaced, as dump() would otherwise throw.
    const std::string args = member_args(message).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!dispatch_command(launcher, host, pool, name, args, reply)) reply(Answer::failure(unknown_command_text(name)));
    return;
  }
  const std::string op = member_text(message, "op");
  if (!dispatch_window_op(window, op, member_args(message), reply)) reply(Answer::failure(unknown_window_op_text(op)));
}

}  // namespace osprey::launcher
