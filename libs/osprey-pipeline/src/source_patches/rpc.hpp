/*
 * Lets IOP modules call RPC servers that live in the game's EE code, and adds traces switched on
 * by environment variables. SifRegisterRpc records a server by its sid and sets two function
 * pointers, which stay null on the IOP side until then. An IOP bind looks the sid up and writes
 * the server's addresses into the client structure; a later IOP call reads them back, copies the
 * send data to the EE buffer, runs the server function and copies its reply to IOP memory. So the
 * order is register, bind, call, and a mutex guards the table of recorded servers.
 */
#pragma once

// RPC between the EE and the IOP: servers that the game registers on the EE
// can be bound and called by IOP modules, a woken IOP RPC loop enters its
// loop again, and RPC traffic can be traced.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

// The server entry is copied under the mutex, which is released before the guest function runs, so
// that function can register a server without blocking on the same lock. The stack pointer starts
// 0x40 below the end of the 0x8000-byte block: a block at 0x200000 gives 0x207FC0. Register 2
// returns the reply's guest address; with 0 nothing is copied back. Data above 0x10000 bytes is
// not copied, though the call still runs. Entry 90 sets register 31 before the sleep, while the
// thread's context is still current. Applying 83 before 88 puts the map header above the code
// using it.
inline constexpr std::array<NumberedPatch, 13> RPC{{
    // Includes for the traces.
    {21, {IOP_RPC_CPP, R"osp(#include <algorithm>
)osp",
          R"osp(#include <algorithm>
#include <cstdio>
#include <cstdlib>
)osp"}},
    // Trace of IOP RPC dispatch.
    {22, {IOP_RPC_CPP, R"osp(        const auto serverIt = m_servers.find(request.sid);
        if (serverIt == m_servers.end() || serverIt->second.function == 0u)
            return result;
)osp",
          R"osp(        const auto serverIt = m_servers.find(request.sid);
        static const bool ospreyTraceDispatch = std::getenv("OSPREY_TRACE_IOP") != nullptr;
        if (ospreyTraceDispatch)
        {
            std::printf("[osprey iop] rpc sid=0x%x fn=%u found=%d\n", request.sid, request.function,
                        serverIt != m_servers.end() ? 1 : 0);
        }
        if (serverIt == m_servers.end() || serverIt->second.function == 0u)
            return result;
)osp"}},
    // Trace of IOP RPC server registration.
    {23, {IOP_RPC_CPP, R"osp(            m_servers[server.sid] = server;
)osp",
          R"osp(            m_servers[server.sid] = server;
            static const bool ospreyTraceRegister = std::getenv("OSPREY_TRACE_IOP") != nullptr;
            if (ospreyTraceRegister)
            {
                std::printf("[osprey iop] register sid=0x%x fn=0x%x\n", server.sid, server.function);
            }
)osp"}},
    // Trace of the RPC wait loop.
    {26, {IOP_EMULATOR_CPP, R"osp(            while (mustWait() && totalCycles < giveUp)
                runCycles(kSliceCycles);
            return rpc.handleRpc(request, *this);
)osp",
          R"osp(            const uint64_t ospreyWaitStart = totalCycles;
            while (mustWait() && totalCycles < giveUp)
                runCycles(kSliceCycles);
            static const bool ospreyTraceWait = std::getenv("OSPREY_TRACE_IOP") != nullptr;
            if (ospreyTraceWait && totalCycles != ospreyWaitStart)
            {
                std::printf("[osprey iop] rpc sid=0x%x waited %llu cycles%s crit=%d\n", request.sid,
                            static_cast<unsigned long long>(totalCycles - ospreyWaitStart),
                            totalCycles >= giveUp ? " (gave up)" : "", kernel.hasCriticalSectionInProgress() ? 1 : 0);
            }
            return rpc.handleRpc(request, *this);
)osp"}},
    // EE-side RPC servers that IOP modules can bind and call.
    {83, {RPC_CPP, R"osp(#include "Common.h"
#include "RPC.h"
#include "../../ps2_iop_transport.h"
)osp",
          R"osp(#include "Common.h"
#include "RPC.h"
#include "../../ps2_iop_transport.h"

// osprey: defined on the IOP side and set here once the EE registers an RPC
// server, so that IOP modules can bind and call servers of the game's EE code.
extern bool (*g_ospreyEeRpcBind)(uint32_t sid, uint32_t &server, uint32_t &buffer, uint32_t &cbuffer);
extern bool (*g_ospreyEeRpcCall)(uint32_t server, uint32_t function, uint32_t buffer, uint32_t size,
                                 uint32_t &reply);

namespace
{
    struct OspreyEeServer
    {
        uint32_t sid = 0u;
        uint32_t data = 0u;
        uint32_t function = 0u;
        uint32_t buffer = 0u;
        uint32_t cbuffer = 0u;
        uint32_t gp = 0u;
    };

    std::map<uint32_t, OspreyEeServer> g_ospreyEeServers;
    std::mutex g_ospreyEeServerMutex;
    uint8_t *g_ospreyRdram = nullptr;
    PS2Runtime *g_ospreyRuntime = nullptr;
    uint32_t g_ospreyRpcStackTop = 0u;

    bool ospreyEeRpcBind(uint32_t sid, uint32_t &server, uint32_t &buffer, uint32_t &cbuffer)
    {
        std::lock_guard<std::mutex> lock(g_ospreyEeServerMutex);
        const auto found = g_ospreyEeServers.find(sid);
        if (found == g_ospreyEeServers.end())
        {
            return false;
        }
        server = found->second.data;
        buffer = found->second.buffer;
        cbuffer = found->second.cbuffer;
        return true;
    }

    // Runs the server function at once, as the EE's RPC loop would.
    bool ospreyEeRpcCall(uint32_t server, uint32_t function, uint32_t buffer, uint32_t size, uint32_t &reply)
    {
        OspreyEeServer entry;
        uint8_t *rdram = nullptr;
        PS2Runtime *runtime = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_ospreyEeServerMutex);
            const auto found = std::find_if(g_ospreyEeServers.begin(), g_ospreyEeServers.end(),
                                            [server](const auto &item) { return item.second.data == server; });
            if (found == g_ospreyEeServers.end())
            {
                return false;
            }
            entry = found->second;
            rdram = g_ospreyRdram;
            runtime = g_ospreyRuntime;
        }
        if (!runtime || !rdram || entry.function == 0u || !runtime->hasFunction(entry.function))
        {
            return false;
        }
        if (g_ospreyRpcStackTop == 0u)
        {
            // One stack for every call from the IOP, taken at the first.
            const uint32_t ospreyStack = runtime->guestMalloc(0x8000u, 16u);
            if (ospreyStack == 0u)
            {
                return false;
            }
            g_ospreyRpcStackTop = ospreyStack + 0x8000u - 0x40u;
        }
        R5900Context ospreyContext = runtime->cpu();
        ospreyContext.pc = entry.function;
        ospreyContext.in_delay_slot = false;
        SET_GPR_U32(&ospreyContext, 4, function);
        SET_GPR_U32(&ospreyContext, 5, buffer != 0u ? buffer : entry.buffer);
        SET_GPR_U32(&ospreyContext, 6, size);
        SET_GPR_U32(&ospreyContext, 28, entry.gp);
        SET_GPR_U32(&ospreyContext, 29, g_ospreyRpcStackTop);
        SET_GPR_U32(&ospreyContext, 31, 0u);
        try
        {
            runtime->lookupFunction(entry.function)(rdram, &ospreyContext, runtime);
        }
        catch (...)
        {
            std::cerr << "[osprey] EE RPC server 0x" << std::hex << entry.sid << " function 0x" << entry.function
                      << std::dec << " could not run from an IOP call" << std::endl;
            return false;
        }
        reply = getRegU32(&ospreyContext, 2);
        return true;
    }
}
)osp"}},
    // SifRegisterRpc records the server and publishes the bind and call functions.
    {84, {RPC_CPP,
          R"osp(        RUNTIME_LOG("[SifRegisterRpc] sid=0x" << std::hex << sid << " sd=0x" << sdPtr << std::dec);
)osp",
          R"osp(        RUNTIME_LOG("[SifRegisterRpc] sid=0x" << std::hex << sid << " sd=0x" << sdPtr << std::dec);
        {
            // osprey: IOP modules may bind and call this server too
            std::lock_guard<std::mutex> ospreyLock(g_ospreyEeServerMutex);
            g_ospreyEeServers[sid] = OspreyEeServer{sid, sdPtr, func, buf, cbuf, getRegU32(ctx, 28)};
            g_ospreyRdram = rdram;
            g_ospreyRuntime = runtime;
            g_ospreyEeRpcBind = ospreyEeRpcBind;
            g_ospreyEeRpcCall = ospreyEeRpcCall;
        }
)osp"}},
    // The IOP side's pointers to the EE-side bind and call functions.
    {85, {IOP_RPC_CPP, R"osp(namespace ps2x::iop::detail
{
)osp",
          R"osp(// osprey: set by the runtime once the EE registers an RPC server
bool (*g_ospreyEeRpcBind)(uint32_t sid, uint32_t &server, uint32_t &buffer, uint32_t &cbuffer) = nullptr;
bool (*g_ospreyEeRpcCall)(uint32_t server, uint32_t function, uint32_t buffer, uint32_t size,
                          uint32_t &reply) = nullptr;

namespace ps2x::iop::detail
{
)osp"}},
    // IOP sceSifBindRpc and sceSifCallRpc reach EE-side servers.
    {86, {IOP_RPC_CPP, R"osp(        case 14: // InitRpc
        case 15:
        case 16:
            setV0(0);
            return true;
)osp",
          R"osp(        case 14: // InitRpc
            setV0(0);
            return true;
        case 15: // osprey: sceSifBindRpc(client, sid, mode) for servers of the EE
        {
            const uint32_t ospreyClient = cpu.gpr[4];
            const uint32_t ospreySid = cpu.gpr[5];
            uint32_t ospreyServer = 0u;
            uint32_t ospreyBuffer = 0u;
            uint32_t ospreyCbuffer = 0u;
            if (ospreyClient != 0u && g_ospreyEeRpcBind &&
                g_ospreyEeRpcBind(ospreySid, ospreyServer, ospreyBuffer, ospreyCbuffer))
            {
                m_memory.write32(ospreyClient + 0x14u, ospreyBuffer);
                m_memory.write32(ospreyClient + 0x18u, ospreyCbuffer);
                m_memory.write32(ospreyClient + 0x24u, ospreyServer);
            }
            static const bool ospreyTraceBind =
                std::getenv("OSPREY_TRACE_CD") != nullptr || std::getenv("OSPREY_TRACE_IOP") != nullptr;
            static uint32_t ospreyBinds = 0u;
            ++ospreyBinds;
            if (ospreyTraceBind && (ospreyBinds < 20u || ospreyBinds % 10000u == 0u))
            {
                std::printf("[osprey iop->ee] BindRpc client=0x%x sid=0x%x -> server=0x%x buf=0x%x (#%u)\n",
                            ospreyClient, ospreySid, ospreyServer, ospreyBuffer, ospreyBinds);
            }
            setV0(0);
            return true;
        }
        case 16: // osprey: sceSifCallRpc(client, fno, mode, send, ssize, recv, rsize, end, endParam)
        {
            const uint32_t ospreyClient = cpu.gpr[4];
            const uint32_t ospreyFunction = cpu.gpr[5];
            const uint32_t ospreySend = cpu.gpr[7];
            const uint32_t ospreySp = cpu.gpr[29];
            const uint32_t ospreySendSize = m_memory.read32(ospreySp + 16u);
            const uint32_t ospreyRecv = m_memory.read32(ospreySp + 20u);
            const uint32_t ospreyRecvSize = m_memory.read32(ospreySp + 24u);
            const uint32_t ospreyServer = ospreyClient != 0u ? m_memory.read32(ospreyClient + 0x24u) : 0u;
            const uint32_t ospreyEeBuffer = ospreyClient != 0u ? m_memory.read32(ospreyClient + 0x14u) : 0u;
            if (ospreyServer != 0u && g_ospreyEeRpcCall)
            {
                if (ospreySend != 0u && ospreySendSize != 0u && ospreyEeBuffer != 0u && ospreySendSize <= 0x10000u &&
                    m_memory.ownsRamRange(ospreySend, ospreySendSize))
                {
                    (void)m_host.writeGuest(ospreyEeBuffer,
                                            m_memory.ram().data() + IopMemory::physicalAddress(ospreySend),
                                            ospreySendSize);
                }
                uint32_t ospreyReply = 0u;
                if (g_ospreyEeRpcCall(ospreyServer, ospreyFunction, ospreyEeBuffer, ospreySendSize, ospreyReply) &&
                    ospreyRecv != 0u && ospreyRecvSize != 0u && ospreyReply != 0u && ospreyRecvSize <= 0x10000u &&
                    m_memory.ownsRamRange(ospreyRecv, ospreyRecvSize))
                {
                    std::vector<uint8_t> ospreyReplyBytes(ospreyRecvSize);
                    if (m_host.readGuest(ospreyReply, ospreyReplyBytes.data(), ospreyReplyBytes.size()))
                        (void)m_memory.writeRam(ospreyRecv, ospreyReplyBytes.data(), ospreyReplyBytes.size());
                }
                static const bool ospreyTraceCall =
                    std::getenv("OSPREY_TRACE_CD") != nullptr || std::getenv("OSPREY_TRACE_IOP") != nullptr;
                static uint32_t ospreyCalls = 0u;
                ++ospreyCalls;
                if (ospreyTraceCall && (ospreyCalls < 40u || ospreyCalls % 1000u == 0u))
                {
                    std::printf("[osprey iop->ee] CallRpc fno=%u send=%u recv=%u reply=0x%x (#%u)\n", ospreyFunction,
                                ospreySendSize, ospreyRecvSize, ospreyReply, ospreyCalls);
                }
            }
            setV0(0);
            return true;
        }
)osp"}},
    // EE sceSifCallRpc call statistics every 2 s.
    {87, {RPC_CPP, R"osp(        const uint32_t clientPtr = getRegU32(ctx, 4);
        const uint32_t rpcNum = getRegU32(ctx, 5);
        const uint32_t mode = getRegU32(ctx, 6);
)osp",
          R"osp(        const uint32_t clientPtr = getRegU32(ctx, 4);
        const uint32_t rpcNum = getRegU32(ctx, 5);
        const uint32_t mode = getRegU32(ctx, 6);
        static const bool ospreyTraceRpc = std::getenv("OSPREY_TRACE_RPC") != nullptr;
        if (ospreyTraceRpc)
        {
            uint32_t ospreySid = 0u;
            {
                std::lock_guard<std::mutex> lock(g_rpc_mutex);
                const auto ospreyClient = g_rpc_clients.find(clientPtr);
                if (ospreyClient != g_rpc_clients.end())
                {
                    ospreySid = ospreyClient->second.sid;
                }
            }
            static std::map<std::pair<uint32_t, uint32_t>, uint64_t> ospreyCounts;
            static std::map<std::pair<uint32_t, uint32_t>, uint32_t> ospreyCallers;
            static auto ospreyLastReport = std::chrono::steady_clock::now();
            const std::pair<uint32_t, uint32_t> ospreyKey{ospreySid, rpcNum};
            ++ospreyCounts[ospreyKey];
            ospreyCallers[ospreyKey] = getRegU32(ctx, 31);
            const auto ospreyNow = std::chrono::steady_clock::now();
            if (ospreyNow - ospreyLastReport >= std::chrono::seconds(2))
            {
                ospreyLastReport = ospreyNow;
                std::printf("[osprey rpc] 2s: cb12345 start=%llu done=%llu",
                            static_cast<unsigned long long>(g_ospreyCbStart.load()),
                            static_cast<unsigned long long>(g_ospreyCbDone.load()));
                for (const auto &[ospreyId, ospreyCount] : ospreyCounts)
                {
                    std::printf(" 0x%x/0x%x=%llu(ra=0x%x)", ospreyId.first, ospreyId.second,
                                static_cast<unsigned long long>(ospreyCount), ospreyCallers[ospreyId]);
                }
                std::printf("\n");
                ospreyCounts.clear();
            }
        }
)osp"}},
    // Includes; the RPC callback counters of the traces.
    {88, {RPC_CPP, R"osp(#include "../../ps2_iop_transport.h"
)osp",
          R"osp(#include "../../ps2_iop_transport.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>

// osprey: starts and completions of RPC end callbacks for sid 0x12345
static std::atomic<uint64_t> g_ospreyCbStart{0u};
static std::atomic<uint64_t> g_ospreyCbDone{0u};
)osp"}},
    // A woken IOP RPC loop enters the loop again.
    {90, {IOP_RPC_CPP, R"osp(        case 22: // RpcLoop
            m_kernel.sleepCurrent(cpu);
            setV0(0);
            return true;
)osp",
          R"osp(        case 22: // RpcLoop
            cpu.gpr[31] = cpu.pc; // osprey: a woken thread enters the RPC loop again
            m_kernel.sleepCurrent(cpu);
            setV0(0);
            return true;
)osp"}},
    // Trace of RPC releases.
    {91, {RPC_CPP, R"osp(                {
                    std::lock_guard<std::mutex> lock(g_rpc_mutex);
                    g_rpc_clients[clientPtr].busy = false;
                }
)osp",
          R"osp(                {
                    std::lock_guard<std::mutex> lock(g_rpc_mutex);
                    g_rpc_clients[clientPtr].busy = false;
                }
                static const bool ospreyTraceRelease = std::getenv("OSPREY_TRACE_RPC") != nullptr;
                if (ospreyTraceRelease && endFunction != 0u)
                {
                    static std::atomic<uint32_t> ospreyReleases{0u};
                    const uint32_t ospreyRelease = ++ospreyReleases;
                    if (sid == 0x12345u)
                    {
                        ++g_ospreyCbDone;
                    }
                    if (ospreyRelease < 30u || ospreyRelease % 500u == 0u)
                    {
                        std::printf("[osprey rpc] released client=0x%x sid=0x%x fn=%u callbackCompleted=%d (#%u)\n",
                                    clientPtr, sid, rpcNum, callbackCompleted ? 1 : 0, ospreyRelease);
                    }
                }
)osp"}},
    // Trace of RPC callback starts.
    {92, {RPC_CPP, R"osp(            GuestInvocation callback{};
            callback.kind = GuestInvocationKind::RpcCallback;
            callback.context = parent;
)osp",
          R"osp(            static const bool ospreyTraceCallback = std::getenv("OSPREY_TRACE_RPC") != nullptr;
            if (ospreyTraceCallback)
            {
                static std::atomic<uint32_t> ospreyStarts{0u};
                const uint32_t ospreyStart = ++ospreyStarts;
                if (sid == 0x12345u)
                {
                    ++g_ospreyCbStart;
                }
                if (ospreyStart < 30u || ospreyStart % 500u == 0u)
                {
                    std::printf("[osprey rpc] callback start client=0x%x sid=0x%x fn=0x%x (#%u)\n", clientPtr, sid,
                                callbackFunction, ospreyStart);
                }
            }
            GuestInvocation callback{};
            callback.kind = GuestInvocationKind::RpcCallback;
            callback.context = parent;
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
