// The stage step: mirrors the PS2Recomp runtime trees, the generated code and
// the host's main.cpp into the stage folder, patching the files the patch
// table names and writing only what changed.

#include "osprey/pipeline/staging.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "osprey/core/utf8.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/pipeline/progress.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/pipeline/source_patch.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/system.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view STEP = STEP_STAGE;
constexpr unsigned FALLBACK_WORKERS = 4;

/// Appends every regular file below root/tree (links not followed).
Status add_tree(const fs::path& root, std::string_view tree, const fs::path& stage_dir, std::vector<StageFile>& list) {
  const fs::path base = root / tree;
  std::error_code ec;
  fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    const auto type = it->symlink_status(ec).type();
    if (ec) break;
    if (type != fs::file_type::regular) continue;
    list.push_back({it->path(), stage_dir / tree / it->path().lexically_relative(base)});
  }
  if (ec) return fail(platform::os_error_of(ec).to_error());
  return {};
}

Status add_generated(const fs::path& generated_dir, const fs::path& stage_dir, std::vector<StageFile>& list) {
  std::error_code ec;
  fs::directory_iterator it(generated_dir, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    const std::string text = platform::path_to_utf8(name);
    // The name becomes part of a path that is written: it must stay one file.
    if (!is_plain_file_name(text)) {
      return fail("the recompiler's output {} holds an entry named {} that would leave the folder; delete it and run "
                  "prepare again",
                  platform::path_to_utf8(generated_dir), text);
    }
    const bool header = text == "ps2_recompiled_stubs.h" || text == "ps2_recompiled_functions.h";
    const fs::path dst = header ? stage_dir / "ps2xRuntime" / "include" / name
                                : stage_dir / "ps2xRuntime" / "src" / "runner" / name;
    list.push_back({it->path(), dst});
  }
  if (ec) return fail(platform::os_error_of(ec).to_error());
  return {};
}

platform::OsResult<void> create_parents(const fs::path& dst) {
  std::error_code ec;
  fs::create_directories(dst.parent_path(), ec);
  if (ec) return std::unexpected(platform::os_error_of(ec));
  return {};
}

/// Stages one patched file; true when it was written.
Result<bool> stage_patched(const StageFile& file, std::string_view key, const SourcePatcher& patcher) {
  auto text = read_file_bytes(file.src);
  if (!text) return fail(text.error().to_error());
  if (!is_valid_utf8(*text)) return fail("{} is not valid UTF-8 text", platform::path_to_utf8(file.src));
  auto patched = patcher.apply(key, crlf_to_lf(std::move(*text)));
  if (!patched) return fail(std::move(patched.error()));
  if (auto staged = read_file_bytes(file.dst); staged && *staged == *patched) return false;
  if (auto made = create_parents(file.dst); !made) return fail(made.error().to_error());
  if (auto written = write_file_bytes(file.dst, *patched); !written) return fail(written.error().to_error());
  return true;
}

std::optional<std::uint64_t> file_size_of(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

/// Stages one copied file byte for byte; true when it was copied.
Result<bool> stage_copied(const StageFile& file) {
  std::error_code ec;
  const auto src_size = fs::file_size(file.src, ec);
  if (ec) return fail(platform::os_error_of(ec).to_error().context(fmt::format("reading {}", platform::path_to_utf8(file.src))));
  if (file_size_of(file.dst) == src_size) {
    auto staged = read_file_bytes(file.dst);
    if (!staged) return fail(staged.error().to_error());
    auto source = read_file_bytes(file.src);
    if (!source) return fail(source.error().to_error());
    if (*staged == *source) return false;
  }
  if (auto made = create_parents(file.dst); !made) return fail(made.error().to_error());
  if (auto copied = platform::copy_file(file.src, file.dst); !copied) {
    return fail(copied.error().to_error().context(
        fmt::format("copying {} to {}", platform::path_to_utf8(file.src), platform::path_to_utf8(file.dst))));
  }
  return true;
}

/// Deletes files of the staged trees that no entry of the list names.
Result<std::uint64_t> remove_stale(const fs::path& stage_dir, const std::set<fs::path>& destinations) {
  std::uint64_t removed = 0;
  for (const std::string_view tree : STAGED_TREES) {
    std::error_code ec;
    fs::recursive_directory_iterator it(stage_dir / tree, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
      if (destinations.contains(it->path())) continue;
      if (auto gone = platform::remove_file(it->path()); !gone) {
        return fail(gone.error().to_error().context(fmt::format("removing {}", platform::path_to_utf8(it->path()))));
      }
      ++removed;
    }
  }
  return removed;
}

}  // namespace

std::optional<std::string> patch_key(const fs::path& dst) {
  std::vector<std::string> parts;
  for (const auto& part : dst) parts.push_back(platform::path_to_utf8(part));
  const auto last = std::find_if(parts.rbegin(), parts.rend(), [](const std::string& part) {
    return std::ranges::find(STAGED_TREES, part) != std::end(STAGED_TREES);
  });
  if (last == parts.rend()) return std::nullopt;
  std::string key;
  for (auto it = std::prev(last.base()); it != parts.end(); ++it) {
    if (!key.empty()) key += '/';
    key += *it;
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

Result<std::uint64_t> copy_stage_files(std::span<const StageFile> files, const SourcePatcher& patcher) {
  std::uint64_t changed = 0;
  for (const StageFile& file : files) {
    const auto key = patch_key(file.dst);
    const bool patched = key && patcher.has_patches && patcher.has_patches(*key);
    auto staged = patched ? stage_patched(file, *key, patcher) : stage_copied(file);
    if (!staged) return fail(std::move(staged.error()));
    if (*staged) ++changed;
  }
  return changed;
}

Result<StageSummary> stage_files(const std::vector<StageFile>& list, const fs::path& stage_dir,
                                 const SourcePatcher& patcher, unsigned workers) {
  StageSummary summary;
  summary.total = list.size();
  const std::set<fs::path> destinations(
      [&] {
        std::set<fs::path> set;
        for (const auto& file : list) set.insert(file.dst);
        return set;
      }());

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
        try {
          threads.emplace_back([chunk, &patcher, &slot = results[i]] {
            try {
              slot = copy_stage_files(chunk, patcher);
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

  auto removed = remove_stale(stage_dir, destinations);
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
