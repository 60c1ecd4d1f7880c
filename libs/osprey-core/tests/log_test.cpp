/*
 * Runs the logger end to end: a test installs a filter, a colour flag and a file, logs through the
 * free functions, then reads the file back. The installed logger is shared by the whole process,
 * so install_capture must come before the first log call, and TearDown puts the default back for
 * the next test.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "osprey/core/log.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::log {
namespace {

// Sends the logger to a file for one test and back to the default after.
class LogCapture : public ::testing::Test {
 protected:
  // The filter must be text that Filter::parse accepts, since its result is used directly. If the
  // file cannot be created, the helper returns before install and the earlier logger stays.
  void install_capture(std::string_view filter, bool colour = false) {
    auto file = platform::WriteFile::create(path_);
    ASSERT_TRUE(file) << file.error().text;
    install(*Filter::parse(filter), colour, std::move(*file));
  }
  std::string captured() const { return osprey::testing::read_file(path_); }
  // Runs before the members are destroyed, so the logger is replaced while the folder of its file
  // still exists.
  void TearDown() override { install(Filter::info(), false); }

 private:
  osprey::testing::TempDir dir_;
  // Built from dir_, which must therefore be declared first.
  std::filesystem::path path_ = dir_ / "log.txt";
};

TEST_F(LogCapture, WritesOnlyWhatTheFilterPasses) {
  install_capture("warn,osprey_pipeline=debug");
  info("osprey", "dropped {}", 1);
  warn("osprey", "kept {}", 2);
  debug("osprey_pipeline::progress", "kept {}", 3);
  trace("osprey_pipeline::progress", "dropped {}", 4);
  write(Level::Error, "osprey", "with fields", {field("n", 5), field("s", "x")});
  EXPECT_FALSE(enabled(Level::Info, "osprey"));
  EXPECT_TRUE(enabled(Level::Debug, "osprey_pipeline"));

  const std::string text = captured();
  EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
  // regex_match must cover the whole text, so an extra or reordered line fails as well.
  const std::regex lines(
      "[0-9T:.-]+Z  WARN osprey: kept 2\n"
      "[0-9T:.-]+Z DEBUG osprey_pipeline::progress: kept 3\n"
      "[0-9T:.-]+Z ERROR osprey: with fields n=5 s=\"x\"\n");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST_F(LogCapture, ColourSettingReachesTheFile) {
  install_capture("info", true);
  info("osprey", "m");
  EXPECT_NE(captured().find(" \x1b[32mINFO\x1b[0m osprey: m\n"), std::string::npos) << captured();
}

TEST_F(LogCapture, LinesFromManyThreadsStayWhole) {
  install_capture("info");
  constexpr int THREADS = 8;
  constexpr int LINES = 500;
  const std::string payload(200, 'x');
  {
    // A jthread joins when destroyed, so the end of this block guarantees that all 8 * 500 = 4000
    // writes are done before the file is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < THREADS; ++t) {
      // t is copied because the loop goes on changing it while the thread runs.
      threads.emplace_back([&, t] {
        for (int i = 0; i < LINES; ++i) write(Level::Info, "osprey", payload, {field("t", t), field("i", i)});
      });
    }
  }
  std::istringstream in(captured());
  std::string line;
  int count = 0;
  const std::regex whole("[0-9T:.-]+Z  INFO osprey: x{200} t=[0-9]+ i=[0-9]+");
  while (std::getline(in, line)) {
    ++count;
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
  }
  EXPECT_EQ(count, THREADS * LINES);
}

}  // namespace
}  // namespace osprey::log
