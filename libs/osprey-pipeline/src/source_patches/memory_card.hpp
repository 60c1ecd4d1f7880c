/*
 * Text replacements that change how the guest sees its memory card. A GetDir call runs through
 * three steps: MCSERV stores the entry table's address in a global and makes the host call, the
 * host call copies that global into register 9, and the folder listing sorts its entries by
 * creation time. The store must come before the call, since the global carries the address from
 * one file to the other. The GetInfo change relies on per-port flags that another entry declares,
 * and the sort relies on a helper and a Windows declaration from two more.
 */
#pragma once

// Memory card: MCSERV reports the versions the game's library needs, GetDir
// is answered from the host folder in creation order, and each formatted
// card is reported once as a changed card.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

// Entries that depend on each other must stay together: 70 and 72 use the global from 71, 103 the
// flags from 104, and 107 the helper from 106, which needs 105 on Windows. The creation time joins
// two 32-bit halves, so high 1 and low 5 give 4294967301. A time of 0, as off Windows, sorts
// first, and equal times fall back to the lower-cased name. A formatted card in port 0 gives the
// changed-card result once and success at the next GetInfo; an unformatted one leaves its flag
// false, so the report is still due after formatting.
inline constexpr std::array<NumberedPatch, 12> MEMORY_CARD{{
    // Trace of memory-card RPC results.
    {64, {PS2_IOP_HOST_CPP, R"osp(    return ps2_stubs::getMemoryCardDebugSnapshot().lastResult;
}
)osp",
          R"osp(    const auto ospreyResult = ps2_stubs::getMemoryCardDebugSnapshot().lastResult;
    static const bool ospreyTraceMc = std::getenv("OSPREY_TRACE_MC") != nullptr;
    if (ospreyTraceMc)
    {
        std::printf("[osprey mc] op=%d args=0x%x 0x%x 0x%x 0x%x 0x%x result=%d v0=%d\n",
                    static_cast<int>(request.operation), request.arguments[0], request.arguments[1],
                    request.arguments[2], request.arguments[3], request.arguments[4], static_cast<int>(ospreyResult),
                    static_cast<int32_t>(getRegU32(&context, 2)));
    }
    return ospreyResult;
}
)osp"}},
    // Includes for the trace.
    {65, {PS2_IOP_HOST_CPP, R"osp(#include <algorithm>
)osp",
          R"osp(#include <algorithm>
#include <cstdio>
#include <cstdlib>
)osp"}},
    // MCSERV version 0x0205 becomes 0x020A.
    {68, {MCSERV_CPP, R"osp(        constexpr uint32_t kMcservVersion = 0x0205u;
)osp",
          R"osp(        constexpr uint32_t kMcservVersion = 0x020Au; // osprey: the supported game's memory card library needs 0x20A
)osp"}},
    // MCMAN version 0x0206 becomes 0x020E.
    {69, {MCSERV_CPP, R"osp(        constexpr uint32_t kMcmanVersion = 0x0206u;
)osp",
          R"osp(        constexpr uint32_t kMcmanVersion = 0x020Eu; // osprey: the version that goes with MCSERV 0x20A
)osp"}},
    // MCSERV GetDir is answered from the host folder.
    {70, {MCSERV_CPP, R"osp(                case Operation::GetDir:
                    // MCSERV normally DMA-writes entries. The existing HLE returns
                    // zero entries instead of fabricating directory contents.
                    return kSucceeded;
)osp",
          R"osp(                case Operation::GetDir:
                    // osprey: the host memory card service writes the folder's entries into
                    // the game's table, as MCSERV's DMA would.
                    g_ospreyMcGetDirTable = parameter.pointer;
                    return call(MemoryCardOperation::GetDir, port, slot, nameAddress,
                                static_cast<uint32_t>(parameter.flags), static_cast<uint32_t>(parameter.maxEntries));
)osp"}},
    // The EE address of the entry table of the GetDir call in progress.
    {71, {MCSERV_CPP, R"osp(#include <string_view>

namespace ps2x::iop::detail
)osp",
          R"osp(#include <string_view>

// osprey: the EE address of the entry table of the GetDir call in progress;
// the runtime passes it to its memory card service in $t1.
uint32_t g_ospreyMcGetDirTable = 0u;

namespace ps2x::iop::detail
)osp"}},
    // Passes the GetDir table to the host call in register 9.
    {72, {PS2_IOP_HOST_CPP, R"osp(    setRegU32(&context, 8, request.arguments[4]);
)osp",
          R"osp(    setRegU32(&context, 8, request.arguments[4]);
    if (request.operation == ps2x::iop::MemoryCardOperation::GetDir)
    {
        extern uint32_t g_ospreyMcGetDirTable; // osprey: set by MCSERV's GetDir
        setRegU32(&context, 9, g_ospreyMcGetDirTable);
    }
)osp"}},
    // GetInfo reports a changed card at the first look at each formatted card.
    {103, {MEMORY_CARD_CPP, R"osp(                result = state.formatted ? kMcResultSucceed : kMcResultNoFormat;
)osp",
           R"osp(                result = state.formatted ? kMcResultSucceed : kMcResultNoFormat;
                // osprey: the first look at each formatted card reports a changed card
                if (state.formatted && !g_ospreyMcReported[static_cast<size_t>(port)])
                {
                    g_ospreyMcReported[static_cast<size_t>(port)] = true;
                    result = kMcResultChangedCard;
                }
)osp"}},
    // Whether GetInfo has reported each port's card.
    {104, {MEMORY_CARD_CPP, R"osp(        std::array<McPortState, 2> g_mcPorts{};
)osp",
           R"osp(        std::array<McPortState, 2> g_mcPorts{};
        std::array<bool, 2> g_ospreyMcReported{}; // osprey: GetInfo has reported the port's card
)osp"}},
    // Declares GetFileAttributesExW on Windows.
    {105, {MEMORY_CARD_CPP, R"osp(#include "Common.h"
#include "MemoryCard.h"
)osp",
           R"osp(#include "Common.h"
#include "MemoryCard.h"

#if defined(_WIN32)
// osprey: what GetFileAttributesExW fills at level 0 (standard information);
// the kernel function is declared here so that the Windows headers stay out.
struct OspreyFileAttributeData
{
    uint32_t attributes;
    uint32_t creationLow;
    uint32_t creationHigh;
    uint32_t lastAccessLow;
    uint32_t lastAccessHigh;
    uint32_t lastWriteLow;
    uint32_t lastWriteHigh;
    uint32_t sizeHigh;
    uint32_t sizeLow;
};
extern "C" __declspec(dllimport) int __stdcall GetFileAttributesExW(const wchar_t *path, int level, void *information);
#endif
)osp"}},
    // ospreyCreationTime: a file's creation time on Windows.
    {106, {MEMORY_CARD_CPP, R"osp(        std::time_t fileTimeToTimeTMc(std::filesystem::file_time_type value)
)osp",
           R"osp(        // osprey: a file's creation time in 100 ns units; 0 when it cannot be read and off Windows
        uint64_t ospreyCreationTime(const std::filesystem::path &path)
        {
#if defined(_WIN32)
            OspreyFileAttributeData ospreyData{};
            if (GetFileAttributesExW(path.c_str(), 0, &ospreyData) != 0)
            {
                return (static_cast<uint64_t>(ospreyData.creationHigh) << 32) | ospreyData.creationLow;
            }
#else
            (void)path;
#endif
            return 0u;
        }

        std::time_t fileTimeToTimeTMc(std::filesystem::file_time_type value)
)osp"}},
    // Memory-card folder listing in file-creation order.
    {107, {MEMORY_CARD_CPP, R"osp(                        std::sort(dirEntries.begin(), dirEntries.end(),
                                  [](const std::filesystem::directory_entry &lhs,
                                     const std::filesystem::directory_entry &rhs)
                                  {
                                      return toLowerAscii(lhs.path().filename().string()) <
                                             toLowerAscii(rhs.path().filename().string());
                                  });
)osp",
           R"osp(                        // osprey: a real card lists a folder in the order its files were created.
                        // The supported game skips the first five entries of its save folder (".",
                        // "..", the main file, icon.sys, PS2VIEW.ICO) and looks for its saves after
                        // them, so an order by name hid its save file.
                        {
                            std::vector<std::pair<uint64_t, std::filesystem::directory_entry>> ospreyTimed;
                            ospreyTimed.reserve(dirEntries.size());
                            for (const auto &ospreyEntry : dirEntries)
                            {
                                ospreyTimed.emplace_back(ospreyCreationTime(ospreyEntry.path()), ospreyEntry);
                            }
                            std::stable_sort(ospreyTimed.begin(), ospreyTimed.end(),
                                             [](const auto &lhs, const auto &rhs)
                                             {
                                                 if (lhs.first != rhs.first)
                                                 {
                                                     return lhs.first < rhs.first;
                                                 }
                                                 return toLowerAscii(lhs.second.path().filename().string()) <
                                                        toLowerAscii(rhs.second.path().filename().string());
                                             });
                            for (size_t i = 0; i < ospreyTimed.size(); ++i)
                            {
                                dirEntries[i] = ospreyTimed[i].second;
                            }
                        }
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
