#include "toolchain_detail.hpp"

namespace osprey::pipeline::detail {

// No such folders here: ProgramFiles, ProgramFiles(x86), JAVA_HOME and the
// OSPREY_* variables lead to the installs.
FixedFolders fixed_folders() { return {}; }

}  // namespace osprey::pipeline::detail
