// A disc path through the extraction's safety check: whatever it accepts
// must stay below the disc folder on either system. The input, cut at every
// line feed, is also a list of paths for the check of names that Windows
// takes for one: a path never clashes with itself alone, and folding a
// folded name changes nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "disc_path.hpp"

namespace {

void check_names(std::string_view text) {
  std::vector<std::vector<std::string_view>> paths;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (auto components = osprey::pipeline::safe_disc_path(text.substr(start, end - start))) {
      for (std::string_view component : *components) {
        const std::string folded = osprey::pipeline::fold_name_case(component);
        if (osprey::pipeline::fold_name_case(folded) != folded) std::abort();
      }
      (void)osprey::pipeline::is_extraction_name(*components);
      paths.push_back(std::move(*components));
    }
    start = end + 1;
  }
  if (paths.size() == 1 && osprey::pipeline::find_name_clash(paths)) std::abort();
  (void)osprey::pipeline::find_name_clash(paths);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  check_names(path);
  (void)osprey::pipeline::printable_disc_path(path);
  const auto components = osprey::pipeline::safe_disc_path(path);
  if (!components) return 0;
  if (components->empty()) std::abort();
  for (std::string_view component : *components) {
    if (component.empty() || component == "." || component == "..") std::abort();
    if (component.find_first_of("/\\:") != std::string_view::npos) std::abort();
    if (component.back() == ' ' || component.back() == '.') std::abort();
    for (char c : component) {
      if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
  }
  return 0;
}
