#include "osprey/pipeline/extract.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "buffered_writer.hpp"
#include "disc_path.hpp"
#include "osprey/core/log.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/pipeline/log_targets.hpp"
#include "osprey/pipeline/progress.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/file.hpp"
#include "osprey/platform/owned_folder.hpp"

namespace osprey::pipeline {

namespace {

constexpr std::uint64_t MIB = std::uint64_t{1} << 20;

std::string utf8(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

Error with_path(const platform::OsError& error, std::string_view verb, const std::filesystem::path& path) {
  return error.to_error().context(fmt::format("{} {}", verb, utf8(path)));
}

std::uint32_t first_block(const iso::DirEntry& entry) {
  return entry.extents.empty() ? 0 : entry.extents.front().lba;
}

platform::OsResult<std::uint64_t> image_file_size(const std::filesystem::path& path) {
  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return file->size();
}

/// Makes the folder and those on its way real folders (a link there is replaced).
Status create_folder(const platform::OwnedFolder& owner, const std::filesystem::path& folder,
                     platform::FolderCursor* cursor = nullptr) {
  if (auto made = owner.make_folders(folder, cursor); !made) return fail(made.error().to_error());
  return {};
}

/// A disc file with the folder path it is written to.
struct Planned {
  const DiscFile* file;
  std::filesystem::path target;
};

/// The refusal of a disc whose two paths Windows could not keep apart.
Error clash_error(const NameClash& clash) {
  switch (clash.kind) {
    case NameClash::Kind::Versions:
      return Error::format("the disc holds {} twice (under two version numbers, which Windows does not keep)",
                           clash.first);
    case NameClash::Kind::LetterCase:
      return Error::format(
          "the disc holds both {} and {}, which are one name on Windows, where letter case does not count",
          clash.first, clash.second);
    case NameClash::Kind::FileAndFolder:
      return Error::format(
          "the disc holds both {} and {}, a file and a folder of one name, which cannot stand side by side",
          clash.first, clash.second);
    case NameClash::Kind::PartFile:
      return Error::format("the disc holds both {} and {}, the name under which osprey copies the first", clash.first,
                           clash.second);
  }
  return Error("the disc holds names that Windows cannot keep apart");
}

/// Every file's target below `disc_dir`; or the first unsafe path, the first
/// name of extraction's own files, or the first two paths that Windows would
/// take for one or whose copies would take each other's place.
Result<std::vector<Planned>> plan_targets(const std::vector<DiscFile>& files, const std::filesystem::path& disc_dir) {
  std::vector<std::vector<std::string_view>> paths;
  paths.reserve(files.size());
  for (const DiscFile& file : files) {
    auto components = safe_disc_path(file.path);
    if (!components) return fail("the disc holds an unsafe path: {}", printable_disc_path(file.path));
    if (is_extraction_name(*components)) {
      return fail(Error::format("the disc holds an unsafe path: {}", printable_disc_path(file.path))
                      .caused_by("osprey keeps its own files under that name in the disc folder"));
    }
    paths.push_back(std::move(*components));
  }
  // The extracted disc is read on Windows, whose names ignore letter case:
  // two such names would leave one file in place of two, and a file copied
  // through the name of another would overwrite it.
  if (auto clash = find_name_clash(paths)) return fail(clash_error(*clash));
  std::vector<Planned> planned;
  planned.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::filesystem::path target = disc_dir;
    for (std::string_view component : paths[i]) target /= platform::path_from_utf8(component);
    planned.push_back({&files[i], std::move(target)});
  }
  return planned;
}

/// Whether the extracted file at `target` is complete: a regular file (a
/// link, or a file behind one, does not count) of the disc file's size.
bool is_extracted(const platform::OwnedFolder& owner, const Planned& item, platform::FolderCursor& cursor) {
  auto existing = owner.status(item.target, &cursor);
  return existing && *existing && (*existing)->type == platform::EntryType::File &&
         (*existing)->size == item.file->entry.total_size();
}

/// Copies one file into its ".part" file and renames that into place.
Status copy_file_into_place(const platform::OwnedFolder& owner, platform::FolderCursor& cursor, iso::IsoImage& image,
                            const DiscFile& file, const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part += platform::path_from_utf8(PART_SUFFIX);
  // A link that stands there already is replaced, never followed.
  auto out = owner.create_file(part, &cursor);
  if (!out) return fail(with_path(out.error(), "creating", part));
  BufferedWriter writer(*out);
  auto copied = iso::copy_extents(image, file.entry, [&writer](std::span<const std::uint8_t> bytes) {
    return writer.write(bytes);
  });
  if (!copied) return fail(copied.error().to_error().context(fmt::format("extracting {}", file.path)));
  if (auto flushed = writer.flush(); !flushed) return fail(flushed.error().to_error());
  out->close();
  // The rename replaces a link at the target, never what it points to.
  if (auto renamed = owner.rename_file(part, target, &cursor); !renamed) {
    return fail(with_path(renamed.error(), "writing", target));
  }
  return {};
}

}  // namespace

iso::IsoResult<void> collect_files(iso::IsoImage& image, const iso::DirEntry& dir, std::string_view prefix,
                                   unsigned depth, std::set<std::uint32_t>& visited, std::vector<DiscFile>& files) {
  const std::uint32_t block = first_block(dir);
  if (depth > MAX_DISC_DEPTH || !visited.insert(block).second) {
    return std::unexpected(iso::IsoError{iso::IsoError::Corrupt{block, "directory loop"}});
  }
  auto entries = iso::read_dir(image, dir);
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (iso::DirEntry& entry : *entries) {
    std::string path = prefix.empty() ? entry.name : fmt::format("{}/{}", prefix, entry.name);
    if (entry.is_dir) {
      if (auto walked = collect_files(image, entry, path, depth + 1, visited, files); !walked) return walked;
    } else {
      files.push_back({std::move(path), std::move(entry)});
    }
  }
  return {};
}

std::string lbn_list(const std::vector<DiscFile>& files) {
  std::string text;
  for (const DiscFile& file : files) {
    if (file.entry.extents.empty()) continue;
    text += fmt::format("{}\t{}\n", file.entry.extents.front().lba, file.path);
  }
  return text;
}

Status extract_disc(iso::Disc& disc, const std::filesystem::path& image_path, const std::filesystem::path& disc_dir) {
  start_step(EXTRACT_STEP);

  auto image_size = image_file_size(image_path);
  if (!image_size) return fail(with_path(image_size.error(), "reading", image_path));
  const std::string stamp = fmt::format("disc {} bytes, boot ELF {}\n", *image_size, disc.elf_sha1);

  std::vector<DiscFile> files;
  std::set<std::uint32_t> visited;
  if (auto walked = collect_files(disc.disc_image, disc.disc_image.root(), "", 0, visited, files); !walked) {
    return fail(walked.error().to_error());
  }
  // Every path is checked before anything is written, so an unsafe disc
  // leaves no trace.
  auto planned = plan_targets(files, disc_dir);
  if (!planned) return fail(std::move(planned.error()));

  const platform::OwnedFolder owner = step_owner(disc_dir, EXTRACT_STEP);
  if (auto created = create_folder(owner, disc_dir); !created) return created;

  // Kept in step with the image on every run, even when nothing is copied.
  const std::filesystem::path lbn_path = disc_dir / platform::path_from_utf8(LBN_FILE);
  const std::string lbn = lbn_list(files);
  // A longer list cannot be the same: it is not read.
  if (const auto existing = read_file_bytes(owner, lbn_path, lbn.size()); !existing || *existing != lbn) {
    auto written = write_file_bytes(owner, lbn_path, lbn);
    if (!written) return fail(with_path(written.error(), "writing", lbn_path));
  }

  // A matching stamp alone does not do: a file deleted or cut short by hand
  // since would otherwise stay missing, and every later step fail on it.
  // The files of a folder stand together in the list: each folder's way is taken once.
  platform::FolderCursor cursor;
  if (stamp_matches(owner, disc_dir, stamp)) {
    const auto missing = std::ranges::find_if(
        *planned, [&](const Planned& item) { return !is_extracted(owner, item, cursor); });
    if (missing == planned->end()) {
      skip_step(EXTRACT_STEP, "the disc is already extracted");
      return {};
    }
    log::warn(EXTRACT_TARGET, "extract: {} is missing or incomplete; extracting again",
              platform::path_to_utf8(missing->target));
  }
  if (auto cleared = clear_stamp(owner, disc_dir); !cleared) return fail(cleared.error().to_error());

  std::uint64_t total = 0;
  for (const DiscFile& file : files) total += file.entry.total_size();
  std::uint64_t done = 0;
  std::uint64_t last_reported = 0;

  for (const Planned& item : *planned) {
    const DiscFile& file = *item.file;
    const std::filesystem::path parent = item.target.parent_path();
    if (auto created = create_folder(owner, parent, &cursor); !created) {
      return fail(std::move(created.error()).context(fmt::format("creating {}", utf8(parent))));
    }
    const std::uint64_t size = file.entry.total_size();
    // Only a regular file counts as done; a link is replaced, not followed.
    if (is_extracted(owner, item, cursor)) {
      done += size;
      continue;
    }
    if (auto copied = copy_file_into_place(owner, cursor, disc.disc_image, file, item.target); !copied) return copied;

    done += size;
    if (done == total || done - last_reported >= EXTRACT_PROGRESS_BYTES) {
      print_progress(EXTRACT_STEP, done / MIB, total / MIB, fmt::format("{} of {} MB", done / MIB, total / MIB));
      last_reported = done;
    }
  }

  if (auto stamped = write_stamp(owner, disc_dir, stamp); !stamped) return stamped;
  finish_step(EXTRACT_STEP, fmt::format("{} files, {} MB", files.size(), total / MIB));
  return {};
}

}  // namespace osprey::pipeline
