#pragma once

// A stand-in for PS2Recomp's runtime with the entry points that the runtime
// host's main.cpp calls, so that the host can be built and run in tests.
// Every call prints one line on standard output. OSPREY_STAND_IN_FAIL set to
// "initialize" or "load" makes that call fail. Like the real runtime,
// loading an ELF derives every folder from the ELF's own.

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
        std::cout << "setIoPaths elf=" << value.elfPath.generic_string() << " cd=" << value.cdRoot.generic_string()
                  << " mc=" << value.mcRoot.generic_string() << " image=" << value.cdImage.generic_string()
                  << std::endl;
    }

    bool initialize(const char *title)
    {
        std::cout << "initialize " << title << std::endl;
        return !failing("initialize");
    }
    bool loadELF(const std::string &elfPath)
    {
        std::cout << "loadELF " << std::filesystem::path(elfPath).generic_string() << std::endl;
        IoPaths derived = paths();
        derived.elfPath = elfPath;
        derived.elfDirectory = derived.cdRoot = derived.hostRoot = derived.elfPath.parent_path();
        derived.mcRoot = derived.elfDirectory / "mc0";
        paths() = derived;
        return !failing("load");
    }
    void run()
    {
        const IoPaths &now = paths();
        std::cout << "run mc=" << now.mcRoot.generic_string() << " image=" << now.cdImage.generic_string() << std::endl;
    }

private:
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
