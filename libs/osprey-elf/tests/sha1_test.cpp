/*
 * Checks sha1_hex against known digests for four inputs, from empty to a million bytes.
 */
#include "osprey/elf/sha1.hpp"

#include <gtest/gtest.h>

#include <string>

namespace osprey {
namespace {

// The span borrows the string's bytes, so the string must outlive it.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The expected digests are lower case, so an upper-case digit fails too.
TEST(Sha1Hex, StandardTestVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The 56-byte input needs a second 64-byte block: 56 + 1 padding byte + 8 length bytes = 65.
  const Case cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha1_hex(as_bytes(c.input)), c.digest) << "input of " << c.input.size() << " bytes";
  }
}

}  // namespace
}  // namespace osprey
