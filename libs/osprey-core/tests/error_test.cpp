/*
 * Checks how an Error gathers context and how format_report prints it. Each context call puts a
 * new message in front and turns the former one into the first cause, so the chain runs from the
 * outermost message to the root.
 */
#include "osprey/core/error.hpp"

#include <gtest/gtest.h>

namespace osprey {
namespace {

TEST(ErrorReport, WithoutCauses) {
  EXPECT_EQ(format_report(Error("no disc")), "Error: no disc\n");
}

TEST(ErrorReport, OneCauseIsIndentedByFourSpaces) {
  // A single cause gets no number, and its second line is indented as far as the first.
  Error e = Error("inner\nsecond line").context("reading x");
  EXPECT_EQ(format_report(e), "Error: reading x\n\nCaused by:\n    inner\n    second line\n");
}

TEST(ErrorReport, SeveralCausesAreNumbered) {
  Error e = Error("c").context("b").context("a").context("top");
  EXPECT_EQ(format_report(e),
            "Error: top\n\nCaused by:\n    0: a\n    1: b\n    2: c\n");
}

TEST(ErrorReport, NumberedCauseContinuationAndTwoDigitIndex) {
  Error e = Error("last\nmore");
  // Adds c0 to c10, so c10 ends up as cause 0, c0 as cause 10 and the root as cause 11. Numbers
  // are right-aligned to five columns, which lines up the text of one-digit and two-digit causes
  // and of continuation lines.
  for (int i = 0; i < 11; ++i) e = std::move(e).context(fmt::format("c{}", i));
  e = std::move(e).context("top\nline two");
  std::string report = format_report(e);
  EXPECT_TRUE(report.starts_with("Error: top\nline two\n\nCaused by:\n    0: c10\n"));
  EXPECT_NE(report.find("\n   10: c0\n   11: last\n       more\n"), std::string::npos) << report;
}

TEST(ErrorChain, ContextAndCauses) {
  Error e = Error("os").context("opening f");
  EXPECT_EQ(e.message(), "opening f");
  ASSERT_EQ(e.causes().size(), 1u);
  EXPECT_EQ(e.causes()[0], "os");
  Result<int> r = fail("bad {}", 1);
  Result<int> wrapped = with_context(std::move(r), "reading y");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().chain(), (std::vector<std::string>{"reading y", "bad 1"}));
}

}  // namespace
}  // namespace osprey
