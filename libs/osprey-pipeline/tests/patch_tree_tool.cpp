// osprey-patch-tree CHECKOUT OUT: copies ps2xRuntime and ps2xIOP of a
// PS2Recomp checkout to OUT and applies the patch table to the copy, as
// staging does. Prints one line per target file of the table:
// "applies <path>", "absent <path>" or "fails <path>: <message>". A file
// that fails keeps its unpatched copy. The syntax checks use the result.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "osprey/pipeline/source_patch.hpp"

namespace fs = std::filesystem;
using osprey::pipeline::SOURCE_PATCHES;

namespace {

std::string read_lf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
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
    const auto patched = osprey::pipeline::apply_source_patches(key, read_lf(source));
    if (!patched) {
      std::printf("fails %s: %s\n", key.c_str(), patched.error().message().c_str());
      continue;
    }
    std::ofstream(out / fs::path(key), std::ios::binary | std::ios::trunc) << *patched;
    std::printf("applies %s\n", key.c_str());
  }
  return 0;
}
