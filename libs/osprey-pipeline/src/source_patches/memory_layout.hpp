#pragma once

// Guest memory layout: the kernel pools and the asynchronous-callback stack
// move below 1 MiB, the main thread's stack goes to the top of RAM, and the
// heap may grow up to that stack.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 11> MEMORY_LAYOUT{{
    // The heap's hard limit is the end of RAM: the main stack bounds it instead.
    {0, {PS2_RUNTIME_CPP, R"osp(    constexpr uint32_t kGuestHeapHardLimit = 0x01F00000u;
)osp",
         R"osp(    constexpr uint32_t kGuestHeapHardLimit = 0x02000000u; // osprey: the heap may grow up to the main stack
)osp"}},
    // Asynchronous-callback stack in the kernel area (first set-up path).
    {1, {PS2_RUNTIME_CPP, R"osp(    m_asyncCallbackStackFloor = std::min(kGuestHeapHardLimit, PS2_RAM_SIZE);
    m_asyncCallbackStackTop = PS2_RAM_SIZE;
)osp",
         R"osp(    m_asyncCallbackStackFloor = 0x000C0000u; // osprey: kernel area, clear of the heap
    m_asyncCallbackStackTop = 0x00100000u;   // osprey: kernel area, clear of the heap
)osp"}},
    // The same placement in the second set-up path.
    {2, {PS2_RUNTIME_CPP, R"osp(        const uint32_t hardLimit = std::min(kGuestHeapHardLimit, PS2_RAM_SIZE);
        m_asyncCallbackStackFloor = std::min(std::max(hardLimit, suggestedHeapBase), PS2_RAM_SIZE);
        m_asyncCallbackStackTop = PS2_RAM_SIZE;
)osp",
         R"osp(        m_asyncCallbackStackFloor = 0x000C0000u; // osprey: kernel area, clear of the heap
        m_asyncCallbackStackTop = 0x00100000u;   // osprey: kernel area, clear of the heap
)osp"}},
    // RPC packet pool into the kernel area.
    {3, {STATE_H, R"osp(kRpcPacketPoolBase = 0x01F00000;
)osp",
         R"osp(kRpcPacketPoolBase = 0x00080000; // osprey: kernel area
)osp"}},
    // RPC server pool into the kernel area.
    {4, {STATE_H, R"osp(kRpcServerPoolBase = 0x01F10000;
)osp",
         R"osp(kRpcServerPoolBase = 0x00090000; // osprey: kernel area
)osp"}},
    // Thread-local storage pool into the kernel area.
    {5, {STATE_H, R"osp(kTlsPoolBase = 0x01F20000;
)osp",
         R"osp(kTlsPoolBase = 0x000A0000; // osprey: kernel area
)osp"}},
    // Boot-mode pool into the kernel area.
    {6, {STATE_H, R"osp(kBootModePoolBase = 0x01F30000;
)osp",
         R"osp(kBootModePoolBase = 0x000B0000; // osprey: kernel area
)osp"}},
    // The bottom of the main thread's stack, 0 until SetupThread places it.
    {7, {SYSTEM_CPP, R"osp(    void SetupThread(uint8_t *rdram, R5900Context *ctx, PS2Runtime *runtime)
)osp",
         R"osp(    // osprey: the bottom of the main thread's stack at the top of RAM; 0 while unknown
    static uint32_t g_ospreyMainStackBase = 0u;

    void SetupThread(uint8_t *rdram, R5900Context *ctx, PS2Runtime *runtime)
)osp"}},
    // Main thread: stack at the top of RAM, the bottom recorded.
    {8, {SYSTEM_CPP, R"osp(                    sp = PS2_RAM_SIZE - requestedSize;
)osp",
         R"osp(                    g_ospreyMainStackBase = PS2_RAM_SIZE - requestedSize; // osprey: stack at the top of RAM
                    sp = PS2_RAM_SIZE - 0x2A0u;                           // osprey: room for the start-up frame
)osp"}},
    // A thread created with stack 0xFFFFFFFF starts at the recorded bottom.
    {9, {SYSTEM_CPP, R"osp(        if (stack == 0xFFFFFFFFu)
        {
            initialStack = sp;
        }
)osp",
         R"osp(        if (stack == 0xFFFFFFFFu)
        {
            // osprey: the stack's bottom, once the main stack has been placed
            initialStack = (g_ospreyMainStackBase != 0u) ? g_ospreyMainStackBase : sp;
        }
)osp"}},
    // The default heap end is the main stack's bottom when known.
    {10, {SYSTEM_CPP, R"osp(        static constexpr uint32_t kDefaultGuestHeapEnd = 0x01F00000u;
        uint32_t heapLimit = kDefaultGuestHeapEnd;
)osp",
          R"osp(        // osprey: the heap reaches up to the main stack once it is placed
        const uint32_t kDefaultGuestHeapEnd = (g_ospreyMainStackBase != 0u) ? g_ospreyMainStackBase : 0x01F00000u;
        uint32_t heapLimit = kDefaultGuestHeapEnd;
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
