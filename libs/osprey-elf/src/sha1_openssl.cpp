#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "osprey/elf/sha1.hpp"
#include "sha1_hex_digits.hpp"

namespace osprey {
namespace {

// The digest cannot fail on valid input; a failure means a broken crypto
// library, which the program treats as an internal failure.
[[noreturn]] void digest_failed(const char* step) {
  std::fprintf(stderr, "osprey: internal error: SHA-1 failed in %s\n", step);
  std::exit(101);
}

}  // namespace

std::string sha1_hex(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx) digest_failed("EVP_MD_CTX_new");
  if (EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) digest_failed("EVP_DigestInit_ex");
  if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) digest_failed("EVP_DigestUpdate");
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) digest_failed("EVP_DigestFinal_ex");
  return elf_detail::hex_digits(std::span(digest.data(), length));
}

}  // namespace osprey
