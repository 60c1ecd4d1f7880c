#pragma once

// The byte comparison of copy_if_changed, shared by both systems.

#include <cstdint>

#include "osprey/platform/file.hpp"
#include "osprey/platform/file_copy.hpp"

namespace osprey::platform::detail {

/// Whether the next `size` bytes of both files are equal, read piece by piece;
/// a file that ends early differs.
OsResult<bool> same_bytes(ReadOnlyFile& a, ReadOnlyFile& b, std::uint64_t size, CompareBuffer& buffer);

}  // namespace osprey::platform::detail
