// The function list reader, then the map builder and discovery on code made
// of the input: the text before the first NUL byte is the list, the bytes
// after it the executable's image. Nothing may be read outside the image,
// whatever the list or the layout says.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "osprey/elf/boot_elf.hpp"
#include "osprey/funcs/function_list.hpp"
#include "osprey/funcs/map_builder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  auto rows = osprey::funcs::parse_function_list(text);
  if (!rows) {
    (void)rows.error().message();
    return 0;
  }
  osprey::elf::BootElf elf;
  elf.base = 0x100000;
  if (nul != std::string_view::npos) elf.image.assign(data + nul + 1, data + size);
  const auto image_end = static_cast<std::uint32_t>(elf.base + elf.image.size());
  // A layout that reaches past the image on every side.
  const osprey::iso::CodeLayout layout{
      .code = {0x0FFFF0, image_end + 0x40},
      .ctors = {image_end - (image_end - elf.base) / 8, image_end + 8},
      .no_code = {{elf.base + 0x40, elf.base + 0x80}, {elf.base + 0x60, elf.base + 0x90}},
      .data = {{elf.base + (image_end - elf.base) / 2, image_end + 16}, {0, 0x10}},
  };
  (void)osprey::funcs::refine_function_map(std::move(*rows), elf, layout);
  return 0;
}
