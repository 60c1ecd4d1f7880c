#pragma once

#include <array>
#include <string_view>

// The disc report that `osprey inspect --json` prints and the launcher reads
// back: one JSON object with these keys, in this order. The console program
// writes it and the launcher parses it; both take the keys from here.
namespace osprey::disc_report {

inline constexpr std::string_view VOLUME_ID = "volume_id";
inline constexpr std::string_view SYSTEM_ID = "system_id";
/// The volume size in 2048-byte sectors.
inline constexpr std::string_view SECTORS = "sectors";
inline constexpr std::string_view BOOT2 = "boot2";
/// SYSTEM.CNF's VER value, or null when it has none.
inline constexpr std::string_view VERSION = "version";
/// SYSTEM.CNF's VMODE value, or null when it has none.
inline constexpr std::string_view VIDEO_MODE = "video_mode";
inline constexpr std::string_view ELF_PATH = "elf_path";
inline constexpr std::string_view ELF_SIZE = "elf_size";
/// 40 lower-case hexadecimal digits.
inline constexpr std::string_view ELF_SHA1 = "elf_sha1";
inline constexpr std::string_view ENTRY = "entry";
/// An array of objects with the keys of `segment`, in address order.
inline constexpr std::string_view SEGMENTS = "segments";
/// An array of objects with the keys of `section`, in address order.
inline constexpr std::string_view SECTIONS = "sections";
/// An object with the keys of `game`, or null when the disc is not a supported game.
inline constexpr std::string_view GAME = "game";
/// An array of strings, empty when there are none.
inline constexpr std::string_view PROBLEMS = "problems";

inline constexpr std::array<std::string_view, 14> KEYS = {VOLUME_ID, SYSTEM_ID, SECTORS,  BOOT2,    VERSION,
                                                          VIDEO_MODE, ELF_PATH, ELF_SIZE, ELF_SHA1, ENTRY,
                                                          SEGMENTS,  SECTIONS, GAME,     PROBLEMS};

namespace segment {
inline constexpr std::string_view VADDR = "vaddr";
inline constexpr std::string_view MEMSZ = "memsz";
inline constexpr std::string_view FILESZ = "filesz";
inline constexpr std::string_view EXECUTABLE = "executable";
}  // namespace segment

namespace section {
inline constexpr std::string_view NAME = "name";
inline constexpr std::string_view ADDR = "addr";
inline constexpr std::string_view SIZE = "size";
inline constexpr std::string_view EXECUTABLE = "executable";
}  // namespace section

namespace game {
inline constexpr std::string_view TITLE = "title";
inline constexpr std::string_view REGION = "region";
inline constexpr std::string_view SERIAL = "serial";
}  // namespace game

}  // namespace osprey::disc_report
