/*
 * Supplies the IPU, DMA and I/O register part of the compile-time patch table, as numbered pairs
 * of a source passage and its replacement. Two container classes are inserted into the headers,
 * and further entries switch the member declarations over to them, so each class keeps the calls
 * and iterator style of the standard container it stands in for. Other entries change behaviour on
 * a register poll and on a toIPU transfer. The rest are diagnostics chosen by environment
 * variables; one of them passes an error flag from the IPU source to the memory source, which then
 * writes guest RAM to disk.
 */
#pragma once

// IPU, DMA and I/O registers: the IPU's output FIFO becomes one contiguous
// buffer and the I/O register store a flat table, an IPU register poll
// advances the IPU, the toIPU channel finds its last tag from CHCR, and
// movie decoding, DMA and register reads can be traced.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

// Several entries only build together: 45 with 46, 47 with 48, 51 with 52, and 52 and 56 with the
// flag from 55. The traces in the memory source take their headers from 30 and 57, those in the
// IPU source from 27. Replacement text repeats the passage it replaces wherever that code must
// survive, as with the break in entry 31, which has to stay after the trace and outside its
// condition. A new entry needs a number unused in any area, because the joined table is sorted by
// number and a repeat stops the build.
inline constexpr std::array<NumberedPatch, 22> IPU_DMA{{
    // Includes for the traces.
    {27, {PS2_IPU_CPP, R"osp(#include <algorithm>
)osp",
          R"osp(#include <algorithm>
#include <cstdio>
#include <cstdlib>
)osp"}},
    // Trace of finished IPU commands.
    {28, {PS2_IPU_CPP, R"osp(        executeCommand();
        m_pending = false;
        m_busy = false;
)osp",
          R"osp(        executeCommand();
        m_pending = false;
        m_busy = false;
        static const bool ospreyTraceDone = std::getenv("OSPREY_TRACE_IPU") != nullptr;
        if (ospreyTraceDone)
        {
            static uint32_t ospreyCommands = 0u;
            static uint32_t ospreyFailures = 0u;
            ++ospreyCommands;
            const bool ospreyFailed = m_commandError;
            const bool ospreyShow = ospreyCommands < 200u || ospreyCommands % 5000u == 0u || (m_cmd >> 28) == 7u ||
                                    (ospreyFailed && ++ospreyFailures < 400u);
            if (ospreyShow)
            {
                std::printf("[osprey ipu] cmd=%08x done #%u out=%zu ctrl=%08x data=%08x%s\n", m_cmd, ospreyCommands,
                            m_output.size(), m_ctrl, m_cmdData, ospreyFailed ? " ERROR" : "");
            }
        }
)osp"}},
    // Trace of IPU commands waiting for input.
    {29, {PS2_IPU_CPP, R"osp(        // Keep BUSY set and replay the whole command once more input has been queued.
        restore(state);
)osp",
          R"osp(        // Keep BUSY set and replay the whole command once more input has been queued.
        restore(state);
        static const bool ospreyTraceWait = std::getenv("OSPREY_TRACE_IPU") != nullptr;
        if (ospreyTraceWait)
        {
            static uint32_t ospreyWaits = 0u;
            static uint32_t ospreyCode7Waits = 0u;
            ++ospreyWaits;
            if (ospreyWaits < 50u || ospreyWaits % 100000u == 0u || ((m_cmd >> 28) == 7u && ++ospreyCode7Waits < 20u))
            {
                std::printf("[osprey ipu] cmd=%08x needs input #%u\n", m_cmd, ospreyWaits);
            }
        }
)osp"}},
    // Includes for the traces.
    {30, {PS2_MEMORY_CPP, R"osp(#include "ps2_log.h"
)osp",
          R"osp(#include "ps2_log.h"
#include <cstdio>
#include <cstdlib>
)osp"}},
    // Trace of an idle toIPU channel.
    {31, {PS2_MEMORY_CPP, R"osp(        uint32_t &chcr = m_ioRegisters[kToIpu];
        if ((chcr & 0x100u) == 0u)
            break;
)osp",
          R"osp(        uint32_t &chcr = m_ioRegisters[kToIpu];
        if ((chcr & 0x100u) == 0u)
        {
            static const bool ospreyTraceIdle = std::getenv("OSPREY_TRACE_IPU") != nullptr;
            if (ospreyTraceIdle)
            {
                static uint32_t ospreyIdle = 0u;
                ++ospreyIdle;
                if (ospreyIdle < 30u || ospreyIdle % 100000u == 0u)
                {
                    std::printf("[osprey ipu] toIPU idle #%u chcr=%08x qwc=%x madr=%08x\n", ospreyIdle, chcr,
                                m_ioRegisters[kToIpu + 0x20u], m_ioRegisters[kToIpu + 0x10u]);
                }
            }
            break;
        }
)osp"}},
    // An IPU register poll advances the IPU by one macroblock before IPU DMA is serviced.
    {32, {PS2_MEMORY_CPP, R"osp(        // Pollers wait for BUSY to clear, which needs fromIPU to keep draining output.
        serviceIpuDma();
)osp",
          R"osp(        // Pollers wait for BUSY to clear, which needs fromIPU to keep draining output.
        m_ipu.advance(Ps2Ipu::kEeCyclesPerMacroblock); // osprey: a poll lets the decoder make progress
        serviceIpuDma();
)osp"}},
    // IPU state line every 2,000,000 register polls.
    {33, {PS2_IPU_CPP, R"osp(    const uint32_t outQw = static_cast<uint32_t>(std::min<size_t>(outputBytes() / 16u, 8u));
)osp",
          R"osp(    const uint32_t outQw = static_cast<uint32_t>(std::min<size_t>(outputBytes() / 16u, 8u));
    static const bool ospreyTracePoll = std::getenv("OSPREY_TRACE_IPU") != nullptr;
    if (ospreyTracePoll)
    {
        static unsigned long long ospreyPolls = 0u;
        if (++ospreyPolls % 2000000u == 0u)
        {
            std::printf("[osprey ipu] poll #%llu reg=%08x cmd=%08x busy=%d pending=%d out=%zu released=%zu fifo=%zu "
                        "bitpos=%llu dmain=%zu\n",
                        ospreyPolls, address, m_cmd, m_busy ? 1 : 0, m_pending ? 1 : 0, m_output.size(),
                        static_cast<size_t>(m_releasedBytes), m_fifo.size(),
                        static_cast<unsigned long long>(m_bitPos), m_dmaInput.size());
        }
    }
)osp"}},
    // Trace of fromIPU completion.
    {36, {PS2_MEMORY_CPP, R"osp(    m_ioRegisters[kDStat] = dstat;
    queueCompletedDmacCause(cause);
)osp",
          R"osp(    m_ioRegisters[kDStat] = dstat;
    queueCompletedDmacCause(cause);
    static const bool ospreyTraceFromIpu = std::getenv("OSPREY_TRACE_IPU") != nullptr;
    if (ospreyTraceFromIpu && cause == 3u)
    {
        std::printf("[osprey ipu] fromIPU complete dstat=%08x\n", dstat);
    }
)osp"}},
    // OspreyByteFifo: the IPU's output in one growable array.
    {45, {PS2_IPU_H, R"osp(// Image Processing Unit: MPEG-1/2 intra decoding
)osp",
          R"osp(#include <vector>

// osprey: a byte FIFO in one growable array with a head index. The double-
// ended queue it replaces allocated a block per 16 bytes in the Microsoft
// C++ library, so every decoded macroblock cost dozens of heap calls.
class OspreyByteFifo
{
public:
    using iterator = std::vector<uint8_t>::iterator;
    using const_iterator = std::vector<uint8_t>::const_iterator;

    size_t size() const { return m_bytes.size() - m_head; }
    bool empty() const { return size() == 0u; }
    void clear()
    {
        m_bytes.clear();
        m_head = 0u;
    }
    iterator begin() { return m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head); }
    iterator end() { return m_bytes.end(); }
    const_iterator begin() const { return m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head); }
    const_iterator end() const { return m_bytes.end(); }
    uint8_t &operator[](size_t index) { return m_bytes[m_head + index]; }
    const uint8_t &operator[](size_t index) const { return m_bytes[m_head + index]; }

    // Appends at the end whatever the position; drops the consumed bytes
    // first once they are at least half of the array.
    template <typename Iterator>
    void insert(const_iterator, Iterator first, Iterator last)
    {
        if (m_head != 0u && 2u * m_head >= m_bytes.size())
        {
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
            m_head = 0u;
        }
        m_bytes.insert(m_bytes.end(), first, last);
    }
    // Removes from the front only.
    iterator erase(const_iterator, const_iterator last)
    {
        m_head += static_cast<size_t>(last - const_iterator(begin()));
        if (m_head >= m_bytes.size())
        {
            clear();
        }
        return begin();
    }
    void resize(size_t count) { m_bytes.resize(m_head + count); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_head = 0u;
};

// Image Processing Unit: MPEG-1/2 intra decoding
)osp"}},
    // The IPU output FIFO becomes an OspreyByteFifo.
    {46, {PS2_IPU_H, R"osp(    std::deque<uint8_t> m_output;
)osp",
          R"osp(    OspreyByteFifo m_output; // osprey: one contiguous buffer instead of a deque
)osp"}},
    // OspreyIoRegisterMap: the EE's I/O registers in a flat table.
    {47, {PS2_MEMORY_H, R"osp(class PS2Memory
{
)osp",
          R"osp(#include <map>

// osprey: the store of the EE's I/O registers. Every register poll of the
// movie decoder went through a hash map; the common block 0x10000000 to
// 0x1000FFFF is now a flat table, and other addresses live in a node map
// so that pointers to their entries stay valid.
class OspreyIoRegisterMap
{
public:
    struct Entry
    {
        uint32_t first = 0u;
        uint32_t second = 0u;
        bool used = false;
    };
    using iterator = Entry *;
    using const_iterator = const Entry *;

    OspreyIoRegisterMap() : m_flat(kFlatEntries) {}

    iterator find(uint32_t address)
    {
        Entry *entry = lookup(address);
        return (entry && entry->used) ? entry : nullptr;
    }
    const_iterator find(uint32_t address) const
    {
        return const_cast<OspreyIoRegisterMap *>(this)->find(address);
    }
    iterator end() { return nullptr; }
    const_iterator end() const { return nullptr; }
    size_t count(uint32_t address) const { return find(address) ? 1u : 0u; }
    uint32_t &operator[](uint32_t address)
    {
        Entry *entry = flatEntry(address);
        if (!entry)
        {
            entry = &m_other[address];
        }
        if (!entry->used)
        {
            entry->used = true;
            entry->first = address;
            entry->second = 0u;
        }
        return entry->second;
    }
    void clear()
    {
        for (Entry &entry : m_flat)
        {
            entry = Entry{};
        }
        m_other.clear();
    }

private:
    static constexpr uint32_t kFlatBase = 0x10000000u;
    static constexpr uint32_t kFlatEntries = 0x4000u;

    Entry *flatEntry(uint32_t address)
    {
        const uint32_t offset = address - kFlatBase;
        return (offset < kFlatEntries * 4u && (offset & 3u) == 0u) ? &m_flat[offset >> 2] : nullptr;
    }
    Entry *lookup(uint32_t address)
    {
        if (Entry *entry = flatEntry(address))
        {
            return entry;
        }
        const auto found = m_other.find(address);
        return found == m_other.end() ? nullptr : &found->second;
    }

    std::vector<Entry> m_flat;
    std::map<uint32_t, Entry> m_other;
};

class PS2Memory
{
)osp"}},
    // The I/O register store becomes an OspreyIoRegisterMap.
    {48, {PS2_MEMORY_H, R"osp(    std::unordered_map<uint32_t, uint32_t> m_ioRegisters;
)osp",
          R"osp(    OspreyIoRegisterMap m_ioRegisters; // osprey: flat table instead of a hash map
)osp"}},
    // Remembers the bit position before each IPU command.
    {51, {PS2_IPU_CPP, R"osp(    const Snapshot state = snapshot();
    try
    {
)osp",
          R"osp(    const Snapshot state = snapshot();
    const uint32_t ospreyBp0 = static_cast<uint32_t>(m_bitPos); // osprey: for the command history
    try
    {
)osp"}},
    // 64-entry IPU command history, printed at the first two command errors.
    {52, {PS2_IPU_CPP, R"osp(        discardConsumed();
        refill();
    }
    catch (const NeedInput &)
)osp",
          R"osp(        static const bool ospreyTraceHistory = std::getenv("OSPREY_TRACE_IPU") != nullptr;
        if (ospreyTraceHistory)
        {
            struct OspreyH
            {
                uint32_t cmd;
                uint32_t bp0;
                uint32_t bp1;
                uint32_t data;
                uint32_t ctrl;
                bool failed;
            };
            static OspreyH ospreyHistory[64] = {};
            static uint64_t ospreyRecorded = 0u;
            static int ospreyDumps = 0;
            const bool ospreyFailed = m_commandError;
            ospreyHistory[ospreyRecorded % 64u] =
                OspreyH{m_cmd, ospreyBp0, static_cast<uint32_t>(m_bitPos), m_cmdData, m_ctrl, ospreyFailed};
            ++ospreyRecorded;
            if (ospreyFailed && ospreyDumps < 2)
            {
                ++ospreyDumps;
                g_ospreyIpuError = true;
                for (uint64_t i = ospreyRecorded > 64u ? ospreyRecorded - 64u : 0u; i < ospreyRecorded; ++i)
                {
                    const OspreyH &h = ospreyHistory[i % 64u];
                    std::printf("[osprey ipuh] cmd=%08x bp=%u->%u data=%08x ctrl=%08x%s\n", h.cmd, h.bp0, h.bp1,
                                h.data, h.ctrl, h.failed ? " ERROR" : "");
                }
                std::printf("[osprey ipuh] fifo size=%zu bp0=%u bp1=%u bytes:", m_fifo.size(), ospreyBp0,
                            static_cast<uint32_t>(m_bitPos));
                const size_t ospreyBytes = std::min<size_t>(m_fifo.size(), 512u);
                for (size_t i = 0; i < ospreyBytes; ++i)
                {
                    if (i % 32u == 0u)
                    {
                        std::printf("\n[osprey ipuh] ");
                    }
                    std::printf("%02x", static_cast<unsigned>(m_fifo[i]));
                }
                std::printf("\n");
            }
        }
        discardConsumed();
        refill();
    }
    catch (const NeedInput &)
)osp"}},
    // Trace of IPU DMA tags.
    {53, {PS2_MEMORY_CPP, R"osp(            // The tag's upper half lands in CHCR.TAG, as on hardware.
)osp",
          R"osp(            static const bool ospreyTraceTags = std::getenv("OSPREY_TRACE_IPU") != nullptr;
            if (ospreyTraceTags)
            {
                std::printf("[osprey ipudma] tag at 0x%x id=%u qwc=0x%x addr=0x%x -> madr=0x%x tadr=0x%x\n",
                            (id == 2u || id == 5u) ? tadr : tadr - 16u, id, tagQwc, addr, madr, tadr);
            }
            // The tag's upper half lands in CHCR.TAG, as on hardware.
)osp"}},
    // Trace of toIPU channel starts with a walk of the REF-tag chain.
    {54, {PS2_MEMORY_CPP, R"osp(    m_ioRegisters[address] = value;

    if (address >= 0x10003C00u && address < 0x10003E00u)
)osp",
          R"osp(    m_ioRegisters[address] = value;
    static const bool ospreyTraceToIpu = std::getenv("OSPREY_TRACE_IPU") != nullptr;
    if (ospreyTraceToIpu && address == 0x1000B400u)
    {
        std::printf("[osprey ipudma] chcr=0x%x madr=0x%x qwc=0x%x tadr=0x%x\n", value, m_ioRegisters[0x1000B410u],
                    m_ioRegisters[0x1000B420u], m_ioRegisters[0x1000B430u]);
        if ((value & 0x104u) == 0x104u)
        {
            uint32_t ospreyTag = m_ioRegisters[0x1000B430u] & 0x01FFFFF0u;
            int ospreyRefs = 0;
            for (int i = 0; i < 600 && static_cast<uint64_t>(ospreyTag) + 16u <= PS2_RAM_SIZE; ++i)
            {
                uint64_t ospreyWord = 0u;
                std::memcpy(&ospreyWord, m_rdram + ospreyTag, sizeof(ospreyWord));
                const uint32_t ospreyId = static_cast<uint32_t>(ospreyWord >> 28) & 7u;
                if (ospreyId != 3u)
                {
                    std::printf("[osprey ipudma]   chain: %d REF tags, then id=%u at 0x%x addr=0x%x\n", ospreyRefs,
                                ospreyId, ospreyTag, static_cast<uint32_t>(ospreyWord >> 32));
                    break;
                }
                ++ospreyRefs;
                ospreyTag += 16u;
            }
        }
    }

    if (address >= 0x10003C00u && address < 0x10003E00u)
)osp"}},
    // The IPU error flag that the command history sets.
    {55, {PS2_IPU_CPP, R"osp(void Ps2Ipu::runCommand()
{
)osp",
          R"osp(// osprey: set at an IPU command error while tracing; the next toIPU transfer saves RAM
bool g_ospreyIpuError = false;

void Ps2Ipu::runCommand()
{
)osp"}},
    // Saves guest RAM after an IPU error.
    {56, {PS2_MEMORY_CPP, R"osp(size_t PS2Memory::pullToIpu(uint8_t *destination, size_t maxQuadwords)
{
)osp",
          R"osp(extern bool g_ospreyIpuError; // osprey: set by the IPU's command history

size_t PS2Memory::pullToIpu(uint8_t *destination, size_t maxQuadwords)
{
    if (g_ospreyIpuError)
    {
        g_ospreyIpuError = false;
        std::ofstream ospreyDump("osprey-ram-ipu-error.bin", std::ios::binary | std::ios::trunc);
        ospreyDump.write(reinterpret_cast<const char *>(m_rdram), PS2_RAM_SIZE);
        std::printf("[osprey ipudma] RAM saved at first IPU error\n");
    }
)osp"}},
    // Includes for the statistics and the RAM dump.
    {57, {PS2_MEMORY_CPP, R"osp(#include <atomic>
)osp",
          R"osp(#include <atomic>
#include <chrono>
#include <fstream>
)osp"}},
    // The toIPU last-tag rule.
    {58, {PS2_MEMORY_CPP, R"osp(    m_toIpuLastTag = false;
    m_ipu.inputAvailable();
)osp",
          R"osp(    {
        // osprey: in chain mode with data left, REFE and END tags and an IRQ tag with TIE are the last
        const uint32_t ospreyQwc = m_ioRegisters[kToIpu + 0x20u] & 0xFFFFu;
        const uint32_t ospreyTagId = (chcr >> 28) & 7u;
        const bool ospreyChain = ((chcr >> 2) & 3u) == 1u;
        const bool ospreyIrqTie = (chcr & 0x80000000u) != 0u && (chcr & 0x80u) != 0u;
        m_toIpuLastTag = ospreyChain && ospreyQwc != 0u && (ospreyTagId == 0u || ospreyTagId == 7u || ospreyIrqTie);
    }
    m_ipu.inputAvailable();
)osp"}},
    // Trace of reads of nine watched I/O registers.
    {77, {PS2_MEMORY_CPP, R"osp(    else if (isIoRegister(physAddr))
    {
        return readIORegister(physAddr);
    }

    return 0;
}

uint64_t PS2Memory::read64(uint32_t address)
)osp",
          R"osp(    else if (isIoRegister(physAddr))
    {
        const uint32_t ospreyValue = readIORegister(physAddr);
        static const bool ospreyTraceIo = std::getenv("OSPREY_TRACE_IO") != nullptr;
        if (ospreyTraceIo)
        {
            static const uint32_t ospreyWatched[9] = {0x10003020u, 0x10003C00u, 0x10009000u, 0x10009020u, 0x1000A000u,
                                                      0x1000A020u, 0x1000E010u, 0x1000E000u, 0x10005000u};
            static uint32_t ospreyLast[9] = {0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu,
                                             0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu};
            static unsigned long long ospreyReads[9] = {};
            for (int i = 0; i < 9; ++i)
            {
                if (ospreyWatched[i] != physAddr)
                {
                    continue;
                }
                ++ospreyReads[i];
                if (ospreyValue != ospreyLast[i])
                {
                    std::printf("[osprey io] read 0x%08x = 0x%08x (after %llu reads of 0x%08x)\n", physAddr,
                                ospreyValue, ospreyReads[i], ospreyLast[i]);
                    ospreyLast[i] = ospreyValue;
                    ospreyReads[i] = 0u;
                }
                break;
            }
        }
        return ospreyValue;
    }

    return 0;
}

uint64_t PS2Memory::read64(uint32_t address)
)osp"}},
    // DMA starts per channel every 2 s.
    {82, {PS2_MEMORY_CPP, R"osp(            m_dmaStartCount.fetch_add(1, std::memory_order_relaxed);
)osp",
          R"osp(            m_dmaStartCount.fetch_add(1, std::memory_order_relaxed);
            static const bool ospreyTraceDma = std::getenv("OSPREY_TRACE_DMA") != nullptr;
            if (ospreyTraceDma)
            {
                static unsigned long long ospreyStarts[16] = {};
                static auto ospreyLastReport = std::chrono::steady_clock::now();
                ++ospreyStarts[((channelBase - 0x10008000u) >> 12) & 15u];
                const auto ospreyNow = std::chrono::steady_clock::now();
                if (ospreyNow - ospreyLastReport >= std::chrono::seconds(2))
                {
                    ospreyLastReport = ospreyNow;
                    std::printf("[osprey dma] 2s starts:");
                    for (uint32_t i = 0; i < 16u; ++i)
                    {
                        if (ospreyStarts[i] != 0u)
                        {
                            std::printf(" ch%u(0x%x)=%llu", i, 0x10008000u + (i << 12), ospreyStarts[i]);
                        }
                        ospreyStarts[i] = 0u;
                    }
                    std::printf(" last chcr=0x%x madr=0x%x qwc=0x%x tadr=0x%x\n", value, madr, qwc,
                                m_ioRegisters[channelBase + 0x30]);
                }
            }
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
