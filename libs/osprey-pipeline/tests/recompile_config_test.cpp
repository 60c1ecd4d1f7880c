/*
 * Compares the generated config.toml and stamp texts with literal expectations, and the string
 * quoting they depend on case by case. Whole texts are compared, so a changed key, order or fixed
 * option shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "osprey/pipeline/recompile.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {
namespace {

TEST(TomlQuote, EscapesWhatCouldEndOrBreakTheString) {
  // The NUL case passes its length, 5, since a plain literal would end at the zero byte. The pair
  // U+009F and U+00A0 marks the upper edge of the C1 range: the first is escaped, the second is
  // copied unchanged.
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"C:\\Games\\osprey", R"("C:\\Games\\osprey")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"tab\there", R"("tab\there")"},
      {"a\nb\rc", R"("a\nb\rc")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x0b\x1f\x7f", R"("\u000B\u001F\u007F")"},
      {"c1 \xc2\x80 \xc2\x9f", R"("c1 \u0080 \u009F")"},  // C1 controls
      {"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},  // invalid UTF-8 becomes U+FFFD
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(toml_quote(c.text), c.quoted) << c.text;
}

TEST(RecompileConfig, WholeTextFromTheTemplate) {
  // The second stub name holds a quotation mark, to show that list items are escaped like the
  // paths.
  const auto text = recompile_config_text(platform::path_from_utf8("/w/disc/SLUS_208.27"),
                                          platform::path_from_utf8("/w/map/functions.csv"),
                                          platform::path_from_utf8("/w/recomp/src"), {"printf", "sce\"Cd"});
  EXPECT_EQ(text,
            "# Written by osprey prepare. Changes are overwritten.\n"
            "[general]\n"
            "input = \"/w/disc/SLUS_208.27\"\n"
            "ghidra_output = \"/w/map/functions.csv\"\n"
            "output = \"/w/recomp/src\"\n"
            "single_file_output = false\n"
            "output_worker_threads = 0\n"
            "patch_syscalls = false\n"
            "patch_cop0 = true\n"
            "patch_cache = true\n"
            "stubs = [\"printf\", \"sce\\\"Cd\"]\n"
            "skip = []\n");
  // Without stubs the key must still be written, with an empty list.
  const auto empty = recompile_config_text("a", "b", "c", {});
  EXPECT_NE(empty.find("\nstubs = []\n"), std::string::npos);
}

TEST(RecompileStamp, NamesEveryInput) {
  EXPECT_EQ(recompile_stamp_text("e", "m", "r", "c"), "elf e\nmap m\nps2_recomp r\nconfig c\n");
}

}  // namespace
}  // namespace osprey::pipeline
