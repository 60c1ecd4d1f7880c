#pragma once

// The two printed forms of the disc report that `inspect` prints.

#include <filesystem>
#include <string>

#include "osprey/iso/disc.hpp"

namespace osprey::cli {

/// The aligned text lines for a person, the image path first.
std::string disc_report_text(const std::filesystem::path& iso, const iso::Disc& disc);
/// The JSON document for the launcher, two-space indented, with a final newline.
std::string disc_report_json(const iso::Disc& disc);

}  // namespace osprey::cli
