/*
 * Supplies the IOP part of a compile-time patch table: numbered pairs of a source passage and the
 * text that takes its place, aimed at the IOP kernel, emulator and subsystem sources. Four entries
 * work as a unit through one global string: the emulator records a module's library name just
 * before its start, and the subsystem clears that string before a buffer load and reads it
 * afterwards to decide whether to reroute. The remaining entries add traces switched on by
 * environment variables, plus the headers those traces need.
 */
#pragma once

// IOP modules and threads: usbd and mcserv are not started, an mcserv loaded
// from a buffer is served by the file-backed memory card, and the IOP
// kernel's thread and semaphore calls can be traced.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

// Entries 24, 25, 66 and 67 belong together: 24 defines g_ospreyLastLoadedLibrary, 25 fills it, 67
// declares it and 66 reads it. The declaration stands before namespace ps2x::iop because inside it
// the name would mean a different variable and linking would fail. Entry 25 must store the name
// before the start, since the name decides whether callFunction runs; a skipped start yields
// result 0. Entry 66 clears the string first, so a load that starts nothing cannot match an
// "mcserv" left by an earlier one, and it rebuilds the routes only after the module manager has
// been told.
inline constexpr std::array<NumberedPatch, 8> IOP_MODULES{{
    // Includes for the traces.
    {17, {IOP_KERNEL_CPP, R"osp(#include <algorithm>
)osp",
          R"osp(#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
)osp"}},
    // Trace of IOP thread imports.
    {18, {IOP_KERNEL_CPP, R"osp(    bool IopKernel::dispatchThreadImport(uint16_t ordinal, IopCpuState &cpu, uint64_t currentCycle)
    {
)osp",
          R"osp(    bool IopKernel::dispatchThreadImport(uint16_t ordinal, IopCpuState &cpu, uint64_t currentCycle)
    {
        static const bool ospreyTraceThreads = std::getenv("OSPREY_TRACE_IOP_THREADS") != nullptr;
        if (ospreyTraceThreads)
        {
            std::printf("[osprey iop] thbase %u a0=0x%x a1=0x%x ra=0x%x\n", static_cast<unsigned>(ordinal),
                        cpu.gpr[4], cpu.gpr[5], cpu.gpr[31]);
        }
)osp"}},
    // Trace of IOP semaphore imports.
    {19, {IOP_KERNEL_CPP, R"osp(    bool IopKernel::dispatchSemaphoreImport(uint16_t ordinal, IopCpuState &cpu)
    {
)osp",
          R"osp(    bool IopKernel::dispatchSemaphoreImport(uint16_t ordinal, IopCpuState &cpu)
    {
        static const bool ospreyTraceSemaphores = std::getenv("OSPREY_TRACE_IOP_THREADS") != nullptr;
        if (ospreyTraceSemaphores)
        {
            std::printf("[osprey iop] thsemap %u a0=0x%x ra=0x%x\n", static_cast<unsigned>(ordinal), cpu.gpr[4],
                        cpu.gpr[31]);
        }
)osp"}},
    // Includes; the library name of the module started last.
    {24, {IOP_EMULATOR_CPP, R"osp(#include "iop_emulator_const.h"
)osp",
          R"osp(#include "iop_emulator_const.h"

#include <cstdio>
#include <cstdlib>

// osprey: the exported library name of the module that the emulator started
// last, empty when it had none; read by IopSubsystem::loadModuleBuffer.
std::string g_ospreyLastLoadedLibrary;
)osp"}},
    // Records the started module's library name; usbd and mcserv are not started.
    {25, {IOP_EMULATOR_CPP,
          R"osp(            const uint32_t startResult = callFunction(module.entry, argc, args, 0u, 0u, module.gp);
)osp",
          R"osp(            g_ospreyLastLoadedLibrary = exportedLibraryName(module); // osprey
            // osprey: usbd is not used and the runtime serves the memory card itself
            const bool ospreySkipStart = g_ospreyLastLoadedLibrary == "usbd" || g_ospreyLastLoadedLibrary == "mcserv";
            const uint32_t startResult =
                ospreySkipStart ? 0u : callFunction(module.entry, argc, args, 0u, 0u, module.gp);
)osp"}},
    // An MCSERV loaded from a buffer is served by the file-backed memory card.
    {66, {IOP_SUBSYSTEM_CPP,
          R"osp(    ModuleLoadResult IopSubsystem::loadModuleBuffer(uint32_t guestAddress, const void *arguments, uint32_t argumentSize)
    {
        return m_impl->emulator.loadModuleBuffer(guestAddress, arguments, argumentSize);
    }
)osp",
          R"osp(    ModuleLoadResult IopSubsystem::loadModuleBuffer(uint32_t guestAddress, const void *arguments, uint32_t argumentSize)
    {
        g_ospreyLastLoadedLibrary.clear();
        const ModuleLoadResult ospreyResult = m_impl->emulator.loadModuleBuffer(guestAddress, arguments, argumentSize);
        // osprey: an MCSERV from a buffer is served by the file-backed memory card service
        if (ospreyResult.moduleId > 0 && g_ospreyLastLoadedLibrary == "mcserv")
        {
            m_impl->moduleManager.observePhysicalLoad(ospreyResult.moduleId, "mcserv");
            m_impl->rebuildRoutes();
            m_impl->host.log(LogLevel::Info, "[osprey] MCSERV from a buffer: using the file-backed memory card service");
        }
        return ospreyResult;
    }
)osp"}},
    // Declares the library name of the module started last.
    {67, {IOP_SUBSYSTEM_CPP, R"osp(namespace ps2x::iop
{
    class IopSubsystem::Impl
)osp",
          R"osp(// osprey: set by the IOP emulator when it starts a module
extern std::string g_ospreyLastLoadedLibrary;

namespace ps2x::iop
{
    class IopSubsystem::Impl
)osp"}},
    // IOP thread table every 5 s.
    {89, {IOP_KERNEL_CPP, R"osp(    IopThread *IopKernel::beginNextReady(uint64_t currentCycle)
    {
        IopThread *next = nullptr;
)osp",
          R"osp(    IopThread *IopKernel::beginNextReady(uint64_t currentCycle)
    {
        static const bool ospreyTraceDump = std::getenv("OSPREY_TRACE_IOP_DUMP") != nullptr;
        if (ospreyTraceDump)
        {
            static auto ospreyLastDump = std::chrono::steady_clock::now();
            const auto ospreyNow = std::chrono::steady_clock::now();
            if (ospreyNow - ospreyLastDump >= std::chrono::seconds(5))
            {
                ospreyLastDump = ospreyNow;
                for (const auto &[ospreyId, ospreyThread] : m_threads)
                {
                    std::printf("[osprey iopthr] id=%d state=%d prio=%u entry=0x%x pc=0x%x ra=0x%x waitId=%d bits=0x%x\n",
                                static_cast<int>(ospreyId), static_cast<int>(ospreyThread.state),
                                static_cast<unsigned>(ospreyThread.priority), ospreyThread.entry,
                                ospreyThread.cpu.pc, ospreyThread.cpu.gpr[31], static_cast<int>(ospreyThread.waitId),
                                ospreyThread.waitBits);
                }
            }
        }
        IopThread *next = nullptr;
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
