#pragma once

// The rules that both systems' owned folders follow: how the folders on the
// way to an entry are taken, and which entries are never this program's own.

#include "osprey/platform/entry_status.hpp"

namespace osprey::platform::detail {

enum class Way {
  Look,    ///< real folders only: anything else there means the entry is not there (NotFound)
  Repair,  ///< a link or special file in a folder's place is replaced; a missing folder fails (NotFound)
  Make,    ///< as Repair, and missing folders are created
};

/// An entry removed from a place can be put back at once by whoever made it;
/// a few rounds settle a place, and a place that never settles fails.
inline constexpr int ATTEMPTS = 3;

/// A link, a FIFO, a socket or a device: never this program's own.
constexpr bool is_foreign(EntryType type) { return type == EntryType::Link || type == EntryType::Other; }

}  // namespace osprey::platform::detail
