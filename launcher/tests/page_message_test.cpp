/*
 * Sends handle_page_message the texts a page would send and checks both the JSON answer, made of
 * `ok` and `value`, and what reached the window. FakeWindow records calls and gives fixed replies,
 * while the PageMessages fixture supplies the launcher, host and pool and waits for the answer on
 * whichever thread it comes. The final test looks at the other end and compares the operations
 * named in the bridge script with the declared ones.
 */
#include "page/page_message.hpp"

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <set>

#include "launcher_test_support.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "page/bridge_script.hpp"

namespace osprey::launcher {
namespace {

using osprey::testing::TempDir;
using Json = nlohmann::json;

// A window that records what the page asked of it.
class FakeWindow final : public PageWindow {
 public:
  void minimize() override { calls.push_back("minimize"); }
  void toggle_maximize() override { calls.push_back("toggle_maximize"); }
  void close() override { calls.push_back("close"); }
  bool is_maximized() override { return true; }
  PixelSize inner_size() override { return {2080, 1400}; }
  double scale_factor() override { return 1.5; }
  void start_dragging() override { calls.push_back("start_dragging"); }
  // Records the call before refusing it, so a test can tell a factor the window turned down, such
  // as 3, from one that never got this far, such as 0.1.
  Status set_zoom(double factor) override {
    calls.push_back(fmt::format("set_zoom {}", factor));
    if (factor > 2) return fail("zoom is not available in this web view");
    return {};
  }
  // Answers before it returns. A folder request gets no choice, as if the user had cancelled; a
  // file request gets a path with a non-ASCII dash, which has to survive the trip through JSON.
  void open_dialog(const DialogOptions& options, std::function<void(std::optional<std::string>)> chosen) override {
    dialogs.push_back(options);
    chosen(options.directory ? std::nullopt : std::optional<std::string>("/discs/Game \xE2\x80\x94 1.iso"));
  }
  std::vector<std::string> calls;
  std::vector<DialogOptions> dialogs;
};

// Gives a test its own launcher state on a temporary base folder, so no message can reach real
// settings.
class PageMessages : public ::testing::Test {
 protected:
  PageMessages() : root_(TempDir::outside_repo()) {
    launcher_.base_dir = root_.path();
    launcher_.dirs = Dirs{root_ / "data", root_ / "cache", root_.path(), false};
  }
  /// Sends one message and waits for its answer.
  Json send(const std::string& text) {
    // The promise takes exactly one answer: a second one would throw from set_value, and with none
    // at all get() would block the test for good.
    std::promise<std::string> answered;
    auto answer = answered.get_future();
    handle_page_message(text, launcher_, host_, pool_, window_,
                        [&answered](std::string a) { answered.set_value(std::move(a)); });
    return Json::parse(answer.get());
  }
  // Wraps an operation in the envelope for window messages; commands are sent as plain text
  // instead.
  Json op(std::string_view name, const Json& args = Json::object()) {
    return send(Json{{"kind", "window"}, {"op", name}, {"args", args}}.dump());
  }

  TempDir root_;
  Launcher launcher_;
  std::shared_ptr<testing::FakeHost> host_ = std::make_shared<testing::FakeHost>();
  BlockingPool pool_;
  FakeWindow window_;
};

TEST_F(PageMessages, WindowOperationsAndTheirAnswers) {
  struct Case {
    std::string op;
    Json args;
    Json answer;
    std::string call;
  };
  // Empty braces make the arguments JSON null, which operations without arguments accept. setZoom
  // without a factor uses 1. A factor of 0.1 or the string "2" is refused before the window is
  // asked, so no call is recorded, whereas 3 is passed on and the window's own error becomes the
  // answer. The queries expect no call either, because FakeWindow does not record them.
  const Case cases[] = {
      {"minimize", {}, {{"ok", true}, {"value", nullptr}}, "minimize"},
      {"toggleMaximize", {}, {{"ok", true}, {"value", nullptr}}, "toggle_maximize"},
      {"close", {}, {{"ok", true}, {"value", nullptr}}, "close"},
      {"startDragging", {}, {{"ok", true}, {"value", nullptr}}, "start_dragging"},
      {"isMaximized", {}, {{"ok", true}, {"value", true}}, ""},
      {"innerSize", {}, {{"ok", true}, {"value", {{"width", 2080}, {"height", 1400}}}}, ""},
      {"scaleFactor", {}, {{"ok", true}, {"value", 1.5}}, ""},
      {"setZoom", {{"factor", 1.25}}, {{"ok", true}, {"value", nullptr}}, "set_zoom 1.25"},
      {"setZoom", Json::object(), {{"ok", true}, {"value", nullptr}}, "set_zoom 1"},
      {"setZoom", {{"factor", 3}}, {{"ok", false}, {"value", "zoom is not available in this web view"}}, "set_zoom 3"},
      {"setZoom", {{"factor", 0.1}}, {{"ok", false}, {"value", "invalid zoom factor"}}, ""},
      {"setZoom", {{"factor", "2"}}, {{"ok", false}, {"value", "invalid zoom factor"}}, ""},
      {"maximize", {}, {{"ok", false}, {"value", "unknown window operation `maximize`"}}, ""},
  };
  for (const Case& c : cases) {
    window_.calls.clear();
    EXPECT_EQ(op(c.op, c.args), c.answer) << c.op << " " << c.args;
    EXPECT_EQ(window_.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call}) << c.op;
  }
}

TEST_F(PageMessages, DialogOptionsAreReadMemberByMember) {
  // Unusable entries are dropped one at a time: the number 7 leaves the list of extensions and
  // "junk" the list of filters, while their neighbours stay.
  EXPECT_EQ(op("openDialog", {{"title", "Choose the disc"},
                              {"defaultPath", "/discs"},
                              {"filters", {{{"name", "Disc images"}, {"extensions", {"iso", 7, "ISO"}}}, "junk"}}}),
            (Json{{"ok", true}, {"value", "/discs/Game \xE2\x80\x94 1.iso"}}));
  // Choosing nothing is not an error: the answer is ok with a null value.
  EXPECT_EQ(op("openDialog", {{"directory", true}}), (Json{{"ok", true}, {"value", nullptr}}));
  // Members of the wrong type count as absent; none of them fails the call.
  EXPECT_EQ(op("openDialog", {{"directory", "yes"}, {"title", 3}, {"defaultPath", false}, {"filters", "iso"}})["ok"],
            true);
  ASSERT_EQ(window_.dialogs.size(), 3u);
  const DialogOptions& first = window_.dialogs[0];
  EXPECT_FALSE(first.directory);
  EXPECT_EQ(first.title, "Choose the disc");
  EXPECT_EQ(first.default_path, "/discs");
  ASSERT_EQ(first.filters.size(), 1u);
  EXPECT_EQ(first.filters[0].name, "Disc images");
  EXPECT_EQ(first.filters[0].extensions, (std::vector<std::string>{"iso", "ISO"}));
  EXPECT_TRUE(window_.dialogs[1].directory);
  const DialogOptions& odd = window_.dialogs[2];
  EXPECT_FALSE(odd.directory);
  EXPECT_EQ(odd.title, "");
  // An absent default path stays distinguishable from an empty one, while an absent title is just
  // an empty string.
  EXPECT_FALSE(odd.default_path);
  EXPECT_TRUE(odd.filters.empty());
}

TEST_F(PageMessages, CommandsAndMalformedMessages) {
  const Json status = send(R"({"kind":"command","command":"process_status"})");
  EXPECT_EQ(status["ok"], true);
  EXPECT_EQ(status["value"]["active"], false);
  EXPECT_EQ(send(R"({"kind":"command","command":"Bootstrap","args":{}})"),
            (Json{{"ok", false}, {"value", "unknown command `Bootstrap`"}}));
  // A name that is not a string is read as empty, hence the empty quotes in the message.
  EXPECT_EQ(send(R"({"kind":"command","command":7})"), (Json{{"ok", false}, {"value", "unknown command ``"}}));
  // A kind that is not a string does not make the message malformed; it ends up with the window
  // operations.
  EXPECT_EQ(send(R"({"kind":["window"],"op":{"x":1}})"),
            (Json{{"ok", false}, {"value", "unknown window operation ``"}}));
  // Valid JSON that is not an object gets the same answer as text that cannot be parsed, and the
  // page still receives a reply.
  for (const std::string text : {"", "[]", "\"x\"", "{oops"}) {
    EXPECT_EQ(send(text), (Json{{"ok", false}, {"value", "malformed message"}})) << text;
  }
  EXPECT_TRUE(window_.calls.empty());
}

// The bridge script is the page's end of the protocol: it sends exactly the
// operations that the hosts implement.
TEST(BridgeScript, SendsTheDeclaredOperations) {
  const std::string script = bridge_script("(text) => post(text)");
  std::set<std::string> sent;
  // Finds calls written literally as win('name' and captures the name. An operation whose name is
  // put together at run time or holds a digit would be missed.
  const std::regex call(R"(win\('([A-Za-z]+)')");
  for (auto it = std::sregex_iterator(script.begin(), script.end(), call); it != std::sregex_iterator(); ++it) {
    sent.insert((*it)[1].str());
  }
  const auto names = window_op_names();
  // Equal sets work in both directions: an operation the script sends but nobody declares fails,
  // and so does a declared one it never sends.
  EXPECT_EQ(sent, std::set<std::string>(names.begin(), names.end()));
  EXPECT_NE(script.find(fmt::format("listen('{}'", RESIZED_EVENT)), std::string::npos);
  // The guard makes the script do nothing on a page without the bridge. The event name is quoted,
  // while the payload goes in as ready JSON.
  EXPECT_EQ(event_script("process-log", "[1]"), "window.__OSPREY__ && window.__OSPREY__.__deliver(\"process-log\", [1]);");
}

}  // namespace
}  // namespace osprey::launcher
