#pragma once

// How the game that osprey builds is started: its command line and the
// environment variables that osprey and the launcher set for it.
//
//   osprey-game --elf <boot ELF> --cd-image <disc image> --mc-root <folder> --title <text>
//
// osprey and the launcher write them; the game reads its options in main.cpp
// and its variables in the patched runtime. The header belongs to the runtime
// host, so that the game's own build includes it without any of osprey's
// libraries; osprey's build includes it from this folder too. It needs
// nothing but the standard library (C++17).

#include <string_view>

namespace osprey::game_options
{
    /// The extracted boot executable; the only option the game requires.
    inline constexpr std::string_view ELF = "--elf";
    /// The disc image that the game reads sectors from.
    inline constexpr std::string_view CD_IMAGE = "--cd-image";
    /// The folder of the game's memory cards.
    inline constexpr std::string_view MC_ROOT = "--mc-root";
    /// The window title.
    inline constexpr std::string_view TITLE = "--title";

    /// The window title without TITLE, and the head of the one that osprey
    /// gives: "{DEFAULT_TITLE} | {the game's title}".
    inline constexpr std::string_view DEFAULT_TITLE = "OSPREY PROJECT";
} // namespace osprey::game_options

namespace osprey::game_env
{
    // The display settings, which the launcher sets from its graphics
    // settings and osprey passes on to the game.
    inline constexpr std::string_view FULLSCREEN = "OSPREY_FULLSCREEN";
    /// A decimal multiple of 640 x 480, 1 to 4.
    inline constexpr std::string_view WINDOW_SCALE = "OSPREY_WINDOW_SCALE";
    /// ASPECT_STRETCH or ASPECT_KEEP.
    inline constexpr std::string_view ASPECT = "OSPREY_ASPECT";
    inline constexpr std::string_view SMOOTH = "OSPREY_SMOOTH";
    inline constexpr std::string_view VSYNC = "OSPREY_VSYNC";
    inline constexpr std::string_view FPS_COUNTER = "OSPREY_FPS_COUNTER";

    /// The values of the flags above.
    inline constexpr std::string_view ON = "1";
    inline constexpr std::string_view OFF = "0";
    /// Only this exact value stretches the picture; any other keeps its aspect.
    inline constexpr std::string_view ASPECT_STRETCH = "stretch";
    inline constexpr std::string_view ASPECT_KEEP = "4:3";

    /// The launcher's frame rate, read by `osprey run` and not by the game:
    /// FRAME_RATE_60 (blanks around it allowed) makes osprey set the frame
    /// limit below; the launcher's other value is FRAME_RATE_30.
    inline constexpr std::string_view FRAME_RATE = "OSPREY_FRAME_RATE";
    inline constexpr std::string_view FRAME_RATE_60 = "60";
    inline constexpr std::string_view FRAME_RATE_30 = "30";

    /// The frame limit that `osprey run` sets: the guest address of the
    /// game's frame-limit byte in lower-case hexadecimal without a prefix,
    /// and the value written into that byte after every frame.
    inline constexpr std::string_view FRAME_LIMIT_ADDR = "OSPREY_FRAME_LIMIT_ADDR";
    inline constexpr std::string_view FRAME_LIMIT = "OSPREY_FRAME_LIMIT";
    /// FRAME_LIMIT's value for 60 frames a second.
    inline constexpr std::string_view FRAME_LIMIT_60 = "1";
} // namespace osprey::game_env
