// The page ships with its own package version; it must be the programs' one.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "osprey/core/version.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::launcher {
namespace {

TEST(Version, ThePagePackageCarriesTheProjectVersion) {
  auto text = read_utf8_file(platform::path_from_utf8(OSPREY_PAGE_PACKAGE_JSON));
  ASSERT_TRUE(text) << text.error().message();
  const auto package = nlohmann::json::parse(*text, nullptr, false);
  ASSERT_TRUE(package.is_object());
  EXPECT_EQ(package.value("version", std::string()), VERSION);
}

}  // namespace
}  // namespace osprey::launcher
