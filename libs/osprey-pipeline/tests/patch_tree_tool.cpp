// osprey-patch-tree CHECKOUT OUT: copies ps2xRuntime and ps2xIOP of a
// PS2Recomp checkout to OUT and applies the patch table to the copy, as
// staging does. Prints one line per target file of the table:
// "applies <path>", "absent <path>" or "fails <path>: <message>". A file
// that fails keeps its unpatched copy. The syntax checks use the result.
//
// osprey-patch-tree --entries CHECKOUT: for each entry, in table order, how
// often its anchor occurs in the file as patched by the entries before it
// (skipping, for the count, the ones that do not occur once).
// osprey-patch-tree --skip N,M,... CHECKOUT OUT: the first form without the
// listed entries, to look at the other entries of a file that fails.
// osprey-patch-tree --replacement N: entry N's replacement text, as it stands.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "osprey/pipeline/source_patch.hpp"
#include "osprey/pipeline/staging.hpp"
#include "source_patches/index.hpp"

namespace fs = std::filesystem;
using osprey::pipeline::SOURCE_PATCHES;

namespace {

std::string read_lf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return osprey::pipeline::crlf_to_lf(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

}  // namespace

int entries(const fs::path& checkout) {
  std::map<std::string, std::optional<std::string>> texts;  // empty when the file is absent
  for (const auto& numbered : osprey::pipeline::source_patches::NUMBERED) {
    const std::string key(numbered.patch.path);
    if (!texts.contains(key)) {
      const fs::path source = checkout / fs::path(key);
      texts[key] = fs::is_regular_file(source) ? std::optional(read_lf(source)) : std::nullopt;
    }
    std::optional<std::string>& text = texts[key];
    if (!text) {
      std::printf("%3d absent %s\n", numbered.number, key.c_str());
      continue;
    }
    const std::size_t count = osprey::pipeline::count_occurrences(*text, numbered.patch.find);
    std::printf("%3d %zu %s\n", numbered.number, count, key.c_str());
    if (count == 1) text->replace(text->find(numbered.patch.find), numbered.patch.find.size(), numbered.patch.replace);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--entries") return entries(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "--replacement") {
    const int number = std::stoi(argv[2]);
    if (number < 0 || static_cast<std::size_t>(number) >= SOURCE_PATCHES.size()) return 2;
    const auto text = SOURCE_PATCHES[static_cast<std::size_t>(number)].replace;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::set<int> skip;
  std::vector<osprey::pipeline::SourcePatch> kept;
  if (argc == 5 && std::string_view(argv[1]) == "--skip") {
    std::string list = argv[2];
    for (std::size_t at = 0; at < list.size();) {
      std::size_t comma = list.find(',', at);
      if (comma == std::string::npos) comma = list.size();
      skip.insert(std::stoi(list.substr(at, comma - at)));
      at = comma + 1;
    }
    argv += 2;
    argc -= 2;
  }
  for (const auto& numbered : osprey::pipeline::source_patches::NUMBERED) {
    if (!skip.contains(numbered.number)) kept.push_back(numbered.patch);
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: osprey-patch-tree CHECKOUT OUT\n");
    return 2;
  }
  const fs::path checkout = argv[1];
  const fs::path out = argv[2];
  std::error_code ec;
  fs::remove_all(out, ec);
  for (const char* tree : {"ps2xRuntime", "ps2xIOP"}) {
    fs::create_directories(out / tree);
    fs::copy(checkout / tree, out / tree, fs::copy_options::recursive, ec);
    if (ec) {
      std::fprintf(stderr, "copying %s: %s\n", tree, ec.message().c_str());
      return 1;
    }
  }
  std::set<std::string_view> done;
  for (const auto& patch : SOURCE_PATCHES) {
    if (!done.insert(patch.path).second) continue;
    const std::string key(patch.path);
    const fs::path source = checkout / fs::path(key);
    if (!fs::is_regular_file(source)) {
      std::printf("absent %s\n", key.c_str());
      continue;
    }
    const auto patched = osprey::pipeline::apply_source_patches(kept, key, read_lf(source));
    if (!patched) {
      std::printf("fails %s: %s\n", key.c_str(), patched.error().message().c_str());
      continue;
    }
    std::ofstream(out / fs::path(key), std::ios::binary | std::ios::trunc) << *patched;
    std::printf("applies %s\n", key.c_str());
  }
  return 0;
}
