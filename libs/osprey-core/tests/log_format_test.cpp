/*
 * Checks the text that format_line builds for one log event, character by character. One table
 * pairs a level, target, message, fields and colour flag with the whole expected line, using the
 * fixed time from sample_time so that the clock plays no part. A second table varies the time and
 * looks at just the start of the line. No logger is installed here, so the tests share no state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "osprey/core/log.hpp"

namespace osprey::log {
namespace {

using namespace std::chrono;

// 2026-12-21T17:14:07.123456Z
system_clock::time_point sample_time() {
  // sys_days counts days from the Unix epoch in UTC, so the sum does not depend on the machine's
  // time zone.
  return sys_days{year{2026} / December / 21} + hours{17} + minutes{14} + seconds{7} + microseconds{123456};
}

struct LineCase {
  Level level;
  std::string_view target;
  std::string_view message;
  std::vector<Field> fields;
  bool colour;
  std::string_view expected;
};

// The level word is right-aligned in five columns: INFO and WARN follow two spaces, TRACE, DEBUG
// and ERROR one. An empty message keeps its own separating blank, hence the two blanks in `t:
// empty=""`. The bytes field is 2^64 - 1, which would come out as -1 if it passed through a signed
// type.
TEST(LogFormat, LaysOutOneLinePerEvent) {
  const std::vector<LineCase> cases = {
      {Level::Info, "osprey", "osprey build", {field("build", "OSPREY-BUILD-ID:dev;")}, false,
       "2026-12-21T17:14:07.123456Z  INFO osprey: osprey build build=\"OSPREY-BUILD-ID:dev;\"\n"},
      {Level::Trace, "t", "m", {}, false, "2026-12-21T17:14:07.123456Z TRACE t: m\n"},
      {Level::Debug, "t", "m", {}, false, "2026-12-21T17:14:07.123456Z DEBUG t: m\n"},
      {Level::Warn, "t", "m", {}, false, "2026-12-21T17:14:07.123456Z  WARN t: m\n"},
      {Level::Error, "t", "m", {}, false, "2026-12-21T17:14:07.123456Z ERROR t: m\n"},
      // Numbers bare, text quoted, in the order given.
      {Level::Info, "osprey_pipeline::progress", "extract: done",
       {field("files", 12), field("bytes", std::uint64_t{18446744073709551615u}), field("delta", -3),
        field("path", "C:\\games\\m.iso")},
       false,
       "2026-12-21T17:14:07.123456Z  INFO osprey_pipeline::progress: extract: done files=12 "
       "bytes=18446744073709551615 delta=-3 path=\"C:\\\\games\\\\m.iso\"\n"},
      // Quotes, backslashes and line breaks in a text value are escaped.
      {Level::Warn, "t", "m", {field("why", "say \"hi\"\nnext\r\\")}, false,
       "2026-12-21T17:14:07.123456Z  WARN t: m why=\"say \\\"hi\\\"\\nnext\\r\\\\\"\n"},
      // A message keeps its quotes and backslashes but not its line breaks.
      {Level::Error, "t", "a \"b\" C:\\x\nline two", {}, false,
       "2026-12-21T17:14:07.123456Z ERROR t: a \"b\" C:\\x\\nline two\n"},
      {Level::Info, "t", "", {field("empty", "")}, false, "2026-12-21T17:14:07.123456Z  INFO t:  empty=\"\"\n"},
      // Colour: SGR codes around the level word only, padding outside them.
      {Level::Info, "osprey", "m", {}, true, "2026-12-21T17:14:07.123456Z  \x1b[32mINFO\x1b[0m osprey: m\n"},
      {Level::Error, "osprey", "m", {}, true, "2026-12-21T17:14:07.123456Z \x1b[31mERROR\x1b[0m osprey: m\n"},
      {Level::Warn, "osprey", "m", {}, true, "2026-12-21T17:14:07.123456Z  \x1b[33mWARN\x1b[0m osprey: m\n"},
  };
  for (const auto& c : cases) {
    // The whole line is compared, so a missing or doubled line break at its end fails too.
    EXPECT_EQ(format_line(sample_time(), c.level, c.target, c.message, c.fields, c.colour), c.expected);
  }
}

TEST(LogFormat, TimestampIsUtcWithMicroseconds) {
  struct TimeCase {
    system_clock::time_point time;
    std::string_view prefix;
  };
  const std::vector<TimeCase> cases = {
      {sys_days{year{1970} / January / 1}, "1970-01-01T00:00:00.000000Z "},
      {sys_days{year{2024} / February / 29} + hours{23} + minutes{59} + seconds{59} + microseconds{999999},
       "2024-02-29T23:59:59.999999Z "},
      // Sub-microsecond parts are cut, not rounded up into the next second.
      {sys_days{year{2000} / March / 1} + seconds{1} + nanoseconds{999999999}, "2000-03-01T00:00:01.999999Z "},
      {sys_days{year{2026} / May / 3} + microseconds{42}, "2026-05-03T00:00:00.000042Z "},
  };
  for (const auto& c : cases) {
    const auto time = time_point_cast<system_clock::duration>(c.time);
    // Each prefix ends with the blank after the Z, so a seventh fraction digit or a missing Z
    // would not match. 42 microseconds must come out as .000042, with its leading zeros.
    EXPECT_TRUE(format_line(time, Level::Info, "t", "m", {}, false).starts_with(c.prefix)) << c.prefix;
  }
}

}  // namespace
}  // namespace osprey::log
