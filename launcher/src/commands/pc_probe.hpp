#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace osprey::launcher {

/// What the System page shows about the PC.
struct HardwareInfo {
  std::optional<std::string> gpu;
  std::optional<std::uint32_t> vendor_id;
  std::optional<std::uint64_t> vram_bytes;
  unsigned logical_cores = 1;
  std::string os;
  std::optional<std::string> driver;
};

/// One graphics adapter as the system lists it.
struct AdapterReading {
  std::string description;
  std::uint32_t vendor_id = 0;
  std::uint64_t dedicated_video_memory = 0;
  bool software = false;
  /// The user-mode driver version (four 16-bit parts, most significant first).
  std::optional<std::uint64_t> driver_version;
};

/// The raw facts the system's probe gathered.
struct ProbeReadings {
  /// In the order they should be considered (high-performance first when the system can tell).
  std::vector<AdapterReading> adapters;
  unsigned processors = 0;
  std::string os;
};

inline constexpr std::uint32_t VENDOR_AMD = 0x1002;
inline constexpr std::uint32_t VENDOR_NVIDIA = 0x10DE;
inline constexpr std::uint32_t VENDOR_INTEL = 0x8086;

/// The first adapter that is not a software one and has video memory of its
/// own or comes from a known vendor.
std::optional<std::size_t> choose_adapter(const std::vector<AdapterReading>& adapters);
/// The driver version as users know it ("560.94" for NVIDIA, "UMD a.b.c.d" else).
std::optional<std::string> driver_text(std::uint32_t vendor_id, std::optional<std::uint64_t> version);
/// "Windows 11 · 10.0.22631" from RtlGetVersion's numbers; none gives "Windows".
std::string windows_name(std::optional<std::uint32_t> major, std::uint32_t minor = 0, std::uint32_t build = 0);

HardwareInfo hardware_from_readings(const ProbeReadings& readings);
/// Gathers the facts from the system; never fails.
ProbeReadings read_probe();
HardwareInfo probe_hardware();

nlohmann::ordered_json hardware_to_json(const HardwareInfo& info);

}  // namespace osprey::launcher
