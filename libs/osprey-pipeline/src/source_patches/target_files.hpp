/*
 * Gives one name to each source file that the patch entries target, so that a table entry and the
 * staging step agree on the same text. Staging builds its key from the destination path, starting
 * at the last component that names a staged tree and joining the components with '/', then asks
 * the patcher whether that key has patches. A constant must therefore begin with the tree's folder
 * and use '/' on every platform.
 */
#pragma once

// The 24 PS2Recomp files that the patch table targets, as paths relative to
// the checkout in the form of a staged file's patch key.

#include <string_view>

namespace osprey::pipeline::source_patches {

// For a destination such as stage/ps2xRuntime/src/lib/ps2_runtime.cpp, patch_key drops the leading
// stage folder and yields exactly this text. Eight of the ten entries in VIDEO edit this one file,
// so their search texts must keep matching after the entries applied before them.
inline constexpr std::string_view PS2_RUNTIME_CPP = "ps2xRuntime/src/lib/ps2_runtime.cpp";
inline constexpr std::string_view STATE_H = "ps2xRuntime/src/lib/Kernel/Syscalls/Helpers/State.h";
inline constexpr std::string_view SYSTEM_CPP = "ps2xRuntime/src/lib/Kernel/Syscalls/System.cpp";
// Keys in the ps2xIOP tree follow the same rule: the tree's own folder name stays in the key as
// its first component.
inline constexpr std::string_view IOP_CDVD_CPP = "ps2xIOP/src/emulator/imports/iop_cdvd.cpp";
inline constexpr std::string_view SUPPORT_H = "ps2xRuntime/src/lib/Kernel/Stubs/Helpers/Support.h";
inline constexpr std::string_view FILEIO_CPP = "ps2xRuntime/src/lib/Kernel/Syscalls/FileIO.cpp";
inline constexpr std::string_view IOP_KERNEL_CPP = "ps2xIOP/src/emulator/core/iop_kernel.cpp";
inline constexpr std::string_view IOP_EMULATOR_CPP = "ps2xIOP/src/emulator/iop_emulator.cpp";
inline constexpr std::string_view IOP_SUBSYSTEM_CPP = "ps2xIOP/src/iop_subsystem.cpp";
inline constexpr std::string_view IOP_RPC_CPP = "ps2xIOP/src/emulator/services/iop_rpc.cpp";
inline constexpr std::string_view RPC_CPP = "ps2xRuntime/src/lib/Kernel/Syscalls/RPC.cpp";
inline constexpr std::string_view PS2_IPU_CPP = "ps2xRuntime/src/lib/ps2_ipu.cpp";
inline constexpr std::string_view PS2_IPU_H = "ps2xRuntime/include/runtime/ps2_ipu.h";
inline constexpr std::string_view PS2_MEMORY_CPP = "ps2xRuntime/src/lib/ps2_memory.cpp";
inline constexpr std::string_view PS2_MEMORY_H = "ps2xRuntime/include/runtime/ps2_memory.h";
inline constexpr std::string_view EE_SCHEDULER_CPP = "ps2xRuntime/src/lib/Kernel/EeScheduler.cpp";
inline constexpr std::string_view DECI2_CPP = "ps2xRuntime/src/lib/Kernel/Syscalls/Deci2.cpp";
// VIDEO has two entries for this file that belong together: one inserts a std::getenv call, the
// other adds the <cstdlib> include that declares it.
inline constexpr std::string_view PS2_DEBUG_PANEL_CPP = "ps2xRuntime/src/lib/ps2_debug_panel.cpp";
inline constexpr std::string_view GS_CPU_BACKEND_CPP = "ps2xRuntime/src/lib/gs/gs_cpu_backend.cpp";
inline constexpr std::string_view VIF1_INTERPRETER_CPP = "ps2xRuntime/src/lib/ps2_vif1_interpreter.cpp";
inline constexpr std::string_view PS2_IOP_HOST_CPP = "ps2xRuntime/src/lib/ps2_iop_host.cpp";
inline constexpr std::string_view MCSERV_CPP = "ps2xIOP/src/modules/mcserv.cpp";
inline constexpr std::string_view MEMORY_CARD_CPP = "ps2xRuntime/src/lib/Kernel/Stubs/MemoryCard.cpp";
inline constexpr std::string_view PS2_PAD_CPP = "ps2xRuntime/src/lib/ps2_pad.cpp";

}  // namespace osprey::pipeline::source_patches
