#pragma once

// A stand-in for PS2Recomp's runtime with the entry points that the runtime
// host's main.cpp calls, so that the host can be built and run in tests.
// Every call prints one line on standard output, paths in UTF-8 (the host
// hands loadELF a UTF-8 text). OSPREY_STAND_IN_FAIL set to "initialize" or
// "load" makes that call fail. Like the real runtime, loading an ELF derives
// every folder from the ELF's own.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

class PS2Runtime
{
public:
    struct IoPaths
    {
        std::filesystem::path elfPath;
        std::filesystem::path elfDirectory;
        std::filesystem::path hostRoot;
        std::filesystem::path cdRoot;
        std::filesystem::path mcRoot;
        std::filesystem::path cdImage;
    };

    static const IoPaths &getIoPaths() { return paths(); }
    static void setIoPaths(const IoPaths &value)
    {
        paths() = value;
        std::cout << "setIoPaths elf=" << text(value.elfPath) << " cd=" << text(value.cdRoot)
                  << " mc=" << text(value.mcRoot) << " image=" << text(value.cdImage) << std::endl;
    }

    bool initialize(const char *title)
    {
        std::cout << "initialize " << title << std::endl;
        return !failing("initialize");
    }
    bool loadELF(const std::string &elfPath)
    {
        const std::filesystem::path elf(std::u8string(elfPath.begin(), elfPath.end()));
        std::cout << "loadELF " << text(elf) << std::endl;
        IoPaths derived = paths();
        derived.elfPath = elf;
        derived.elfDirectory = derived.cdRoot = derived.hostRoot = derived.elfPath.parent_path();
        derived.mcRoot = derived.elfDirectory / "mc0";
        paths() = derived;
        return !failing("load");
    }
    void run()
    {
        const IoPaths &now = paths();
        std::cout << "run mc=" << text(now.mcRoot) << " image=" << text(now.cdImage) << std::endl;
    }

private:
    // Paths are printed in UTF-8 with forward slashes on every system.
    static std::string text(const std::filesystem::path &path)
    {
        const std::u8string utf8 = path.generic_u8string();
        return std::string(utf8.begin(), utf8.end());
    }
    static IoPaths &paths()
    {
        static IoPaths value;
        return value;
    }
    static bool failing(const char *call)
    {
        const char *fail = std::getenv("OSPREY_STAND_IN_FAIL");
        return fail && std::strcmp(fail, call) == 0;
    }
};
