/*
 * Reduces the raw readings of the PC to one graphics adapter and a few facts, and writes them as
 * JSON. probe_hardware passes what read_probe gathered to hardware_from_readings, which picks the
 * adapter and formats its driver version without asking the system again.
 */
#include "commands/pc_probe.hpp"

#include <fmt/format.h>

#include "osprey/core/json_optional.hpp"

namespace osprey::launcher {

std::optional<std::size_t> choose_adapter(const std::vector<AdapterReading>& adapters) {
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    const AdapterReading& a = adapters[i];
    if (a.software) continue;
    if (a.dedicated_video_memory != 0) return i;
    // Reached when the adapter reports no dedicated memory; a known vendor is then enough.
    if (a.vendor_id == VENDOR_AMD || a.vendor_id == VENDOR_NVIDIA || a.vendor_id == VENDOR_INTEL) return i;
  }
  return std::nullopt;
}

std::optional<std::string> driver_text(std::uint32_t vendor_id, std::optional<std::uint64_t> version) {
  if (!version || *version == 0) return std::nullopt;
  const auto part = [&](int index) { return static_cast<unsigned>((*version >> (48 - 16 * index)) & 0xFFFF); };
  if (vendor_id == VENDOR_NVIDIA) {
    // The last digit of the third part and the whole fourth part form the number: 32.0.15.6094
    // gives 5 * 10000 + 6094 = 56094, shown as 560.94.
    const unsigned n = (part(2) % 10) * 10000 + part(3);
    return fmt::format("{}.{:02}", n / 100, n % 100);
  }
  return fmt::format("UMD {}.{}.{}.{}", part(0), part(1), part(2), part(3));
}

std::string windows_name(std::optional<std::uint32_t> major, std::uint32_t minor, std::uint32_t build) {
  if (!major) return "Windows";
  // Windows 11 still reports major version 10, so the build number has to tell them apart.
  return fmt::format("{} · {}.{}.{}", build >= 22000 ? "Windows 11" : "Windows", *major, minor, build);
}

HardwareInfo hardware_from_readings(const ProbeReadings& readings) {
  HardwareInfo info;
  info.logical_cores = readings.processors == 0 ? 1 : readings.processors;
  info.os = readings.os;
  // Without a suitable adapter the graphics fields stay empty and are written as null.
  if (auto chosen = choose_adapter(readings.adapters)) {
    const AdapterReading& a = readings.adapters[*chosen];
    info.gpu = a.description;
    info.vendor_id = a.vendor_id;
    info.vram_bytes = a.dedicated_video_memory;
    info.driver = driver_text(a.vendor_id, a.driver_version);
  }
  return info;
}

HardwareInfo probe_hardware() { return hardware_from_readings(read_probe()); }

nlohmann::ordered_json hardware_to_json(const HardwareInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["gpu"] = json_or_null(info.gpu);
  out["vendorId"] = json_or_null(info.vendor_id);
  out["vramBytes"] = json_or_null(info.vram_bytes);
  out["logicalCores"] = info.logical_cores;
  out["os"] = info.os;
  out["driver"] = json_or_null(info.driver);
  return out;
}

}  // namespace osprey::launcher
