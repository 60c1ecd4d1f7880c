/*
 * Turns made-up adapter and version readings into the hardware facts the launcher reports,
 * covering the choice of adapter, the driver text and the Windows name. The real probe is checked
 * only for consistency, since its values depend on the machine.
 */
#include "commands/pc_probe.hpp"

#include <gtest/gtest.h>

namespace osprey::launcher {
namespace {

AdapterReading adapter(std::string name, std::uint32_t vendor, std::uint64_t vram, bool software = false) {
  return AdapterReading{std::move(name), vendor, vram, software, std::nullopt};
}

TEST(Probe, ChoosesTheFirstQualifyingAdapter) {
  using List = std::vector<AdapterReading>;
  struct Case {
    List adapters;
    std::optional<std::size_t> chosen;
  };
  // List order decides among adapters that qualify. A known vendor qualifies with 0 bytes, an
  // unknown one needs memory, and a software adapter is refused even with memory.
  const Case cases[] = {
      {{adapter("Basic Render Driver", 0x1414, 0, true)}, std::nullopt},
      {{adapter("NVIDIA", VENDOR_NVIDIA, 8u << 30), adapter("Intel", VENDOR_INTEL, 0)}, 0},
      {{adapter("Intel", VENDOR_INTEL, 0), adapter("NVIDIA", VENDOR_NVIDIA, 8u << 30)}, 0},
      {{adapter("Odd", 0x1234, 0), adapter("Odd with memory", 0x1234, 1)}, 1},
      {{adapter("Soft with memory", 0x1234, 1, true)}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_adapter(c.adapters), c.chosen);

  // A reading of 0 logical cores is reported as 1.
  ProbeReadings software_only{{adapter("Basic Render Driver", 0x1414, 0, true)}, 0, "Windows"};
  EXPECT_EQ(hardware_to_json(hardware_from_readings(software_only)).dump(),
            R"({"gpu":null,"vendorId":null,"vramBytes":null,"logicalCores":1,"os":"Windows","driver":null})");
}

TEST(Probe, DriverAndWindowsTexts) {
  // Packs four 16-bit parts into one number, the first part highest.
  auto version = [](std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return (a << 48) | (b << 32) | (c << 16) | d;
  };
  // The last digit of the third part precedes the fourth, padded to four digits: 15 and 6094 give
  // 56094, so 560.94, while 15 and 5 give 50005, so 500.05.
  EXPECT_EQ(driver_text(VENDOR_NVIDIA, version(32, 0, 15, 6094)), "560.94");
  EXPECT_EQ(driver_text(VENDOR_NVIDIA, version(31, 0, 15, 5)), "500.05");
  EXPECT_EQ(driver_text(VENDOR_AMD, version(31, 0, 24027, 1012)), "UMD 31.0.24027.1012");
  EXPECT_EQ(driver_text(VENDOR_AMD, 0), std::nullopt);
  EXPECT_EQ(driver_text(VENDOR_AMD, std::nullopt), std::nullopt);
  EXPECT_EQ(windows_name(10, 0, 21999), "Windows · 10.0.21999");
  EXPECT_EQ(windows_name(10, 0, 22000), "Windows 11 · 10.0.22000");
  EXPECT_EQ(windows_name(std::nullopt), "Windows");
}

TEST(Probe, RealProbeAnswers) {
  const auto info = probe_hardware();
  EXPECT_GE(info.logical_cores, 1u);
  EXPECT_FALSE(info.os.empty());
  EXPECT_EQ(info.gpu.has_value(), info.vendor_id.has_value());
}

}  // namespace
}  // namespace osprey::launcher
