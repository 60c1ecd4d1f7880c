#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/core/error.hpp"
#include "osprey/core/progress_line.hpp"
#include "osprey/iso/disc.hpp"
#include "osprey/iso/iso_image.hpp"

namespace osprey::pipeline {

/// The step id of the extract stage.
inline constexpr std::string_view EXTRACT_STEP = STEP_EXTRACT;
/// The list of each file's first block, in the `disc` folder.
inline constexpr std::string_view LBN_FILE = ".osprey-lbn.tsv";
/// What a file is called while it is copied: its name and this.
inline constexpr std::string_view PART_SUFFIX = ".part";
/// The deepest folder level walked; the root is level 0.
inline constexpr unsigned MAX_DISC_DEPTH = iso::MAX_DIR_DEPTH;
/// Copied bytes between two progress lines.
inline constexpr std::uint64_t EXTRACT_PROGRESS_BYTES = std::uint64_t{64} << 20;

/// One file of the disc.
struct DiscFile {
  /// Folder names and its own name joined with '/', no leading '/', in the
  /// disc's letter case, as the reader names entries.
  std::string path;
  iso::DirEntry entry;
};

/// Appends every file below `dir` to `files` in walk order: the files of a
/// folder stand where the folder's record stands. A folder deeper than
/// MAX_DISC_DEPTH or one whose first block was walked already fails with
/// Corrupt ("directory loop").
iso::IsoResult<void> collect_files(iso::IsoImage& image, const iso::DirEntry& dir, std::string_view prefix,
                                   unsigned depth, std::set<std::uint32_t>& visited, std::vector<DiscFile>& files);

/// The text of LBN_FILE: per file its first block, a tab, its path, a line feed.
std::string lbn_list(const std::vector<DiscFile>& files);

/// The extract stage: copies every file of the disc into `disc_dir` (kept
/// files of the right size are not copied again), keeps LBN_FILE up to date
/// and stamps the folder; a matching stamp skips the copying. Every disc path
/// is checked before anything is written.
Status extract_disc(iso::Disc& disc, const std::filesystem::path& image_path, const std::filesystem::path& disc_dir);

}  // namespace osprey::pipeline
