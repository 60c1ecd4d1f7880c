/*
 * Rewrites a source text by exact search and replace, driven by a table of patches keyed by file
 * path. A caller can ask has_source_patches whether a path is affected and then pass its text to
 * apply_source_patches, which uses count_occurrences to insist on one match per patch and
 * anchor_first_line to name the patch that failed. Patches run in table order on the result of
 * those before, so one may search for text that an earlier one inserted.
 */
#include "osprey/pipeline/source_patch.hpp"

#include <algorithm>

namespace osprey::pipeline {

// Counts matches that do not overlap, since each search resumes behind the previous match: "aa" is
// found twice in "aaaa", and once in "aaa".
std::size_t count_occurrences(std::string_view haystack, std::string_view needle) {
  // An empty needle is found at any position and has length 0, so without this return the loop
  // below would find it at the same place forever.
  if (needle.empty()) return 0;
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// Shortens a multi-line search text to one line for the error message. The result is a view into
// the argument and lives only as long as that text; a text that starts with a line feed gives an
// empty view.
std::string_view anchor_first_line(std::string_view find) {
  const std::size_t lf = find.find('\n');
  if (lf == std::string_view::npos) return find;
  std::string_view line = find.substr(0, lf);
  // With CRLF line ends the carriage return is still attached after the cut at the line feed, and
  // it would garble a printed message.
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Compares path and key exactly, as apply_source_patches does, so letter case and separators must
// agree. When this is false, the overload that uses the built-in table returns its text unchanged.
bool has_source_patches(std::string_view key) {
  return std::ranges::any_of(SOURCE_PATCHES, [key](const SourcePatch& p) { return p.path == key; });
}

// Works on its own copy, so a failure part-way gives the caller an error and no half-patched text.
// The first patch that does not match exactly once ends the run, and later ones are not tried. A
// key that no patch names gives back the input as it was.
Result<std::string> apply_source_patches(std::span<const SourcePatch> table, std::string_view key,
                                         std::string_view text) {
  std::string current(text);
  for (const SourcePatch& patch : table) {
    if (patch.path != key) continue;
    // The count is taken on the text as changed so far, not on the input. An earlier patch can
    // therefore supply this anchor, remove it, or make it ambiguous by inserting a second copy.
    const std::size_t count = count_occurrences(current, patch.find);
    // Zero matches means the anchor is gone; two or more means the right place is unknown. Passing
    // this check also guarantees that the find below succeeds, so replace never receives npos.
    if (count != 1) {
      return fail("osprey's patch for {} matches {} times (expected once); PS2Recomp changed: {}", patch.path,
                  count, anchor_first_line(patch.find));
    }
    current.replace(current.find(patch.find), patch.find.size(), patch.replace);
  }
  return current;
}

// Binds the general overload to SOURCE_PATCHES; the general one remains usable with any other
// table.
Result<std::string> apply_source_patches(std::string_view key, std::string_view text) {
  return apply_source_patches(SOURCE_PATCHES, key, text);
}

}  // namespace osprey::pipeline
