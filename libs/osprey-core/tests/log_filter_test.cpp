#include <gtest/gtest.h>

#include "osprey/core/log.hpp"

namespace osprey::log {
namespace {

using L = Level;

struct Probe {
  Level level;
  std::string_view target;
  bool expected;
};

struct FilterCase {
  std::string_view text;
  std::vector<Probe> probes;
};

TEST(LogFilter, DecidesByLongestTargetThenBareLevel) {
  const std::vector<FilterCase> cases = {
      {"info", {{L::Info, "osprey", true}, {L::Warn, "x", true}, {L::Debug, "osprey", false}}},
      {"TRACE", {{L::Trace, "any::thing", true}}},
      {"WaRn", {{L::Warn, "a", true}, {L::Info, "a", false}}},
      {"off", {{L::Error, "osprey", false}}},
      {"error", {{L::Error, "a", true}, {L::Warn, "a", false}}},
      // Target directives without a bare level: other targets get nothing.
      {"osprey_pipeline=debug",
       {{L::Debug, "osprey_pipeline", true},
        {L::Debug, "osprey_pipeline::progress", true},
        {L::Error, "osprey_pipelinex", false},
        {L::Error, "osprey", false}}},
      // The longest matching target wins over a shorter one and the bare level.
      {"warn,osprey_pipeline=debug,osprey_pipeline::progress=off",
       {{L::Debug, "osprey_pipeline::stage", true},
        {L::Error, "osprey_pipeline::progress", false},
        {L::Error, "osprey_pipeline::progress::inner", false},
        {L::Info, "osprey", false},
        {L::Warn, "osprey", true}}},
      // Order of the directives does not matter for specificity.
      {"osprey_pipeline::progress=off,osprey_pipeline=debug,warn",
       {{L::Error, "osprey_pipeline::progress", false}, {L::Debug, "osprey_pipeline::x", true}}},
      // A prefix that stops inside a path segment does not match.
      {"osprey=trace,error", {{L::Trace, "osprey::a", true}, {L::Trace, "ospreyx", false}, {L::Trace, "ospre", false}}},
      // Empty pieces and blanks around pieces are skipped.
      {",, info ,", {{L::Info, "a", true}, {L::Debug, "a", false}}},
      {" osprey = debug ", {{L::Debug, "osprey", true}}},
      // A later directive for the same target replaces the earlier one.
      {"osprey=error,osprey=trace", {{L::Trace, "osprey", true}}},
      {"debug,warn", {{L::Info, "a", false}, {L::Warn, "a", true}}},
      // The empty text passes nothing, unlike no text at all.
      {"", {{L::Error, "osprey", false}}},
      {",", {{L::Error, "osprey", false}}},
  };
  for (const auto& c : cases) {
    auto filter = Filter::parse(c.text);
    ASSERT_TRUE(filter.has_value()) << "text: '" << c.text << "'";
    for (const auto& probe : c.probes) {
      EXPECT_EQ(filter->enabled(probe.level, probe.target), probe.expected)
          << "text: '" << c.text << "', target " << probe.target << ", level " << static_cast<int>(probe.level);
    }
  }
}

TEST(LogFilter, RejectsTheWholeTextOnAnyBadPiece) {
  const std::vector<std::string_view> bad = {
      "loud",         "info,loud",      "osprey",   "osprey=",     "=info",  "osprey=loud",
      "a b=info",     "osprey=info=x",  "info;warn", "informative", "inf",    "info,osprey==debug",
      "warn,trace,x",
  };
  for (auto text : bad) EXPECT_FALSE(Filter::parse(text).has_value()) << "text: '" << text << "'";
}

TEST(LogFilter, DefaultIsInfo) {
  const Filter filter = Filter::info();
  EXPECT_TRUE(filter.enabled(L::Info, "osprey"));
  EXPECT_TRUE(filter.enabled(L::Error, "osprey_pipeline::progress"));
  EXPECT_FALSE(filter.enabled(L::Debug, "osprey"));
}

}  // namespace
}  // namespace osprey::log
