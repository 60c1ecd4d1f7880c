#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::pipeline {

/// The components of a disc path that may be written below the `disc`
/// folder, split as a Windows path ('/' and '\' both separate; empty and "."
/// components after the first are dropped). None when the path is unsafe on
/// either system: a drive or device prefix, a root, "." first, ".." anywhere,
/// and names that Windows would turn into something else: a ':' (an
/// alternate data stream), a reserved device name (CON, NUL, COM1, ... with
/// or without an extension), a trailing space or dot, a control character.
std::optional<std::vector<std::string_view>> safe_disc_path(std::string_view path);

/// The path for a message, each control character shown as \xNN.
std::string printable_disc_path(std::string_view path);

/// Whether a path, as safe_disc_path splits it, would stand where extraction
/// keeps its own files at the disc folder's root: the sector list or the
/// stamp, as a file or a folder (names compared as Windows compares them).
bool is_extraction_name(std::span<const std::string_view> components);

/// The name as Windows compares file names: each code point of the Basic
/// Multilingual Plane in its simple upper-case form, as the generated table
/// (name_case_table.hpp, whose generator states the rule) has it; everything
/// else as it stands. Bytes that are not UTF-8 stay as they are.
std::string fold_name_case(std::string_view name);

/// Two disc paths that cannot both be extracted as they are, in walk order.
struct NameClash {
  enum class Kind {
    Versions,       ///< one name twice: two versions of a file, which are dropped
    LetterCase,     ///< names that differ in letter case only
    FileAndFolder,  ///< a file and a folder spelled alike; the folder has a trailing '/'
    PartFile,       ///< `second` is the file `first` with the suffix of the copy in progress
  };
  Kind kind;
  std::string first;
  std::string second;
};

/// The first two of the paths (each as safe_disc_path splits it, in walk
/// order) that Windows could not keep apart in one folder: names that differ
/// in letter case only (or, versions being dropped, not at all) and a file
/// spelled like a folder. Folders spelled alike are one folder and do not
/// clash. Failing those, the first name (a file or a folder) that is a file
/// of its folder with PART_SUFFIX added, where that file's copy would stand.
std::optional<NameClash> find_name_clash(std::span<const std::vector<std::string_view>> paths);

}  // namespace osprey::pipeline
