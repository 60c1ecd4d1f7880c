/*
 * Tests how LineAssembler turns pieces of text into lines, with and without a cap on their length.
 * Each table of cases is run twice, with the text in one piece and then byte by byte, and both
 * runs must give the same lines, so where a read happens to end cannot matter. A caller passes a
 * piece to next until it gives no more lines, and calls finish after the last piece for a line
 * without a line feed.
 */
#include "osprey/core/line_assembler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace osprey {
namespace {

using Lines = std::vector<std::string>;

/// The lines of `pieces` fed one after the other, as reads would give them.
Lines assemble(const std::vector<std::string>& pieces, LineCap cap) {
  LineAssembler assembler(cap);
  Lines lines;
  for (const std::string& bytes : pieces) {
    // next moves this view forward past what it has taken. Lines are copied out at once, so
    // nothing here depends on how long a returned view stays valid.
    std::string_view rest = bytes;
    while (auto line = assembler.next(rest)) lines.emplace_back(*line);
    // Once next gives no line the piece must be used up; an unfinished line is the assembler's to
    // keep, not the caller's to feed again.
    EXPECT_TRUE(rest.empty());
  }
  if (auto last = assembler.finish()) lines.emplace_back(*last);
  return lines;
}

/// The same text fed one byte at a time.
std::vector<std::string> bytewise(std::string_view text) {
  // This also puts piece boundaries between CR and LF and inside multi-byte characters.
  std::vector<std::string> pieces;
  for (char c : text) pieces.emplace_back(1, c);
  return pieces;
}

TEST(LineAssembler, CutsLinesAndCapsTheLongOnes) {
  const std::string cut(LINE_CUT_MARK);
  struct Case {
    const char* what;
    std::string text;
    std::size_t cap;
    Lines lines;
  };
  // The cap counts bytes but never splits a character: in "ab\xC3\xA9x" with a cap of 3 the third
  // byte is the first half of a two-byte character, so only "ab" is kept before the mark. The CR
  // of a CR LF is not counted here, so "abcd\r\n" fits a cap of 4.
  const Case cases[] = {
      {"nothing", "", 8, {}},
      {"one empty line", "\n", 8, {""}},
      {"CR LF and a last line without a line feed", "a\r\nb", 8, {"a", "b"}},
      {"a lone carriage return stays", "a\rb\n", 8, {"a\rb"}},
      {"a carriage return at the very end stays", "a\r", 8, {"a\r"}},
      {"exactly the cap", "abcd\nef\n", 4, {"abcd", "ef"}},
      {"the carriage return past the cap still goes", "abcd\r\n", 4, {"abcd"}},
      {"one byte over: the head, the mark, then the next line whole", "abcde\nxy\n", 4, {"abcd" + cut, "xy"}},
      {"a long last line without a line feed", "abcdefghij", 4, {"abcd" + cut}},
      {"a character that fits stays", "ab\xC3\xA9\xC3\xA9\n", 4, {"ab\xC3\xA9" + cut}},
      {"a character the cut would split goes whole", "ab\xC3\xA9x\n", 3, {"ab" + cut}},
      {"a four-byte character", "a\xF0\x9F\x98\x80" "b\n", 4, {"a" + cut}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assemble({c.text}, {c.cap}), c.lines) << c.what;
    EXPECT_EQ(assemble(bytewise(c.text), {c.cap}), c.lines) << c.what << ", fed byte by byte";
  }
}

TEST(LineAssembler, ACapThatCountsTheLineFeed) {
  // The launcher's rule: a line and its line feed within 16384 bytes are
  // whole; one of 16384 bytes and more is cut to 16384 and marked.
  constexpr std::size_t CAP = 16384;
  const std::string cut(LINE_CUT_MARK);
  const LineCap cap{CAP, true};
  struct Case {
    const char* what;
    std::string text;
    Lines lines;
  };
  const std::string a16383(CAP - 1, 'a');
  const std::string a16384(CAP, 'a');
  // With the line feed counted, 16383 + 1 bytes just fit and 16384 + 1 do not. A CR counts too:
  // 16382 + CR + LF is whole and loses its CR, while 16383 + CR + LF is one too many and is cut
  // after the CR, which therefore stays before the mark.
  const Case cases[] = {
      {"16383 bytes and a line feed are whole", a16383 + "\nnext\n", {a16383, "next"}},
      {"16384 bytes and a line feed are cut", a16384 + "\nnext\n", {a16384 + cut, "next"}},
      {"16385 bytes and a line feed are cut", a16384 + "b\nnext\n", {a16384 + cut, "next"}},
      {"the carriage return counts", std::string(CAP - 2, 'a') + "\r\n" + a16383 + "\r\n",
       {std::string(CAP - 2, 'a'), a16383 + "\r" + cut}},
      {"a last line of 16383 bytes is whole", a16383, {a16383}},
      {"a last line of 16384 bytes is cut", a16384, {a16384 + cut}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assemble({c.text}, cap), c.lines) << c.what;
    EXPECT_EQ(assemble(bytewise(c.text), cap), c.lines) << c.what << ", fed byte by byte";
  }
}

TEST(LineAssembler, DropsTheRestOfALongLineAsItArrives) {
  // 8 MiB without a line feed, in pieces as reads give them, then a short line.
  const std::string piece(8192, 'x');
  LineAssembler assembler(LineCap{16});
  std::vector<std::string> lines;
  // 1024 pieces of 8192 bytes, of which only the first 16 bytes may show up in a line.
  for (int n = 0; n < 1024; ++n) {
    std::string_view rest = piece;
    while (auto line = assembler.next(rest)) lines.emplace_back(*line);
  }
  std::string_view end = "\nafter\n";
  while (auto line = assembler.next(end)) lines.emplace_back(*line);
  // "after" ended with its own line feed, so nothing is left over.
  EXPECT_FALSE(assembler.finish());
  // One mark for the whole long line, and "after" uncut: the line feed ends the dropping.
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(16, 'x') + std::string(LINE_CUT_MARK), "after"}));
}

}  // namespace
}  // namespace osprey
