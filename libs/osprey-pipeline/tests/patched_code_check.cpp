// Runs pieces of the patch table's replacement code on their own. The
// script patched_code_check.sh writes the entries' texts to entry<N>.inc
// and compiles this file with them; each check prints what failed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

static int g_failures = 0;
#define CHECK(condition)                                                  \
    do                                                                    \
    {                                                                     \
        if (!(condition))                                                 \
        {                                                                 \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
            ++g_failures;                                                 \
        }                                                                 \
    } while (0)

// The IPU's output FIFO (entry 45 ends with the comment before the IPU class).
#include "entry45.inc"

// The I/O register store (entry 47 ends with the head of PS2Memory).
#include "entry47.inc"
};

// The disc sector table (entry 15 ends with the head of registerCdFile).
namespace
{
    struct CdFileEntry
    {
    };
#include "entry15.inc"
    {
        (void)ps2Path;
        (void)entryOut;
        return false;
    }
}

// The bilinear filter: the SSE branch of entry 95 against the portable one.
static uint32_t ospreyPortable(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, float fx, float fy)
{
    uint32_t out = 0u;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const float a = static_cast<float>((c00 >> shift) & 0xFFu);
        const float b = static_cast<float>((c10 >> shift) & 0xFFu);
        const float c = static_cast<float>((c01 >> shift) & 0xFFu);
        const float d = static_cast<float>((c11 >> shift) & 0xFFu);
        const float top = a + (b - a) * fx;
        const float bottom = c + (d - c) * fx;
        const long value = std::lround(top + (bottom - top) * fy);
        out |= static_cast<uint32_t>(value < 0 ? 0 : (value > 255 ? 255 : value)) << shift;
    }
    return out;
}

#include <immintrin.h>
static uint32_t ospreySse(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, float fx, float fy)
{
    // The entry's branch between "#if 0" and the portable branch's "#endif".
#include "entry95.inc"
}

static void checkByteFifo()
{
    OspreyByteFifo fifo;
    const std::vector<uint8_t> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    fifo.insert(fifo.end(), ten.begin(), ten.end());
    CHECK(fifo.size() == 10u);
    fifo.erase(fifo.begin(), fifo.begin() + 6);
    CHECK(fifo.size() == 4u);
    CHECK(fifo[0] == 6u);
    const std::vector<uint8_t> four{10, 11, 12, 13};
    fifo.insert(fifo.end(), four.begin(), four.end());
    CHECK(fifo.size() == 8u);
    const std::vector<uint8_t> expected{6, 7, 8, 9, 10, 11, 12, 13};
    CHECK(std::vector<uint8_t>(fifo.begin(), fifo.end()) == expected);
    fifo.erase(fifo.begin(), fifo.end());
    CHECK(fifo.empty());
    fifo.resize(3);
    CHECK(fifo.size() == 3u);
    fifo.clear();
    CHECK(fifo.size() == 0u);
}

static void checkIoRegisterMap()
{
    OspreyIoRegisterMap map;
    CHECK(map.find(0x10002010u) == map.end());
    CHECK(map.count(0x10002010u) == 0u);
    uint32_t &flat = map[0x10002010u];
    CHECK(flat == 0u);
    flat = 5u;
    CHECK(map.find(0x10002010u) != map.end() && map.find(0x10002010u)->second == 5u);
    CHECK(map.find(0x10002010u)->first == 0x10002010u);
    // Off the flat table: not a multiple of 4, or outside the block.
    map[0x10002012u] = 7u;
    map[0x12000000u] = 9u;
    uint32_t *node = &map[0x12000000u];
    map[0x12000004u] = 1u;
    CHECK(node == &map[0x12000000u]);
    CHECK(map.find(0x10002012u)->second == 7u && map.find(0x10002010u)->second == 5u);
    CHECK(map.count(0x12000000u) == 1u);
    const OspreyIoRegisterMap &constant = map;
    CHECK(constant.find(0x12000000u) != constant.end());
    map.clear();
    CHECK(map.find(0x10002010u) == map.end() && map.find(0x12000000u) == map.end());
}

static void checkDiscSectorTable()
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "osprey-lbn-check";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "DATA");
    CHECK(ospreyRealLbn(root / "SLUS_208.27", root) == 0u);
    std::ofstream(root / ".osprey-lbn.tsv", std::ios::binary)
        << "261\tSLUS_208.27\n300\tdata/Level1.DIR\n\tno-sector\nno tab\n12x\tDATA/OTHER.BIN\n400\tdata/level1.dir\n";
    // A new root loads its table again.
    const std::filesystem::path other = root / "DATA" / "..";
    CHECK(ospreyRealLbn(other / "slus_208.27", other) == 261u);
    CHECK(ospreyRealLbn(root / "DATA" / "LEVEL1.DIR", root) == 400u);
    CHECK(ospreyRealLbn(root / "DATA" / "OTHER.BIN", root) == 12u);
    CHECK(ospreyRealLbn(root / "DATA" / "MISSING.BIN", root) == 0u);
    std::filesystem::remove_all(root);
}

static void checkBilinearFilter()
{
    const uint32_t texels[][4] = {
        {0x00000000u, 0xFFFFFFFFu, 0x80808080u, 0x01020304u},
        {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu, 0xFFFF0000u},
        {0x7F7F7F7Fu, 0x80808080u, 0x7F808180u, 0x00FF00FFu},
    };
    int mismatches = 0;
    for (const auto &t : texels)
    {
        for (int x = 0; x <= 64; ++x)
        {
            for (int y = 0; y <= 64; ++y)
            {
                const float fx = static_cast<float>(x) / 64.0f;
                const float fy = static_cast<float>(y) / 64.0f;
                mismatches += ospreySse(t[0], t[1], t[2], t[3], fx, fy) != ospreyPortable(t[0], t[1], t[2], t[3], fx, fy);
            }
        }
    }
    CHECK(mismatches == 0);
}

int main()
{
    checkByteFifo();
    checkIoRegisterMap();
    checkDiscSectorTable();
    checkBilinearFilter();
    if (g_failures == 0)
    {
        std::puts("patched code checks passed");
    }
    return g_failures == 0 ? 0 : 1;
}
