// The stage step: mirrors the PS2Recomp runtime trees, the generated code and
// the host's main.cpp into the stage folder, patching the files the patch
// table names and writing only what changed.

#include "osprey/pipeline/staging.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "osprey/core/utf8.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/pipeline/progress.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/pipeline/source_patch.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/file_copy.hpp"
#include "osprey/platform/folder_listing.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/system.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view STEP = STEP_STAGE;
constexpr unsigned FALLBACK_WORKERS = 4;

/// Destination paths by their native text, each with the index of the last
/// entry of the list that has it. Every path that staging compares is built the same
/// way, from the stage folder and one name per component, so equal texts mean
/// equal components and equal components equal texts.
using PathMap = std::unordered_map<fs::path::string_type, std::size_t>;

/// How one entry of the list is staged.
enum class EntryPlan : std::uint8_t {
  Look,        ///< the stage has the file: compared, copied when it differs
  CreateFirst, ///< the stage lacked it: copied without a look first
  Superseded,  ///< a later entry stages the same file: passed over
};

/// Lists one folder of a walk.
using FolderLister = std::function<platform::OsResult<std::vector<platform::FolderEntry>>(const fs::path& folder)>;

/// Calls `file` for every regular file below `root` with its folder, that
/// folder relative to `root`, and its name; depth first, in the order the
/// system lists each folder (with `list`); links and junctions are skipped,
/// never followed. A folder that cannot be listed goes to `walk_error`: its
/// error ends the walk, or none skips the folder and the walk goes on.
Status walk_files(const fs::path& root, const FolderLister& list,
                  const std::function<void(const fs::path& folder, const fs::path& relative, const fs::path& name)>& file,
                  const std::function<std::optional<Error>(const platform::OsError&)>& walk_error) {
  struct Folder {
    fs::path path;
    fs::path relative;
    std::vector<platform::FolderEntry> entries;
    std::size_t next = 0;
  };
  // An explicit stack: a tree however deep costs memory in proportion, never the call stack.
  std::vector<Folder> stack;
  const auto enter = [&](fs::path folder, fs::path relative) -> Status {
    auto listed = list(folder);
    if (!listed) {
      if (auto error = walk_error(listed.error())) return fail(std::move(*error));
      return {};
    }
    stack.push_back({std::move(folder), std::move(relative), std::move(*listed)});
    return {};
  };
  if (auto entered = enter(root, {}); !entered) return entered;
  while (!stack.empty()) {
    Folder& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const platform::FolderEntry& entry = top.entries[top.next++];
    if (entry.type == platform::EntryType::File) {
      file(top.path, top.relative, entry.name);
    } else if (entry.type == platform::EntryType::Directory) {
      fs::path path = top.path / entry.name;
      fs::path relative = top.relative / entry.name;
      if (auto entered = enter(std::move(path), std::move(relative)); !entered) return entered;
    }
  }
  return {};
}

/// Appends every regular file below root/tree (links not followed).
Status add_tree(const fs::path& root, std::string_view tree, const fs::path& stage_dir, std::vector<StageFile>& list) {
  const fs::path staged = stage_dir / tree;
  return walk_files(
      root / tree, [](const fs::path& folder) { return platform::list_folder(folder); },
      [&](const fs::path& folder, const fs::path& relative, const fs::path& name) {
        list.push_back({folder / name, staged / relative / name});
      },
      [](const platform::OsError& error) -> std::optional<Error> { return error.to_error(); });
}

Status add_generated(const fs::path& generated_dir, const fs::path& stage_dir, std::vector<StageFile>& list) {
  const fs::path include_dir = stage_dir / "ps2xRuntime" / "include";
  const fs::path runner_dir = stage_dir / "ps2xRuntime" / "src" / "runner";
  auto listed = platform::list_folder(generated_dir);
  if (!listed) return fail(listed.error().to_error());
  for (const platform::FolderEntry& entry : *listed) {
    const std::string text = platform::path_to_utf8(entry.name);
    // The name becomes part of a path that is written: it must stay one file.
    if (!is_plain_file_name(text)) {
      return fail("the recompiler's output {} holds an entry named {} that would leave the folder; delete it and run "
                  "prepare again",
                  platform::path_to_utf8(generated_dir), text);
    }
    const bool header = text == "ps2_recompiled_stubs.h" || text == "ps2_recompiled_functions.h";
    list.push_back({generated_dir / entry.name, (header ? include_dir : runner_dir) / entry.name});
  }
  return {};
}

/// Stages one patched file; true when it was written.
Result<bool> stage_patched(const platform::OwnedFolder& owner, const StageFile& file, std::string_view key,
                           const SourcePatcher& patcher) {
  auto text = read_file_bytes(file.src);
  if (!text) return fail(text.error().to_error());
  if (!is_valid_utf8(*text)) return fail("{} is not valid UTF-8 text", platform::path_to_utf8(file.src));
  auto patched = patcher.apply(key, crlf_to_lf(std::move(*text)));
  if (!patched) return fail(std::move(patched.error()));
  if (auto staged = read_file_bytes(owner, file.dst); staged && *staged == *patched) return false;
  if (auto made = owner.make_folders(file.dst.parent_path()); !made) return fail(made.error().to_error());
  if (auto written = write_file_bytes(owner, file.dst, *patched); !written) return fail(written.error().to_error());
  return true;
}

/// Stages one copied file byte for byte; true when it was copied.
Result<bool> stage_copied(const platform::OwnedFolder& owner, const StageFile& file, platform::TargetHint hint,
                          platform::CompareBuffer& buffer, platform::FolderCursor& cursor) {
  auto outcome = platform::copy_if_changed(owner, file.src, file.dst, buffer, hint, &cursor);
  if (outcome) return *outcome == platform::CopyOutcome::Copied;
  Error error = outcome.error().error.to_error();
  switch (outcome.error().step) {
    case platform::CopyStep::ReadingSource:
      return fail(std::move(error).context(fmt::format("reading {}", platform::path_to_utf8(file.src))));
    case platform::CopyStep::Copying:
      return fail(std::move(error).context(
          fmt::format("copying {} to {}", platform::path_to_utf8(file.src), platform::path_to_utf8(file.dst))));
    case platform::CopyStep::Comparing:
    case platform::CopyStep::CreatingFolders:
      break;
  }
  return fail(std::move(error));
}

/// Whether a stale-looking file is a staged one reached under another case
/// of its name or of a folder's (a checkout renamed by case only, on a file
/// system that ignores case): then the stage wrote it, and it stays.
class CaseAliases {
 public:
  explicit CaseAliases(const PathMap& destinations) {
    for (const auto& [dst, index] : destinations) by_key_.emplace(platform::name_key(dst), &dst);
  }

  bool is_staged(const fs::path& path) const {
    const auto found = by_key_.find(platform::name_key(path));
    if (found == by_key_.end()) return false;
    const auto same = platform::same_file(path, fs::path(*found->second));
    return same && *same;
  }

 private:
  std::unordered_map<fs::path::string_type, const fs::path::string_type*> by_key_;
};

/// The native text of `folder / name`, made without parsing either again.
fs::path::string_type joined_text(const fs::path& folder, const fs::path& name) {
  fs::path::string_type text = folder.native();
  if (!text.empty() && text.back() != fs::path::preferred_separator && text.back() != '/') {
    text += fs::path::preferred_separator;
  }
  text += name.native();
  return text;
}

/// What the stage holds before staging, against the list: a file that it
/// lacks is copied without a look first, and its files that no entry names
/// are the stale ones. A folder that cannot be listed is skipped and the walk
/// goes on.
struct StageState {
  std::vector<EntryPlan> plans;  ///< per list entry
  std::vector<fs::path> stale;
};

StageState stage_state(const platform::OwnedFolder& owner, const std::vector<StageFile>& list,
                       const PathMap& destinations, const fs::path& stage_dir) {
  StageState state{std::vector<EntryPlan>(list.size(), EntryPlan::CreateFirst), {}};
  // Two entries for one staged file (a checkout's src/runner/register_functions.cpp
  // and the generated one): the later one is staged, so that an unchanged
  // run rewrites neither and the order of the workers does not matter.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (destinations.at(list[i].dst.native()) != i) state.plans[i] = EntryPlan::Superseded;
  }
  const auto staged = [&](const fs::path& folder, const fs::path&, const fs::path& name) {
    fs::path::string_type text = joined_text(folder, name);
    const auto found = destinations.find(text);
    if (found == destinations.end()) {
      state.stale.emplace_back(std::move(text));
    } else {
      state.plans[found->second] = EntryPlan::Look;
    }
  };
  for (const std::string_view tree : STAGED_TREES) {
    // Listed as the stage's own: a link in it is never walked into.
    (void)walk_files(
        stage_dir / tree, [&owner](const fs::path& folder) { return owner.list_folder(folder); }, staged,
        [](const platform::OsError&) -> std::optional<Error> { return std::nullopt; });
  }
  return state;
}

/// Deletes the stale files, but for staged files under another case.
Result<std::uint64_t> remove_stale(const platform::OwnedFolder& owner, const std::vector<fs::path>& stale,
                                   const PathMap& destinations) {
  if (stale.empty()) return 0;
  const CaseAliases aliases(destinations);
  std::uint64_t removed = 0;
  for (const fs::path& path : stale) {
    if (aliases.is_staged(path)) continue;
    if (auto gone = owner.remove_file(path); !gone) {
      return fail(gone.error().to_error().context(fmt::format("removing {}", platform::path_to_utf8(path))));
    }
    ++removed;
  }
  return removed;
}

/// Stages a run of the list in order, each file by its plan.
Result<std::uint64_t> copy_planned(const platform::OwnedFolder& owner, std::span<const StageFile> files,
                                   std::span<const EntryPlan> plans, const SourcePatcher& patcher) {
  std::uint64_t changed = 0;
  platform::CompareBuffer buffer;
  // A chunk's files mostly share folders: each folder's way is taken once.
  platform::FolderCursor cursor;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (plans[i] == EntryPlan::Superseded) continue;
    const StageFile& file = files[i];
    const auto key = patch_key(file.dst);
    const bool patched = key && patcher.has_patches && patcher.has_patches(*key);
    const auto hint = plans[i] == EntryPlan::CreateFirst ? platform::TargetHint::Absent : platform::TargetHint::Unknown;
    auto staged = patched ? stage_patched(owner, file, *key, patcher) : stage_copied(owner, file, hint, buffer, cursor);
    if (!staged) return fail(std::move(staged.error()));
    if (*staged) ++changed;
  }
  return changed;
}

}  // namespace

std::optional<std::string> patch_key(const fs::path& dst) {
  // Called for every staged file: the components are compared as they are,
  // and only the key's own are turned into text.
  const fs::path trees[] = {fs::path(STAGED_TREES[0]), fs::path(STAGED_TREES[1])};
  auto from = dst.end();
  for (auto it = dst.begin(); it != dst.end(); ++it) {
    if (it->native() == trees[0].native() || it->native() == trees[1].native()) from = it;
  }
  if (from == dst.end()) return std::nullopt;
  std::string key;
  for (auto it = from; it != dst.end(); ++it) {
    if (!key.empty()) key += '/';
    key += platform::path_to_utf8(*it);
  }
  return key;
}

Result<std::vector<StageFile>> staging_list(const StageSources& sources, const fs::path& stage_dir) {
  std::vector<StageFile> list;
  for (const std::string_view tree : STAGED_TREES) {
    if (auto added = add_tree(sources.ps2recomp_sources, tree, stage_dir, list); !added) return fail(added.error());
  }
  if (auto added = add_generated(sources.generated_dir, stage_dir, list); !added) return fail(added.error());
  list.push_back({sources.runtime_host / "main.cpp", stage_dir / "ps2xRuntime" / "src" / "runner" / "main.cpp"});
  return list;
}

unsigned stage_workers(std::optional<unsigned> parallelism) {
  if (!parallelism || *parallelism == 0) return FALLBACK_WORKERS;
  return std::min(*parallelism, MAX_STAGE_WORKERS);
}

std::vector<std::size_t> chunk_sizes(std::size_t batch, unsigned workers) {
  std::vector<std::size_t> sizes;
  if (batch == 0) return sizes;
  const std::size_t chunk = (batch + workers - 1) / workers;
  for (std::size_t start = 0; start < batch; start += chunk) sizes.push_back(std::min(chunk, batch - start));
  return sizes;
}

Result<std::uint64_t> copy_stage_files(const platform::OwnedFolder& owner, std::span<const StageFile> files,
                                       const SourcePatcher& patcher) {
  const std::vector<EntryPlan> plans(files.size(), EntryPlan::Look);
  return copy_planned(owner, files, plans, patcher);
}

Result<StageSummary> stage_files(const std::vector<StageFile>& list, const fs::path& stage_dir,
                                 const SourcePatcher& patcher, unsigned workers) {
  StageSummary summary;
  summary.total = list.size();
  PathMap destinations;
  destinations.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) destinations.insert_or_assign(list[i].dst.native(), i);
  const platform::OwnedFolder owner = step_owner(stage_dir, STEP);
  const StageState state = stage_state(owner, list, destinations, stage_dir);

  std::size_t done = 0;
  while (done < list.size()) {
    const std::size_t batch = std::min(list.size() - done, STAGE_BATCH_SIZE);
    const std::vector<std::size_t> sizes = chunk_sizes(batch, workers);
    std::vector<std::optional<Result<std::uint64_t>>> results(sizes.size());
    bool all_started = true;
    {
      // Each worker borrows its own chunk; all are joined before the results are read.
      std::vector<std::jthread> threads;
      threads.reserve(sizes.size());
      std::size_t start = done;
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::span<const StageFile> chunk(list.data() + start, sizes[i]);
        const std::span<const EntryPlan> chunk_plans(state.plans.data() + start, sizes[i]);
        try {
          threads.emplace_back([chunk, chunk_plans, &owner, &patcher, &slot = results[i]] {
            try {
              slot = copy_planned(owner, chunk, chunk_plans, patcher);
            } catch (...) {
              slot.reset();  // read below as a thread that did not finish
            }
          });
        } catch (const std::system_error&) {
          all_started = false;  // the started ones are joined before this is reported
          break;
        }
        start += sizes[i];
      }
    }
    if (!all_started) return fail("a staging thread could not be started");
    for (auto& result : results) {
      if (!result) return fail("a staging thread panicked");
      if (!*result) return fail(std::move(result->error()));
      summary.changed += **result;
    }
    done += batch;
    print_progress(STEP, done, list.size(), fmt::format("{} of {} files", done, list.size()));
  }

  auto removed = remove_stale(owner, state.stale, destinations);
  if (!removed) return fail(std::move(removed.error()));
  summary.removed = *removed;
  return summary;
}

Status stage_build_tree(const StageSources& sources, const fs::path& stage_dir) {
  start_step(STEP);
  auto list = staging_list(sources, stage_dir);
  if (!list) return fail(std::move(list.error()));
  auto summary = stage_files(*list, stage_dir, builtin_source_patcher(), stage_workers(platform::processor_count()));
  if (!summary) return fail(std::move(summary.error()));
  finish_step(STEP, fmt::format("{} files, {} changed, {} removed", summary->total, summary->changed, summary->removed));
  return {};
}

SourcePatcher builtin_source_patcher() {
  return SourcePatcher{[](std::string_view key) { return has_source_patches(key); },
                       [](std::string_view key, std::string_view text) { return apply_source_patches(key, text); }};
}

std::string crlf_to_lf(std::string text) {
  std::size_t out = 0;
  for (std::size_t in = 0; in < text.size(); ++in) {
    if (text[in] == '\r' && in + 1 < text.size() && text[in + 1] == '\n') continue;
    text[out++] = text[in];
  }
  text.resize(out);
  return text;
}

}  // namespace osprey::pipeline
