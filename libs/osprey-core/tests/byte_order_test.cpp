/*
 * Checks little-endian and big-endian loads at compile time, then the forms that store a value in
 * both orders, little-endian half first.
 */
#include "osprey/core/byte_order.hpp"

#include <gtest/gtest.h>

#include <array>

namespace osprey {
namespace {

TEST(ByteOrder, LoadsAndStoresBothOrders) {
  constexpr std::array<std::uint8_t, 4> bytes{0x12, 0x34, 0x56, 0x78};
  static_assert(load_le16(std::span(bytes).first<2>()) == 0x3412);
  static_assert(load_be16(std::span(bytes).first<2>()) == 0x1234);
  static_assert(load_le32(std::span(bytes)) == 0x78563412);
  static_assert(load_be32(std::span(bytes)) == 0x12345678);

  std::array<std::uint8_t, 8> both{};
  store_both32(both, 0xA1B2C3D4);
  EXPECT_EQ(both, (std::array<std::uint8_t, 8>{0xD4, 0xC3, 0xB2, 0xA1, 0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(load_both32(both), 0xA1B2C3D4u);
  // The last byte goes from 0xD4 to 0xD5, so the big-endian half now reads 0xA1B2C3D5 while the
  // other still holds 0xA1B2C3D4. The load must give no value rather than pick one.
  both[7] ^= 1;  // the halves disagree
  EXPECT_EQ(load_both32(both), std::nullopt);

  std::array<std::uint8_t, 4> both16{};
  store_both16(both16, 0x0800);
  EXPECT_EQ(both16, (std::array<std::uint8_t, 4>{0x00, 0x08, 0x08, 0x00}));
  EXPECT_EQ(load_both16(both16), 0x0800);
}

}  // namespace
}  // namespace osprey
