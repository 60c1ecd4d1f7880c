#include "osprey/testing/unlistable_folder.hpp"

namespace osprey::testing {

// Windows programs under wine can list every folder they can make (no path
// length limit, no access lists enforced): there is none to offer.
std::unique_ptr<UnlistableFolder> UnlistableFolder::make(const std::filesystem::path&) { return nullptr; }

UnlistableFolder::~UnlistableFolder() = default;

}  // namespace osprey::testing
