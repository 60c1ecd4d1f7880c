#pragma once

// How both systems' owned folders take the folders on the way to an entry.

namespace osprey::platform::detail {

enum class Way {
  Look,    ///< real folders only: anything else there means the entry is not there (NotFound)
  Repair,  ///< a link or special file in a folder's place is replaced; a missing folder fails (NotFound)
  Make,    ///< as Repair, and missing folders are created
};

}  // namespace osprey::platform::detail
