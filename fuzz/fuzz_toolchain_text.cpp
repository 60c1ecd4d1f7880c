// The small text readers of toolchain discovery on any bytes: the key lines
// of Ghidra's properties files and a JDK's release file, the version in a
// Ghidra folder name, and the first line of vswhere.exe's output.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolchain_detail.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace detail = osprey::pipeline::detail;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string_view key : {"application.java.min=", "JAVA_HOME_OVERRIDE=", "JAVA_VERSION="}) {
    if (auto value = detail::first_value(text, key)) {
      (void)detail::parse_u32(*value);
      (void)detail::java_version_major(*value);
    }
  }
  (void)detail::ghidra_folder_version(text);
  (void)detail::vswhere_first_line(text);
  return 0;
}
