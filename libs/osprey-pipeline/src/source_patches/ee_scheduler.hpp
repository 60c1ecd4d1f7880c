/*
 * Holds find and replace texts for the EE scheduler and DECI2 sources. Several meet in
 * accountCycles: a yield calls it with the configured cycles, and it advances timers and IOP, adds
 * the same amount to the current thread's cop0_perf and drains finished DMAC handlers. Event
 * processing drains them as well, on its short and its full path. The short path needs no pending
 * checkpoint, timer interrupt or stop, and m_eeCycle below the next deadline, where 0 means none.
 * It does not look at m_events, so queued work must raise m_checkpointPending.
 */
#pragma once

// EE scheduler and DECI2: a thread yield costs guest time, the dispatch
// checkpoint interval can be set, PCR0 counts cycles, finished DMAC handlers
// are drained more often, event processing has a fast path, an orphaned
// READY thread runs, DECI2 sends complete at once, and scheduler traces.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

// Entry 39 must precede 62, and 38 precede 94, because the later edit splits lines the earlier one
// searches for; 81 needs the condition 37 inserts. Its anchor ends at "3u", as the next
// parenthesis closes the raw string. The catch-all in 38 is needed since accountCycles is noexcept
// and an escaping exception would end the program. Entry 35 takes the lowest currentPriority, then
// the lowest id: among orphans 7 and 5 at priority 40 and 3 at 60, thread 5 runs. Entry 60 prints
// packet bytes from 12 up to the length, so length 20 gives 8 characters.
inline constexpr std::array<NumberedPatch, 14> EE_SCHEDULER{{
    // Includes for the settings and the traces.
    {34, {EE_SCHEDULER_CPP, R"osp(#include <algorithm>
#include <cassert>
)osp",
          R"osp(#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstdlib>
)osp"}},
    // Runs a READY thread that is missing from every ready queue.
    {35, {EE_SCHEDULER_CPP, R"osp(        assert(selected->status == EeThreadStatus::Ready);
        return selected;
    }
    return nullptr;
}
)osp",
          R"osp(        assert(selected->status == EeThreadStatus::Ready);
        return selected;
    }
    // osprey: a thread marked READY that no ready queue holds would never run again
    GuestThread *ospreyOrphan = nullptr;
    for (auto &[ospreyId, ospreyThread] : m_threads)
    {
        if (ospreyThread.status != EeThreadStatus::Ready || ospreyId == m_currentThreadId)
        {
            continue;
        }
        if (!ospreyOrphan || ospreyThread.currentPriority < ospreyOrphan->currentPriority ||
            (ospreyThread.currentPriority == ospreyOrphan->currentPriority && ospreyThread.id < ospreyOrphan->id))
        {
            ospreyOrphan = &ospreyThread;
        }
    }
    if (ospreyOrphan)
    {
        static int ospreyRepairs = 0;
        if (++ospreyRepairs <= 5)
        {
            std::fprintf(stderr, "[osprey] EE scheduler: thread %d was READY but in no ready queue; running it\n",
                         ospreyOrphan->id);
        }
        return ospreyOrphan;
    }
    return nullptr;
}
)osp"}},
    // Trace of DMAC interrupt 3.
    {37, {EE_SCHEDULER_CPP, R"osp(    const uint32_t mask = dmac ? m_enabledDmacMask : m_enabledIntcMask;
    if (cause < 32u && (mask & (1u << cause)) == 0u)
    {
        return;
    }
)osp",
          R"osp(    const uint32_t mask = dmac ? m_enabledDmacMask : m_enabledIntcMask;
    if (dmac && cause == 3u && []() { static const bool ospreyOn = std::getenv("OSPREY_TRACE_IPU") != nullptr; return ospreyOn; }())
    {
        std::printf("[osprey ipu] dmac irq 3 mask=0x%x handlers=%zu\n", mask, m_dmacHandlers.size());
    }
    if (cause < 32u && (mask & (1u << cause)) == 0u)
    {
        return;
    }
)osp"}},
    // Cycle accounting drains completed DMAC handlers.
    {38, {EE_SCHEDULER_CPP, R"osp(void EeScheduler::accountCycles(uint32_t cycles) noexcept
{
    const uint64_t elapsed = std::max<uint64_t>(1u, cycles);
    m_eeCycle += elapsed;
    m_pendingEeTimerInterrupts |= m_runtime.memory().advanceEeTimers(elapsed);
    m_runtime.advanceIopEeCycles(elapsed);
    if (m_pendingEeTimerInterrupts != 0u)
    {
        m_checkpointPending.store(true, std::memory_order_release);
    }
}
)osp",
          R"osp(void EeScheduler::accountCycles(uint32_t cycles) noexcept
{
    const uint64_t elapsed = std::max<uint64_t>(1u, cycles);
    m_eeCycle += elapsed;
    m_pendingEeTimerInterrupts |= m_runtime.memory().advanceEeTimers(elapsed);
    m_runtime.advanceIopEeCycles(elapsed);
    if (m_rdram)
    {
        // osprey: finished DMAC handlers complete while the guest spins on their results
        try
        {
            m_runtime.drainCompletedDmacHandlers(m_rdram);
        }
        catch (...)
        {
        }
    }
    if (m_pendingEeTimerInterrupts != 0u)
    {
        m_checkpointPending.store(true, std::memory_order_release);
    }
}
)osp"}},
    // Event processing drains completed DMAC handlers.
    {39, {EE_SCHEDULER_CPP, R"osp(void EeScheduler::processPendingEvents()
{
    assertExecutor();
    processDueDeadlines();
)osp",
          R"osp(void EeScheduler::processPendingEvents()
{
    assertExecutor();
    processDueDeadlines();
    if (m_rdram)
    {
        m_runtime.drainCompletedDmacHandlers(m_rdram); // osprey
    }
)osp"}},
    // A thread yield accounts OSPREY_YIELD_CYCLES guest cycles; yield-rate trace.
    {41, {EE_SCHEDULER_CPP, R"osp(    GuestThread *self = currentThread();
    if (self && self->currentPriority == priority)
    {
        enqueueReady(*self);
)osp",
          R"osp(    // osprey: a yield costs guest time, so that loops of yields let the guest's timers advance
    static const uint64_t ospreyYieldCycles = []()
    {
        const char *ospreyValue = std::getenv("OSPREY_YIELD_CYCLES");
        return ospreyValue ? static_cast<uint64_t>(std::strtoull(ospreyValue, nullptr, 10)) : uint64_t{7000u};
    }();
    if (ospreyYieldCycles != 0u)
    {
        accountCycles(static_cast<uint32_t>(ospreyYieldCycles));
    }
    {
        static uint64_t ospreyYields = 0u;
        static auto ospreyLastYieldReport = std::chrono::steady_clock::now();
        if (++ospreyYields % 100000u == 0u)
        {
            const auto ospreyNow = std::chrono::steady_clock::now();
            if (std::getenv("OSPREY_TRACE_THREADS") != nullptr)
            {
                std::printf("[osprey threads] 100000 yields in %lld ms\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       ospreyNow - ospreyLastYieldReport)
                                                       .count()));
            }
            ospreyLastYieldReport = ospreyNow;
        }
    }
    GuestThread *self = currentThread();
    if (self && self->currentPriority == priority)
    {
        enqueueReady(*self);
)osp"}},
    // DECI2 calls are answered in every build.
    {59, {DECI2_CPP, R"osp(#if defined(_DEBUG) || defined(RUNTIME_DECI2CALL)
        const int32_t code)osp",
          R"osp(#if 1 // osprey: a retail-style console answers DECI2 calls
        const int32_t code)osp"}},
    // sceDeci2ReqSend completes at once and prints the game's console text.
    {60, {DECI2_CPP, R"osp(        case 3:  // sceDeci2ReqSend(socket, dest)
        case 4:  // sceDeci2Poll(socket)
        case -7: // sceDeci2ExReqSend(socket, dest)
        {
            setReturnS32(ctx, KE_OK);
            return;
        }
        case -5: // sceDeci2ExRecv(socket, buf, len)
)osp",
          R"osp(        case 3: // sceDeci2ReqSend(socket, dest)
        {
            // osprey: no host debugger is attached, so a send completes at once;
            // the console library's tty text is printed and its busy word cleared.
            const int32_t ospreySocket = static_cast<int32_t>(args[0]);
            uint32_t ospreyOpt = 0u;
            {
                std::lock_guard<std::mutex> lock(g_deci2Mutex);
                const auto ospreySession = g_deci2Sessions.find(ospreySocket);
                if (ospreySession != g_deci2Sessions.end())
                {
                    ospreyOpt = ospreySession->second.opt;
                }
            }
            if (ospreyOpt != 0u)
            {
                uint32_t ospreyPacket = 0u;
                readDeci2U32(rdram, ospreyOpt + 0x10u, ospreyPacket);
                if (ospreyPacket != 0u)
                {
                    const uint32_t ospreyLength = std::min<uint32_t>(
                        static_cast<uint32_t>(rdram[ospreyPacket & PS2_RAM_MASK]) |
                            (static_cast<uint32_t>(rdram[(ospreyPacket + 1u) & PS2_RAM_MASK]) << 8),
                        512u);
                    std::string ospreyText;
                    for (uint32_t i = 12u; i < ospreyLength; ++i)
                    {
                        ospreyText += static_cast<char>(rdram[(ospreyPacket + i) & PS2_RAM_MASK]);
                    }
                    logDeci2Text("[Deci2Call:tty] ", ospreyText);
                }
                for (uint32_t i = 0u; i < 4u; ++i)
                {
                    rdram[(ospreyOpt + 0xCu + i) & PS2_RAM_MASK] = 0u;
                }
            }
            setReturnS32(ctx, KE_OK);
            return;
        }
        case 4:  // sceDeci2Poll(socket)
        case -7: // sceDeci2ExReqSend(socket, dest)
        {
            setReturnS32(ctx, KE_OK);
            return;
        }
        case -5: // sceDeci2ExRecv(socket, buf, len)
)osp"}},
    // Scheduler event statistics every 2 s.
    {61, {EE_SCHEDULER_CPP, R"osp(    std::deque<EeEvent> pending;
    {
        std::lock_guard lock(m_eventMutex);
        pending.swap(m_events);
    }
)osp",
          R"osp(    std::deque<EeEvent> pending;
    {
        std::lock_guard lock(m_eventMutex);
        pending.swap(m_events);
    }
    static const bool ospreyTraceEvents = std::getenv("OSPREY_TRACE_EVENTS") != nullptr;
    if (ospreyTraceEvents)
    {
        static unsigned long long ospreyCalls = 0u;
        static unsigned long long ospreyTimerCalls = 0u;
        static unsigned long long ospreyEvents = 0u;
        static unsigned long long ospreyTypes[16] = {};
        static uint64_t ospreyStartCycle = m_eeCycle;
        static auto ospreyLastReport = std::chrono::steady_clock::now();
        ++ospreyCalls;
        if (timerInterrupts != 0u)
        {
            ++ospreyTimerCalls;
        }
        ospreyEvents += pending.size();
        for (const EeEvent &ospreyEvent : pending)
        {
            ++ospreyTypes[static_cast<uint32_t>(ospreyEvent.type) & 15u];
        }
        const auto ospreyNow = std::chrono::steady_clock::now();
        if (ospreyNow - ospreyLastReport >= std::chrono::seconds(2))
        {
            std::printf("[osprey events] 2s: calls=%llu timerIrq=%llu events=%llu cycles=%llu next=%lld types:",
                        ospreyCalls, ospreyTimerCalls, ospreyEvents,
                        static_cast<unsigned long long>(m_eeCycle - ospreyStartCycle),
                        static_cast<long long>(m_nextDeadlineCycle.load(std::memory_order_acquire) - m_eeCycle));
            for (uint32_t i = 0u; i < 16u; ++i)
            {
                if (ospreyTypes[i] != 0u)
                {
                    std::printf(" %u=%llu", i, ospreyTypes[i]);
                }
                ospreyTypes[i] = 0u;
            }
            std::printf("\n");
            ospreyCalls = 0u;
            ospreyTimerCalls = 0u;
            ospreyEvents = 0u;
            ospreyStartCycle = m_eeCycle;
            ospreyLastReport = ospreyNow;
        }
    }
)osp"}},
    // Fast path of event processing when nothing is due.
    {62, {EE_SCHEDULER_CPP, R"osp(void EeScheduler::processPendingEvents()
{
    assertExecutor();
    processDueDeadlines();
)osp",
          R"osp(void EeScheduler::processPendingEvents()
{
    assertExecutor();
    // osprey: nothing due and nothing queued: skip the deadline and event scan
    if (!m_checkpointPending.load(std::memory_order_acquire) && m_pendingEeTimerInterrupts == 0u &&
        !m_stopRequested.load(std::memory_order_acquire))
    {
        const uint64_t ospreyNext = m_nextDeadlineCycle.load(std::memory_order_acquire);
        if (ospreyNext == 0u || m_eeCycle < ospreyNext)
        {
            if (m_rdram)
            {
                m_runtime.drainCompletedDmacHandlers(m_rdram);
            }
            applyPendingPreemption();
            return;
        }
    }
    processDueDeadlines();
)osp"}},
    // Dispatch checkpoint interval from OSPREY_DISPATCH_CYCLES.
    {63, {EE_SCHEDULER_CPP, R"osp(        if (checkpointDue(kGuestDispatchCycles))
)osp",
          R"osp(        static const uint32_t ospreyDispatchCycles = []()
        {
            const char *ospreyValue = std::getenv("OSPREY_DISPATCH_CYCLES");
            return ospreyValue ? static_cast<uint32_t>(std::strtoul(ospreyValue, nullptr, 10)) : 32u;
        }();
        if (checkpointDue(ospreyDispatchCycles)) // osprey: interval from OSPREY_DISPATCH_CYCLES
)osp"}},
    // Trace of interrupts held back by a running invocation.
    {80, {EE_SCHEDULER_CPP, R"osp(        if (!m_pendingInvocations.empty() && running->invocations.empty())
        {
)osp",
          R"osp(        if (!m_pendingInvocations.empty() && !running->invocations.empty())
        {
            static const bool ospreyTraceHeld = std::getenv("OSPREY_TRACE_THREADS") != nullptr;
            static uint64_t ospreyHeld = 0u;
            if (ospreyTraceHeld && ((++ospreyHeld) & 0xFFFFFu) == 1u)
            {
                std::printf("[osprey irq] %zu interrupt(s) held: thread %d is inside invocation kind=%d depth=%zu "
                            "pc=0x%x (first pending pc=0x%x)\n",
                            m_pendingInvocations.size(), running->id, static_cast<int>(running->invocations.back().kind),
                            running->invocations.size(), context.pc, m_pendingInvocations.front().context.pc);
            }
        }
        if (!m_pendingInvocations.empty() && running->invocations.empty())
        {
)osp"}},
    // Vblank handler table every 120 vblanks (after the line entry 37 added).
    {81, {EE_SCHEDULER_CPP, R"osp(    const uint32_t mask = dmac ? m_enabledDmacMask : m_enabledIntcMask;
    if (dmac && cause == 3u)osp",
          R"osp(    const uint32_t mask = dmac ? m_enabledDmacMask : m_enabledIntcMask;
    static const bool ospreyTraceVblank = std::getenv("OSPREY_TRACE_THREADS") != nullptr;
    if (ospreyTraceVblank && !dmac && cause == 2u)
    {
        static unsigned long long ospreyVblanks = 0u;
        if (++ospreyVblanks % 120u == 0u)
        {
            size_t ospreyHandlers = 0u;
            size_t ospreyEnabled = 0u;
            for (const auto &[ospreyId, ospreyHandler] : m_intcHandlers)
            {
                (void)ospreyId;
                if (ospreyHandler.cause == 2u)
                {
                    ++ospreyHandlers;
                    ospreyEnabled += (ospreyHandler.enabled && ospreyHandler.handler != 0u) ? 1u : 0u;
                }
            }
            std::printf("[osprey irq] vblank #%llu intcMask=0x%x handlers=%zu enabled=%zu pending=%zu:", ospreyVblanks,
                        mask, ospreyHandlers, ospreyEnabled, m_pendingInvocations.size());
            for (const auto &[ospreyId, ospreyHandler] : m_intcHandlers)
            {
                if (ospreyHandler.cause == 2u)
                {
                    std::printf(" id=%d fn=0x%x en=%d known=%d order=%llu", ospreyId, ospreyHandler.handler,
                                ospreyHandler.enabled ? 1 : 0, m_runtime.hasFunction(ospreyHandler.handler) ? 1 : 0,
                                static_cast<unsigned long long>(ospreyHandler.order));
                }
            }
            std::printf("\n");
        }
    }
    if (dmac && cause == 3u)osp"}},
    // Performance counter PCR0 counts cycles.
    {94, {EE_SCHEDULER_CPP, R"osp(    const uint64_t elapsed = std::max<uint64_t>(1u, cycles);
    m_eeCycle += elapsed;
)osp",
          R"osp(    const uint64_t elapsed = std::max<uint64_t>(1u, cycles);
    m_eeCycle += elapsed;
    if (GuestThread *ospreyThread = currentThread())
    {
        ospreyThread->activeContext().cop0_perf += static_cast<uint32_t>(elapsed); // osprey: PCR0 counts cycles
    }
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
