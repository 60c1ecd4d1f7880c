// The recompiler's configuration file and the recompile stamp.

#include <iterator>

#include <fmt/format.h>

#include "osprey/core/utf8.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {
namespace {

/// Decodes one code point of valid UTF-8 at `pos` and moves past it.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    pos += 1;
    return lead;
  }
  // The lead byte gives the length: from 0xF0 four bytes, from 0xE0 three, otherwise two.
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // The shifted mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. The bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
  char32_t cp = lead & (0x3F >> (length - 1));
  for (int i = 1; i < length; ++i) cp = (cp << 6) | (byte(pos + i) & 0x3F);
  pos += length;
  return cp;
}

}  // namespace

// Returns the text as a TOML basic string, quotes included. Invalid UTF-8 is replaced, not
// refused, so such a path no longer names the same file.
std::string toml_quote(std::string_view input) {
  // Valid UTF-8 from here on, so the decoder needs no checks of its own.
  const std::string text = utf8_lossy(input);
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = next_code_point(text, pos);
    switch (cp) {
      case U'\t': out += "\\t"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          fmt::format_to(std::back_inserter(out), "\\u{:04X}", static_cast<std::uint32_t>(cp));
        } else {
          // Copies the original bytes from start to pos, so nothing has to be encoded again.
          out.append(text, start, pos - start);
        }
    }
  }
  out += '"';
  return out;
}

// The text is also digested into the stamp, so any edit to this template makes existing output
// count as out of date. No stubs give an empty list.
std::string recompile_config_text(const std::filesystem::path& elf_path, const std::filesystem::path& map_csv,
                                  const std::filesystem::path& src_dir, const std::vector<std::string>& stubs) {
  std::string stub_list;
  for (const auto& stub : stubs) {
    if (!stub_list.empty()) stub_list += ", ";
    stub_list += toml_quote(stub);
  }
  return fmt::format(
      "# Written by osprey prepare. Changes are overwritten.\n[general]\ninput = {}\nghidra_output = {}\noutput = "
      "{}\nsingle_file_output = false\noutput_worker_threads = 0\npatch_syscalls = false\npatch_cop0 = "
      "true\npatch_cache = true\nstubs = [{}]\nskip = []\n",
      toml_quote(platform::path_to_utf8(elf_path)), toml_quote(platform::path_to_utf8(map_csv)),
      toml_quote(platform::path_to_utf8(src_dir)), stub_list);
}

std::string recompile_stamp_text(std::string_view elf_sha1, std::string_view map_sha1, std::string_view recompiler_sha1,
                                 std::string_view config_sha1) {
  // Compared with the stored stamp as a whole, so the labels and their order are part of the
  // format.
  return fmt::format("elf {}\nmap {}\nps2_recomp {}\nconfig {}\n", elf_sha1, map_sha1, recompiler_sha1, config_sha1);
}

}  // namespace osprey::pipeline
