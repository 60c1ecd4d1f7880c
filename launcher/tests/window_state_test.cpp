/*
 * Checks how a window placement is fitted to the monitors, turned into text and back, captured
 * from a window and saved to launcher-window.json. FakeWindow plays the window: a test sets its
 * fields, reports a change through track_event, and then looks at the tracker's current placement,
 * its write count and the file. Saving is delayed on a real clock, so the sleeps in the tracker
 * tests are part of what they check. An empty optional stands for no usable placement.
 */
#include "settings/window_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "launcher_test_support.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "settings/config.hpp"

namespace osprey::launcher {
namespace {

using osprey::testing::TempDir;

// Position and size of the work area, then the scale factor.
const Monitor MAIN{0, 0, 1920, 1040, 1.0};

// A window whose answers the tests set.
class FakeWindow final : public WindowOps {
 public:
  bool minimized = false, maximized = false;
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 1040, height = 700;
  std::optional<Monitor> current = MAIN;
  std::vector<Monitor> all = {MAIN};

  Result<bool> is_minimized() override { return minimized; }
  Result<bool> is_maximized() override { return maximized; }
  Result<std::pair<std::int32_t, std::int32_t>> outer_position() override { return std::pair{x, y}; }
  Result<std::pair<std::uint32_t, std::uint32_t>> inner_size() override { return std::pair{width, height}; }
  Result<std::optional<Monitor>> current_monitor() override { return current; }
  Result<std::vector<Monitor>> monitors() override { return all; }
  // The setters change the same fields that the getters report, so code that moves the window sees
  // the effect in its next question.
  Status set_outer_position(std::int32_t nx, std::int32_t ny) override {
    x = nx;
    y = ny;
    return {};
  }
  Status set_inner_size(std::uint32_t w, std::uint32_t h) override {
    width = w;
    height = h;
    return {};
  }
  // Only the flag changes. A test that needs the size of a maximised window has to set the
  // rectangle itself.
  Status maximize() override {
    maximized = true;
    return {};
  }
};

TEST(Placement, FittingASavedPlacement) {
  struct Case {
    std::string name;
    Placement loaded;
    std::vector<Monitor> monitors;
    std::optional<Placement> fitted;
  };
  const Monitor hidpi{0, 0, 1920, 1040, 1.5};
  // Covers x from -1920 to 0. A window from -600 to 600 therefore overlaps it and MAIN by 600
  // each; the tie goes to MAIN, listed later, and x moves from -600 to 0 to lie inside it.
  const Monitor left{-1920, 0, 1920, 1040, 1.0};
  // At scale 1.5 the least size is 1230 x 840, so a window of 1200 x 800 grows to it, whereas a
  // saved size of 800 x 600 is refused outright at scale 1. Too large a window is shrunk and moved
  // instead: 3000 x 2000 at -50, -50 becomes the whole work area at 0, 0 and keeps its maximised
  // flag.
  const Case cases[] = {
      {"restored exactly", {100, 100, 1200, 800, false}, {MAIN}, Placement{100, 100, 1200, 800, false}},
      {"grown to the scaled minimum", {100, 100, 1200, 800, false}, {hidpi}, Placement{100, 100, 1230, 840, false}},
      {"below the minimum", {100, 100, 800, 600, false}, {MAIN}, std::nullopt},
      {"too wide", {100, 100, 70000, 800, false}, {MAIN}, std::nullopt},
      {"shrunk into the work area", {-50, -50, 3000, 2000, true}, {MAIN}, Placement{0, 0, 1920, 1040, true}},
      {"on an unplugged monitor", {5000, 100, 1200, 800, false}, {MAIN}, std::nullopt},
      {"no monitors", {100, 100, 1200, 800, false}, {}, std::nullopt},
      {"equal overlap goes to the later monitor", {-600, 100, 1200, 800, false}, {left, MAIN},
       Placement{0, 100, 1200, 800, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_placement(c.loaded, Result<std::vector<Monitor>>(c.monitors)), c.fitted) << c.name;
  }
}

TEST(Placement, FileForm) {
  const Placement p{120, -80, 1040, 700, false};
  EXPECT_EQ(placement_json(p), R"({"x":120,"y":-80,"width":1040,"height":700,"maximized":false})");
  EXPECT_EQ(*parse_placement(placement_json(p)), p);
  // The bare array form is read too; its values stand in the order of the written keys.
  EXPECT_EQ(*parse_placement(R"([120,-80,1040,700,false])"), p);
  // The order of the keys is free and an unknown key is ignored.
  EXPECT_EQ(*parse_placement(R"({"maximized":false,"x":120,"y":-80,"width":1040,"height":700,"z":1})"), p);
  // Incomplete or ambiguous input gives no placement at all: here maximized is missing, next x is
  // given twice, and last the width is negative. Only positions may be below zero.
  EXPECT_FALSE(parse_placement(R"({"x":1,"y":2,"width":3,"height":4})"));
  EXPECT_FALSE(parse_placement(R"({"x":1,"x":1,"y":2,"width":3,"height":4,"maximized":false})"));
  EXPECT_FALSE(parse_placement(R"({"x":1,"y":2,"width":-3,"height":4,"maximized":false})"));
}

TEST(Placement, Capturing) {
  FakeWindow window;
  window.x = 10;
  window.y = 20;
  const std::optional<Placement> current = Placement{1, 2, 1040, 700, false};
  EXPECT_EQ(*capture_placement(window, current, false), (Placement{10, 20, 1040, 700, false}));
  window.minimized = true;
  // A minimised window says nothing useful about its place, so the placement known before is kept.
  EXPECT_EQ(*capture_placement(window, current, false), current);
  window.minimized = false;
  window.width = 1100;  // a move that reports a new size is not taken over
  EXPECT_EQ(*capture_placement(window, current, true), current);
  EXPECT_EQ(*capture_placement(window, current, false), (Placement{10, 20, 1100, 700, false}));
  window.width = 0;
  // A width of 0 is no real size and leaves the known placement alone as well.
  EXPECT_EQ(*capture_placement(window, current, false), current);
  window.width = 1100;
  window.maximized = true;  // keeps the normal rectangle
  // The rectangle 1, 2 comes from the known placement and not from the window at 10, 20; only the
  // maximised flag is new.
  EXPECT_EQ(*capture_placement(window, current, false), (Placement{1, 2, 1040, 700, true}));
  // A maximised window with no earlier placement offers no normal rectangle to keep, so there is
  // nothing to return.
  EXPECT_EQ(*capture_placement(window, std::nullopt, false), std::nullopt);
}

TEST(Placement, MaximisedOnAnotherMonitorIsTranslatedAndScaled) {
  FakeWindow window;
  const Monitor second{1920, 0, 2560, 1400, 2.0};
  window.all = {MAIN, second};
  window.current = second;
  // This rectangle lies on MAIN. Scaled and moved it spans x 2120 to 4120 and y 100 to 1300,
  // inside the second work area that ends at 4480 and 1400, so the fitting changes nothing more.
  const Placement normal{100, 50, 1000, 600, false};
  // Factor 2: x = (100 - 0) * 2 + 1920, sizes doubled, then fitted to the work area.
  EXPECT_EQ(clamp_placement(window, normal), (Placement{2120, 100, 2000, 1200, true}));
  window.current = MAIN;
  // With the window still on the rectangle's own monitor there is nothing to convert and only the
  // maximised flag is set.
  EXPECT_EQ(clamp_placement(window, normal), (Placement{100, 50, 1000, 600, true}));
}

class Tracker : public ::testing::Test {
 protected:
  std::shared_ptr<WindowTracker> make(std::optional<Placement> current, std::optional<Placement> saved,
                                      bool remember = true) {
    return std::make_shared<WindowTracker>(current, saved, remember, dir_.path(), lock_);
  }
  // Reads as an empty string as long as nothing has been saved.
  std::string file() { return osprey::testing::read_file(dir_ / "launcher-window.json"); }
  TempDir dir_;
  std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
  FakeWindow window_;
};

TEST_F(Tracker, ADragIsWrittenOnceAfterItEnds) {
  auto tracker = make(Placement{0, 0, 1040, 700, false}, std::nullopt);
  for (int i = 1; i <= 15; ++i) {
    window_.x = i * 10;
    // The first flag marks a move, the second a closing window, which saves without delay.
    tracker->track_event(window_, true, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  // The drag lasted about 900 ms, longer than the delay before a write. Still nothing was written,
  // because each event, 60 ms after the last, starts the delay anew.
  EXPECT_EQ(tracker->writes(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  EXPECT_EQ(tracker->writes(), 1);
  // Only the last position, 15 * 10 = 150, reaches the file.
  EXPECT_EQ(file(), R"({"x":150,"y":0,"width":1040,"height":700,"maximized":false})");
}

TEST_F(Tracker, CloseSavesAtOnceButNotAnUnchangedPlacement) {
  const Placement start{0, 0, 1040, 700, false};
  // Given as both the current and the saved placement, so a close finds nothing new to write and
  // does not even create the file.
  auto unchanged = make(start, start);
  unchanged->track_event(window_, false, true);
  EXPECT_EQ(unchanged->writes(), 0);
  EXPECT_EQ(file(), "");

  auto tracker = make(start, start);
  window_.x = 300;
  tracker->track_event(window_, true, true);
  // Checked without a sleep: a close has to write before track_event returns, since the process
  // may end right after.
  EXPECT_EQ(tracker->writes(), 1);
  EXPECT_EQ(file(), R"({"x":300,"y":0,"width":1040,"height":700,"maximized":false})");
}

TEST_F(Tracker, RememberOffStopsSavingAndOnSavesAgain) {
  auto tracker = make(Placement{0, 0, 1040, 700, false}, std::nullopt, false);
  tracker->track_event(window_, false, true);
  EXPECT_EQ(tracker->writes(), 0);
  tracker->set_remember_window_state(true);
  // No further window event arrives here; turning the setting on is itself enough to schedule the
  // write.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(tracker->writes(), 1);
}

TEST_F(Tracker, InitialPlacementFollowsTheSetting) {
  dir_.write("launcher-window.json", R"({"x":1,"y":2,"width":1200,"height":800,"maximized":false})");
  EXPECT_TRUE(read_initial_placement(dir_.path()).loaded);
  dir_.write("launcher-config.json", R"({"rememberWindowState":false})");
  EXPECT_FALSE(read_initial_placement(dir_.path()).remember);
  // The placement file is still valid, but with the setting off it is not used.
  EXPECT_FALSE(read_initial_placement(dir_.path()).loaded);
  dir_.write("launcher-config.json", "not json");
  // A configuration that cannot be parsed counts as off, while the empty object further down,
  // which merely lacks the key, counts as on.
  EXPECT_FALSE(read_initial_placement(dir_.path()).remember);
  dir_.write("launcher-config.json", "{}");
  dir_.write("launcher-window.json", "garbage");
  const auto initial = read_initial_placement(dir_.path());
  EXPECT_TRUE(initial.remember);
  EXPECT_FALSE(initial.loaded);
}

TEST_F(Tracker, AMaximisedStartKeepsTheNormalRectangle) {
  const Placement saved{100, 80, 1100, 750, true};
  // The saved rectangle already lies within MAIN, so fitting returns it unchanged, maximised flag
  // included.
  const auto fitted = fit_placement(saved, window_.monitors());
  ASSERT_EQ(fitted, saved);
  // The window is not shown yet: it tells its first size, and not that it
  // will be maximised.
  auto tracker = make(initial_tracked_placement(window_, fitted), saved);
  EXPECT_EQ(tracker->current(), saved);

  // Shown: the first state event may come before the size follows.
  window_.maximized = true;
  // The maximised flag arrives while the window still reports its first size. If the tracker took
  // over the rectangle now or after the resize below, the normal size to restore to would be lost.
  tracker->track_event(window_, false, false);
  window_.x = 0;
  window_.y = 0;
  window_.width = 1920;
  window_.height = 1040;
  tracker->track_event(window_, false, false);
  tracker->track_event(window_, true, false);
  EXPECT_EQ(tracker->current(), saved);
  tracker->track_event(window_, false, true);
  EXPECT_EQ(tracker->writes(), 0);  // the placement is the one read
  EXPECT_EQ(file(), "");

  // Restored: the then-normal rectangle.
  window_.maximized = false;
  window_.x = 100;
  window_.y = 80;
  window_.width = 1100;
  window_.height = 750;
  tracker->track_event(window_, false, false);
  // Only after the window has left the maximised state is its own rectangle taken over again.
  EXPECT_EQ(tracker->current(), (Placement{100, 80, 1100, 750, false}));

  // Without a saved placement the window's own is tracked.
  EXPECT_EQ(initial_tracked_placement(window_, std::nullopt), (Placement{100, 80, 1100, 750, false}));
}

TEST_F(Tracker, UnreadableSettingsFilesAreSkippedUnreadAndSilently) {
  // A folder in the file's place, a FIFO (whose open would wait for a writer
  // for ever), a file above the size limit, and text that is no placement.
  struct Case {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make;
  };
  const std::vector<Case> cases = {
      {"folder", [](const auto& file) { return std::filesystem::create_directory(file); }},
      {"fifo", [](const auto& file) { return osprey::testing::make_fifo(file); }},
      {"oversized",
       [](const auto& file) {
         // One byte above the limit, the smallest file that has to be refused for its size.
         osprey::testing::write_file(file, std::string(SETTINGS_FILE_LIMIT + 1, ' '));
         return true;
       }},
      {"malformed",
       [](const auto& file) {
         osprey::testing::write_file(file, "{\"x\":");
         return true;
       }},
  };
  for (const auto& c : cases) {
    const auto placement = dir_ / "launcher-window.json";
    const auto config = dir_ / "launcher-config.json";
    // Both files go at the start of a round: the bad configuration left by the round before would
    // turn remember off and hide what the bad placement does.
    std::filesystem::remove_all(placement);
    std::filesystem::remove_all(config);
    if (!c.make(placement)) continue;  // no FIFOs here
    ::testing::internal::CaptureStderr();
    auto initial = read_initial_placement(dir_.path());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    // With no configuration file the setting is on, so the empty result comes from the bad
    // placement file alone.
    EXPECT_TRUE(initial.remember) << c.name;
    EXPECT_FALSE(initial.loaded) << c.name;
    ASSERT_TRUE(c.make(config)) << c.name;
    initial = read_initial_placement(dir_.path());
    EXPECT_FALSE(initial.remember) << c.name;  // the configuration cannot be read either
  }
}

}  // namespace
}  // namespace osprey::launcher
