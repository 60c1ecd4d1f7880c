/*
 * Holds find and replace texts that change how the runtime registers disc files and answers CD
 * calls. When a file is registered, the inserted ospreyRealLbn looks up its path relative to the
 * root in a table cached for that root and returns its first sector, or 0, on which the caller
 * falls back to a made-up sector. On the IOP side, a static byte count links two calls: a
 * successful sceCdRead stores it and sceCdGetReadPos returns it. The count is 0 before the first
 * read, and a failed read leaves it alone.
 */
#pragma once

// The game's disc: each file gets its real first sector from the table that
// extraction writes, three more CD calls are answered, and CD calls, reads
// and file opens can be traced.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

// Entry 11 must precede 20, which searches for the line it adds; 12 and 13 use that variable, and
// 16 calls the function from 15. Reading 16 sectors records 16 * 2048 = 32768 bytes. In the sector
// table, a line "1234", tab, "DATA/A.BIN" maps "data/a.bin" to 1234; lines without a tab or with
// nothing before it are skipped, and a repeated path keeps its last value. Both sides are
// lowercased for ASCII only. A missing table leaves the map empty, so files get made-up sectors,
// and g_nextPseudoLbn advances only for those.
inline constexpr std::array<NumberedPatch, 8> DISC{{
    // The byte count of the last successful sceCdRead, for sceCdGetReadPos.
    {11, {IOP_CDVD_CPP, R"osp(            const uint32_t a2 = cpu.gpr[6];

            switch (ordinal)
)osp",
          R"osp(            const uint32_t a2 = cpu.gpr[6];
            static uint32_t ospreyLastReadBytes = 0u; // osprey

            switch (ordinal)
)osp"}},
    // sceCdRead: trace line before the read; a successful read records its bytes.
    {12, {IOP_CDVD_CPP, R"osp(            case 6: // sceCdRead
                if (readSectors(a0, a1, a2))
                {
)osp",
          R"osp(            case 6: // sceCdRead
            {
                static const bool ospreyTraceCdRead =
                    std::getenv("OSPREY_TRACE_IOP") != nullptr || std::getenv("OSPREY_TRACE_CD") != nullptr;
                if (ospreyTraceCdRead)
                {
                    std::printf("[osprey iop] sceCdRead lsn=0x%x sectors=%u buf=0x%x\n", a0, a1, a2);
                }
            }
                if (readSectors(a0, a1, a2))
                {
                    ospreyLastReadBytes = a1 * 2048u; // osprey: answered by sceCdGetReadPos
)osp"}},
    // sceCdTrayReq, sceCdBreak and sceCdGetReadPos are answered.
    {13, {IOP_CDVD_CPP, R"osp(            case 50: // sceCdSC
)osp",
          R"osp(            case 14: // sceCdTrayReq (osprey: the tray is closed and did not change)
                if (a1 != 0u)
                    memory.write32(a1, 0u);
                cpu.gpr[2] = 1u;
                return true;

            case 39: // sceCdBreak (osprey: nothing is left to stop)
                lastError = kCdvdErrorNone;
                cpu.gpr[2] = 1u;
                return true;

            case 44: // sceCdGetReadPos (osprey: the bytes of the last read)
                cpu.gpr[2] = ospreyLastReadBytes;
                return true;

            case 50: // sceCdSC
)osp"}},
    // <fstream> for the disc sector table.
    {14, {SUPPORT_H, R"osp(#include <algorithm>
#include <cctype>
)osp",
          R"osp(#include <algorithm>
#include <cctype>
#include <fstream>
)osp"}},
    // ospreyRealLbn: the disc sector table read from .osprey-lbn.tsv.
    {15, {SUPPORT_H, R"osp(    bool registerCdFile(const std::string &ps2Path, CdFileEntry &entryOut)
)osp",
          R"osp(    // osprey: a file's real first sector on the disc, from the table that
    // osprey's extraction writes beside the extracted files; 0 when unknown.
    uint32_t ospreyRealLbn(const std::filesystem::path &hostPath, const std::filesystem::path &root)
    {
        static std::unordered_map<std::string, uint32_t> ospreyTable;
        static std::filesystem::path ospreyTableRoot;
        static bool ospreyTableLoaded = false;
        const auto ospreyLower = [](std::string text)
        {
            for (char &c : text)
            {
                if (c >= 'A' && c <= 'Z')
                {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            return text;
        };
        if (!ospreyTableLoaded || ospreyTableRoot != root)
        {
            ospreyTableLoaded = true;
            ospreyTableRoot = root;
            ospreyTable.clear();
            const std::filesystem::path ospreyTablePath = root / ".osprey-lbn.tsv";
            std::ifstream ospreyIn(ospreyTablePath, std::ios::binary);
            std::string ospreyLine;
            while (std::getline(ospreyIn, ospreyLine))
            {
                const size_t ospreyTab = ospreyLine.find('\t');
                if (ospreyTab == std::string::npos || ospreyTab == 0u)
                {
                    continue;
                }
                uint32_t ospreyLbn = 0u;
                for (size_t i = 0; i < ospreyTab && ospreyLine[i] >= '0' && ospreyLine[i] <= '9'; ++i)
                {
                    ospreyLbn = ospreyLbn * 10u + static_cast<uint32_t>(ospreyLine[i] - '0');
                }
                ospreyTable[ospreyLower(ospreyLine.substr(ospreyTab + 1u))] = ospreyLbn;
            }
            std::cout << "[osprey] disc sector table: " << ospreyTable.size() << " files from "
                      << ospreyTablePath.string() << std::endl;
        }
        // Lexically, not canonically: a redirected file system (packaged
        // applications) may resolve the host path outside the root.
        const std::string ospreyRelative =
            hostPath.lexically_normal().lexically_relative(root.lexically_normal()).generic_string();
        const auto ospreyFound = ospreyTable.find(ospreyLower(ospreyRelative));
        if (ospreyFound != ospreyTable.end())
        {
            return ospreyFound->second;
        }
        std::cout << "[osprey] no disc sector for " << ospreyRelative << std::endl;
        return 0u;
    }

    bool registerCdFile(const std::string &ps2Path, CdFileEntry &entryOut)
)osp"}},
    // A disc file gets its real first sector; a made-up one only when unknown.
    {16, {SUPPORT_H, R"osp(        entry.baseLbn = g_nextPseudoLbn;
        entry.sectors = sectorsForBytes(sizeBytes);

        g_nextPseudoLbn += entry.sectors + 1;
)osp",
          R"osp(        entry.sectors = sectorsForBytes(sizeBytes);
        entry.baseLbn = ospreyRealLbn(path, root); // osprey: the file's real first sector
        if (entry.baseLbn == 0u)
        {
            entry.baseLbn = g_nextPseudoLbn;
            g_nextPseudoLbn += entry.sectors + 1;
        }
)osp"}},
    // Trace of every CD library call (after the line entry 11 added).
    {20, {IOP_CDVD_CPP, R"osp(            static uint32_t ospreyLastReadBytes = 0u; // osprey
)osp",
          R"osp(            static uint32_t ospreyLastReadBytes = 0u; // osprey
            static const bool ospreyTraceCdvd = std::getenv("OSPREY_TRACE_IOP") != nullptr;
            if (ospreyTraceCdvd)
            {
                std::printf("[osprey iop] cdvdman %u a0=0x%x a1=0x%x ra=0x%x\n", static_cast<unsigned>(ordinal), a0,
                            a1, cpu.gpr[31]);
            }
)osp"}},
    // Trace of file opens, to standard error.
    {76, {FILEIO_CPP,
          R"osp(        const int32_t descriptor = runtime->vfs().open(ps2Path, static_cast<uint32_t>(flags), currentVfsMounts(), runtime->romDevice());
        setReturnS32(ctx, descriptor);
)osp",
          R"osp(        const int32_t descriptor = runtime->vfs().open(ps2Path, static_cast<uint32_t>(flags), currentVfsMounts(), runtime->romDevice());
        static const bool ospreyTraceFiles = std::getenv("OSPREY_TRACE_FILES") != nullptr;
        if (ospreyTraceFiles)
        {
            std::cerr << "[osprey file] open '" << ps2Path << "' flags=0x" << std::hex << static_cast<uint32_t>(flags)
                      << std::dec << " -> " << descriptor << std::endl;
        }
        setReturnS32(ctx, descriptor);
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
