/*
 * Holds a constant table of the environment variables that the patched runtime reads, and
 * publishes it as one read-only span. Each row joins a variable's name, when it is read, the
 * values it takes and its effect with the numbers of the source patches concerned. Those numbers
 * are plain integers that refer to the patch table, so renumbering a patch means changing the
 * lists here as well. The memory-layout patches, 0 to 10, are in no list: their replacement texts
 * read no environment variable.
 */
#include <array>

#include "osprey/pipeline/source_patch.hpp"
#include "osprey_game_interface.h"

namespace osprey::pipeline {
namespace {

// The entries' lists live in arrays of their own so that the table can hold
// spans of them.
constexpr int FULLSCREEN[] = {98, 99};
// A patch may serve several variables: 98 is in the first eight lists, and 99 in those for full
// screen, VSYNC and window scale.
constexpr int VSYNC[] = {98, 99};
constexpr int SMOOTH[] = {98, 100};
constexpr int FPS_COUNTER[] = {98, 102};
constexpr int ASPECT[] = {98, 101};
constexpr int WINDOW_SCALE[] = {98, 99};
// The address and the value are separate variables served by the same two patches. Each is off
// when unset, so the limit byte is written only when both are given.
constexpr int FRAME_LIMIT_ADDR[] = {98, 102};
constexpr int FRAME_LIMIT[] = {98, 102};
// Patch 73 is also the one behind TRACE_PAD, so a change to it concerns both variables.
constexpr int KEYBOARD[] = {73};
constexpr int DEBUG_PANEL[] = {49};
// Shared with TRACE_THREADS: patch 41 both accounts the cycles of a yield and reports the yield
// rate.
constexpr int YIELD_CYCLES[] = {41};
constexpr int DISPATCH_CYCLES[] = {63};
constexpr int DUMP_FRAME[] = {40};
constexpr int WATCH[] = {93};
constexpr int TRACE_CD[] = {12, 86};
// Includes both patches of TRACE_CD, so this variable also turns on the CD read and EE-side server
// traces that the other one covers.
constexpr int TRACE_IOP[] = {12, 20, 22, 23, 26, 86};
constexpr int TRACE_IOP_THREADS[] = {18, 19};
constexpr int TRACE_IOP_DUMP[] = {89};
// Entry 56 acts on the error flag that entry 52 sets only while tracing.
constexpr int TRACE_IPU[] = {28, 29, 31, 33, 36, 37, 52, 53, 54};
constexpr int TRACE_THREADS[] = {41, 80, 81};
constexpr int TRACE_EVENTS[] = {61};
constexpr int TRACE_GS[] = {44, 75};
constexpr int TRACE_MC[] = {64};
constexpr int TRACE_PAD[] = {73};
constexpr int TRACE_FILES[] = {76};
constexpr int TRACE_IO[] = {77, 78};
constexpr int TRACE_DMA[] = {82};
constexpr int TRACE_RPC[] = {87, 91, 92};

// Shortens the rows below; OSPREY_DUMP_FRAME is the one row that is read every frame instead.
constexpr auto ONCE = EnvRead::Once;
// Value text of the switches that go by the variable being there, in contrast to the "flag" rows,
// which name a default.
constexpr std::string_view PRESENT = "present";

// The size is written out, so an added row needs a larger count or the table does not compile. The
// first eight names come from game_env constants and follow a change made there; the others are
// literals to be kept in step with the patches by hand.
constexpr std::array<RuntimeVariable, 28> VARIABLES{{
    {game_env::FULLSCREEN, ONCE, "flag, off", "borderless full-screen window", FULLSCREEN},
    {game_env::VSYNC, ONCE, "flag, on", "VSYNC hint when the window is created", VSYNC},
    {game_env::SMOOTH, ONCE, "flag, on", "bilinear filtering of the frame texture, else point filtering", SMOOTH},
    {game_env::FPS_COUNTER, ONCE, "flag, off", "frames-per-second counter in the top-left corner", FPS_COUNTER},
    {game_env::ASPECT, ONCE, "text; exactly \"stretch\" stretches; anything else or unset keeps the aspect",
     "frame scaling", ASPECT},
    {game_env::WINDOW_SCALE, ONCE,
     "decimal integer clamped to 1..4 (text that is not a number gives 1); unset 2",
     "initial window size 640 x scale by 480 x scale", WINDOW_SCALE},
    {game_env::FRAME_LIMIT_ADDR, ONCE, "hexadecimal guest address, \"0x\" allowed; unset 0 = off",
     "address of the game's frame-limit byte", FRAME_LIMIT_ADDR},
    {game_env::FRAME_LIMIT, ONCE, "decimal integer; unset 0 = off",
     "value written into the frame-limit byte after every frame when above 0", FRAME_LIMIT},
    {"OSPREY_KEYBOARD", ONCE, PRESENT, "the keyboard also drives pad port 0", KEYBOARD},
    {"OSPREY_DEBUG_PANEL", ONCE, PRESENT, "the runtime's debug panel is visible at start", DEBUG_PANEL},
    {"OSPREY_YIELD_CYCLES", ONCE, "decimal; unset 7000; 0 = none", "guest cycles accounted for each thread yield",
     YIELD_CYCLES},
    {"OSPREY_DISPATCH_CYCLES", ONCE, "decimal; unset 32", "guest dispatch checkpoint interval in cycles",
     DISPATCH_CYCLES},
    {"OSPREY_DUMP_FRAME", EnvRead::EveryFrame, "decimal N", "per-frame log line; every Nth frame saved",
     DUMP_FRAME},
    {"OSPREY_WATCH", ONCE, "hexadecimal guest addresses separated by \",\" or \";\"",
     "watched guest words printed every 2 s", WATCH},
    {"OSPREY_TRACE_CD", ONCE, PRESENT, "CD reads; IOP binds and calls of EE-side servers", TRACE_CD},
    {"OSPREY_TRACE_IOP", ONCE, PRESENT,
     "CD imports and reads, IOP RPC dispatch, registration and waits, IOP binds and calls of EE-side servers",
     TRACE_IOP},
    {"OSPREY_TRACE_IOP_THREADS", ONCE, PRESENT, "IOP thread and semaphore imports", TRACE_IOP_THREADS},
    {"OSPREY_TRACE_IOP_DUMP", ONCE, PRESENT, "IOP thread table every 5 s", TRACE_IOP_DUMP},
    {"OSPREY_TRACE_IPU", ONCE, PRESENT,
     "IPU and IPU DMA traces, the command history, and the RAM dump after an IPU error", TRACE_IPU},
    // Entry 41 tests the switch again at each of its reports (every 100,000th yield).
    {"OSPREY_TRACE_THREADS", ONCE, PRESENT, "yield rate, held interrupts, vblank handler table", TRACE_THREADS},
    {"OSPREY_TRACE_EVENTS", ONCE, PRESENT, "scheduler event statistics every 2 s", TRACE_EVENTS},
    {"OSPREY_TRACE_GS", ONCE, PRESENT, "display-mode changes, GS statistics every 2 s", TRACE_GS},
    {"OSPREY_TRACE_MC", ONCE, PRESENT, "memory-card RPC results", TRACE_MC},
    {"OSPREY_TRACE_PAD", ONCE, PRESENT, "connected gamepads once a second", TRACE_PAD},
    {"OSPREY_TRACE_FILES", ONCE, PRESENT, "file opens", TRACE_FILES},
    {"OSPREY_TRACE_IO", ONCE, PRESENT, "reads of the watched I/O registers, VIF1 MSKPATH3 changes", TRACE_IO},
    {"OSPREY_TRACE_DMA", ONCE, PRESENT, "DMA starts per channel every 2 s", TRACE_DMA},
    {"OSPREY_TRACE_RPC", ONCE, PRESENT, "EE RPC call statistics, RPC releases and callback starts", TRACE_RPC},
}};

}  // namespace

// With constinit the span is set at compile time, so code that runs during static initialisation
// can already read it. It owns nothing and points into VARIABLES, whose rows point into the arrays
// above; all of them last for the whole program.
constinit const std::span<const RuntimeVariable> RUNTIME_ENVIRONMENT{VARIABLES};

}  // namespace osprey::pipeline
