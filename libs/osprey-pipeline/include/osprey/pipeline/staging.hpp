#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/core/error.hpp"
#include "osprey/platform/owned_folder.hpp"

namespace osprey::pipeline {

struct Toolchain;

/// One file to stage: the file to read and the staged file, both absolute.
struct StageFile {
  std::filesystem::path src;
  std::filesystem::path dst;
};

/// The folders that staging reads.
struct StageSources {
  std::filesystem::path ps2recomp_sources;  ///< the PS2Recomp checkout
  std::filesystem::path runtime_host;       ///< the runtime host folder (its main.cpp)
  std::filesystem::path generated_dir;      ///< recomp/src
};

/// The source patches applied while staging: whether any patch names a key,
/// and the patched text of a file with that key.
struct SourcePatcher {
  std::function<bool(std::string_view key)> has_patches;
  std::function<Result<std::string>(std::string_view key, std::string_view text)> apply;
};

/// The patcher of the program's own patch table.
SourcePatcher builtin_source_patcher();

/// The staged trees, in staging order.
inline constexpr std::string_view STAGED_TREES[] = {"ps2xRuntime", "ps2xIOP"};
/// At most this many files are staged between two progress lines.
inline constexpr std::size_t STAGE_BATCH_SIZE = 4096;
inline constexpr unsigned MAX_STAGE_WORKERS = 8;

/// The patch key of a staged file: its path from the last component named
/// ps2xRuntime or ps2xIOP on, joined with "/"; none without such a component.
std::optional<std::string> patch_key(const std::filesystem::path& dst);

/// The text with every CR LF pair turned into LF (a lone CR stays): the line
/// ends that the patch anchors are written with.
std::string crlf_to_lf(std::string text);

/// The staging list: both PS2Recomp trees, then the generated code, then the
/// host's main.cpp. Fails on a generated entry whose name is not a plain file name.
Result<std::vector<StageFile>> staging_list(const StageSources& sources, const std::filesystem::path& stage_dir);

/// Worker threads for staging: the machine's parallelism capped at 8, or 4
/// when it cannot be read.
unsigned stage_workers(std::optional<unsigned> parallelism);

/// The sizes of one batch's chunks, in order.
std::vector<std::size_t> chunk_sizes(std::size_t batch, unsigned workers);

/// Stages a run of the list in order, into files below `owner`'s root (no
/// link there is followed); returns how many files it changed, or the first
/// error, where it stops.
Result<std::uint64_t> copy_stage_files(const platform::OwnedFolder& owner, std::span<const StageFile> files,
                                       const SourcePatcher& patcher);

/// What one staging run did.
struct StageSummary {
  std::uint64_t total = 0;
  std::uint64_t changed = 0;
  std::uint64_t removed = 0;
};

/// Stages the list into `stage_dir` in batches on worker threads, printing
/// progress, then removes staged files of the two trees that no entry names
/// (a folder that cannot be listed is skipped; a staged file reached under
/// another case of its name stays). Of two entries for one staged file, the
/// later one is staged and the earlier passed over. Below the workspace root
/// (the stage folder's parent) no link is followed: one in the place of a
/// staged file or folder is replaced by a real one.
Result<StageSummary> stage_files(const std::vector<StageFile>& list, const std::filesystem::path& stage_dir,
                                 const SourcePatcher& patcher, unsigned workers);

/// The stage step: builds the list and stages it with the built-in patches.
Status stage_build_tree(const StageSources& sources, const std::filesystem::path& stage_dir);
/// The same with the toolchain's PS2Recomp checkout and runtime host.
Status stage_build_tree(const Toolchain& toolchain, const std::filesystem::path& generated_dir,
                        const std::filesystem::path& stage_dir);

}  // namespace osprey::pipeline
