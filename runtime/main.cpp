// osprey-game: the runner of a game recompiled by osprey. osprey starts it as
//   osprey-game --elf <boot ELF> --cd-image <disc image> --mc-root <folder> --title <text>
// and hands the options to PS2Recomp's runtime.
#include "ps2_runtime.h"
#include "osprey_game_interface.h"
#if defined(PS2X_ENABLE_DEBUG_UI) && !defined(PLATFORM_VITA)
#include "ps2_debug_panel.h"
#endif

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace
{
    // Exit codes: 0 the game ended, 1 the runtime failed, 2 a bad command line.
    constexpr int kExitRuntimeFailure = 1;
    constexpr int kExitUsage = 2;

    namespace ospreyOption = osprey::game_options;

    std::string ospreyUsage()
    {
        std::string usage = "usage: osprey-game ";
        usage.append(ospreyOption::ELF).append(" <boot ELF> [");
        usage.append(ospreyOption::CD_IMAGE).append(" <disc image>] [");
        usage.append(ospreyOption::MC_ROOT).append(" <folder>] [");
        usage.append(ospreyOption::TITLE).append(" <text>]");
        return usage;
    }

    struct OspreyOptions
    {
        std::filesystem::path elf;
        std::filesystem::path cdImage;
        std::filesystem::path mcRoot;
        std::string title = std::string(ospreyOption::DEFAULT_TITLE);
    };

    struct OspreyUsageError
    {
        std::string message;
    };

    // Narrow texts are UTF-8 here: osprey passes the options so, and on
    // Windows the manifest makes UTF-8 the code page that argv arrives in and
    // that the runtime's narrow file names are opened with. MSVC's narrow
    // path conversions follow that code page; libstdc++'s (MinGW's, and
    // POSIX's, where nothing changes) are told the text is UTF-8.
    std::filesystem::path ospreyPathFromUtf8(const std::string &text)
    {
#if defined(_MSC_VER)
        return std::filesystem::path(text);
#else
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
#endif
    }

    std::string ospreyPathToUtf8(const std::filesystem::path &path)
    {
#if defined(_MSC_VER)
        return path.string();
#else
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
#endif
    }

    // Reads the four options, each as "--name value"; a repeated option keeps its last value.
    std::optional<OspreyOptions> ospreyParseOptions(int argc, char *argv[], OspreyUsageError &error)
    {
        OspreyOptions options;
        bool haveElf = false;
        for (int i = 1; i < argc; ++i)
        {
            const std::string_view name = argv[i];
            if (name != ospreyOption::ELF && name != ospreyOption::CD_IMAGE && name != ospreyOption::MC_ROOT && name != ospreyOption::TITLE)
            {
                error.message = "unknown argument '" + std::string(name) + "'";
                return std::nullopt;
            }
            if (i + 1 >= argc)
            {
                error.message = std::string(name) + " needs a value";
                return std::nullopt;
            }
            const std::string value = argv[++i];
            if (value.empty())
            {
                error.message = std::string(name) + " needs a value that is not empty";
                return std::nullopt;
            }
            if (name == ospreyOption::ELF)
            {
                options.elf = ospreyPathFromUtf8(value);
                haveElf = true;
            }
            else if (name == ospreyOption::CD_IMAGE)
            {
                options.cdImage = ospreyPathFromUtf8(value);
            }
            else if (name == ospreyOption::MC_ROOT)
            {
                options.mcRoot = ospreyPathFromUtf8(value);
            }
            else
            {
                options.title = value;
            }
        }
        if (!haveElf)
        {
            error.message = std::string(ospreyOption::ELF) + " is required";
            return std::nullopt;
        }
        std::error_code ec;
        if (!std::filesystem::is_regular_file(options.elf, ec))
        {
            error.message = "the boot ELF " + ospreyPathToUtf8(options.elf) + " is not a file";
            return std::nullopt;
        }
        if (!options.cdImage.empty() && !std::filesystem::is_regular_file(options.cdImage, ec))
        {
            error.message = "the disc image " + ospreyPathToUtf8(options.cdImage) + " is not a file";
            return std::nullopt;
        }
        if (!options.mcRoot.empty() && std::filesystem::exists(options.mcRoot, ec) &&
            !std::filesystem::is_directory(options.mcRoot, ec))
        {
            error.message = "the memory card root " + ospreyPathToUtf8(options.mcRoot) + " is not a folder";
            return std::nullopt;
        }
        return options;
    }

    // The extracted disc is the boot ELF's folder: the runtime serves disc
    // and host files from there, and the memory cards from the given root.
    PS2Runtime::IoPaths ospreyIoPaths(const OspreyOptions &options)
    {
        PS2Runtime::IoPaths paths = PS2Runtime::getIoPaths();
        paths.elfPath = options.elf;
        paths.elfDirectory = options.elf.parent_path();
        paths.hostRoot = paths.elfDirectory;
        paths.cdRoot = paths.elfDirectory;
        if (!options.mcRoot.empty())
        {
            paths.mcRoot = options.mcRoot;
        }
        paths.cdImage = options.cdImage;
        return paths;
    }

    int ospreyRun(const OspreyOptions &options)
    {
        PS2Runtime runtime;
#if defined(PS2X_ENABLE_DEBUG_UI) && !defined(PLATFORM_VITA)
        PS2DebugPanel debugPanel;
        runtime.setDebugUiCallbacks(
            [](PS2Runtime &, void *userData)
            { static_cast<PS2DebugPanel *>(userData)->initialize(); },
            [](PS2Runtime &rt, void *userData)
            { static_cast<PS2DebugPanel *>(userData)->draw(rt); },
            [](PS2Runtime &, void *userData)
            { static_cast<PS2DebugPanel *>(userData)->shutdown(); },
            &debugPanel);
#endif
        PS2Runtime::setIoPaths(ospreyIoPaths(options));
        if (!runtime.initialize(options.title.c_str()))
        {
            std::cerr << "[osprey] the runtime could not be initialised" << std::endl;
            return kExitRuntimeFailure;
        }
        const std::string elf = ospreyPathToUtf8(options.elf);
        if (!runtime.loadELF(elf))
        {
            std::cerr << "[osprey] the boot ELF could not be loaded: " << elf << std::endl;
            return kExitRuntimeFailure;
        }
        // Loading derives every folder from the ELF's; put back the given ones.
        PS2Runtime::setIoPaths(ospreyIoPaths(options));
        runtime.run();
        return 0;
    }
}

int main(int argc, char *argv[])
{
    OspreyUsageError usage;
    std::optional<OspreyOptions> options;
    try
    {
        options = ospreyParseOptions(argc, argv, usage);
    }
    catch (const std::exception &e)
    {
        // A path whose text is not UTF-8 cannot be converted.
        usage.message = std::string("the options cannot be read: ") + e.what();
    }
    if (!options)
    {
        std::cerr << "[osprey] " << usage.message << "\n" << ospreyUsage() << std::endl;
        return kExitUsage;
    }

    int code = kExitRuntimeFailure;
    try
    {
        code = ospreyRun(*options);
    }
    catch (const std::exception &e)
    {
        std::cerr << "[osprey] fatal exception: " << e.what() << std::endl;
    }
    catch (...)
    {
        std::cerr << "[osprey] fatal exception of unknown type" << std::endl;
    }
    std::cout.flush();
    std::cerr.flush();
    // The runtime's threads and the window library do not shut down in a
    // defined order: end the process without running static destructors.
    std::_Exit(code);
}
