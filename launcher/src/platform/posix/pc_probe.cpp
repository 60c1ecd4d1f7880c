// The PC probe on Linux: adapters from /sys/class/drm, processors and the
// kernel from the system.
#include <sys/utsname.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "commands/pc_probe.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/platform/system.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;
namespace {

// The device attributes are one short line each; sysfs gives them the size
// of a memory page, up to 64 KiB.
constexpr std::uint64_t MAX_ATTRIBUTE_SIZE = 64 * 1024;

// Gives the text before the first newline. Without a newline, find returns npos and substr keeps
// the whole text. An unreadable or empty file gives nullopt.
std::optional<std::string> read_line(const fs::path& file) {
  auto text = read_file_bytes(file, MAX_ATTRIBUTE_SIZE);
  if (!text || text->empty()) return std::nullopt;
  return text->substr(0, text->find('\n'));
}

std::optional<std::uint64_t> read_number(const fs::path& file) {
  auto line = read_line(file);
  if (!line) return std::nullopt;
  try {
    // Base 0 lets the prefix choose the radix: 0x1002 is read as hexadecimal 4098, 8589934592 as
    // decimal. stoull throws on text without digits and on overflow, and both end as nullopt.
    return std::stoull(*line, nullptr, 0);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

ProbeReadings read_probe() {
  ProbeReadings readings;
  readings.processors = osprey::platform::processor_count().value_or(1);
  utsname name{};
  readings.os = ::uname(&name) == 0 ? fmt::format("{} · {}", name.sysname, name.release) : std::string("Linux");

  std::vector<fs::path> cards;
  // With an error_code, a missing /sys/class/drm throws nothing: the loop body does not run and
  // the adapter list stays empty.
  std::error_code ec;
  for (fs::directory_iterator it("/sys/class/drm", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // card0, card1, ...: not the connectors (card0-HDMI-A-1).
    if (file.starts_with("card") && file.find('-') == std::string::npos) cards.push_back(it->path());
  }
  // Directory order is unspecified, so the sort makes runs comparable. It compares text: card10
  // comes before card2.
  std::sort(cards.begin(), cards.end());
  for (const auto& card : cards) {
    const fs::path device = card / "device";
    auto vendor = read_number(device / "vendor");
    if (!vendor) continue;
    AdapterReading adapter;
    adapter.vendor_id = static_cast<std::uint32_t>(*vendor);
    // Zero stands for a driver that does not publish this attribute.
    adapter.dedicated_video_memory = read_number(device / "mem_info_vram_total").value_or(0);
    // The link's last component is the driver's name, such as amdgpu. If the link can't be read,
    // the path is empty and the description says GPU.
    const std::string driver = fs::read_symlink(device / "driver", ec).filename().string();
    adapter.description = fmt::format("{} (PCI {:04x}:{:04x})", driver.empty() ? "GPU" : driver, adapter.vendor_id,
                                      static_cast<unsigned>(read_number(device / "device").value_or(0)));
    adapter.software = false;
    readings.adapters.push_back(std::move(adapter));
  }
  return readings;
}

}  // namespace osprey::launcher
