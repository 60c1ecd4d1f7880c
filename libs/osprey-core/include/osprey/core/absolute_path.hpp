#pragma once

#include <filesystem>

namespace osprey {

/// The path as a child program needs it when it runs in another working
/// folder or reads the path from a file: an absolute path (every form that
/// is_absolute_path knows) unchanged, a relative one resolved against this
/// process's working folder (on Windows also C:x and \x, against that drive's
/// folder). When the working folder cannot be read the path is returned as
/// given, and the child reports what it cannot find.
std::filesystem::path absolute_path(const std::filesystem::path& path);

}  // namespace osprey
