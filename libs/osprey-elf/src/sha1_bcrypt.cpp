#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "osprey/elf/sha1.hpp"
#include "sha1_hex_digits.hpp"

namespace osprey {
namespace {

constexpr std::size_t SHA1_SIZE = 20;
// BCryptHashData takes a 32-bit length: larger inputs go in pieces.
constexpr std::size_t MAX_PIECE = 1u << 30;

// The digest cannot fail on valid input; a failure means a broken system
// library, which the program treats as an internal failure.
[[noreturn]] void digest_failed(const char* step, NTSTATUS status) {
  std::fprintf(stderr, "osprey: internal error: SHA-1 failed in %s (status 0x%08lx)\n", step,
               static_cast<unsigned long>(status));
  std::exit(101);
}

void check(NTSTATUS status, const char* step) {
  if (!BCRYPT_SUCCESS(status)) digest_failed(step, status);
}

}  // namespace

std::string sha1_hex(std::span<const std::uint8_t> bytes) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  check(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA1_ALGORITHM, nullptr, 0), "BCryptOpenAlgorithmProvider");
  BCRYPT_HASH_HANDLE hash = nullptr;
  check(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t piece = std::min(MAX_PIECE, bytes.size() - done);
    // BCryptHashData does not write to its input despite the non-const type.
    check(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + done), static_cast<ULONG>(piece), 0),
          "BCryptHashData");
    done += piece;
  }
  std::array<std::uint8_t, SHA1_SIZE> digest{};
  check(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0), "BCryptFinishHash");
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  return elf_detail::hex_digits(digest);
}

}  // namespace osprey
