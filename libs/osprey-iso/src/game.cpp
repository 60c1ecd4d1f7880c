/*
 * Holds the table of games that inspect_disc can recognise, with the memory layout and runtime
 * addresses that belong to one exact executable. A disc is matched by the digest of its boot file,
 * so the addresses apply only to the file with that digest. supported_game_list turns such a table
 * into the names an error message shows.
 */
#include "osprey/iso/game.hpp"

#include <fmt/format.h>

namespace osprey::iso {

namespace {

// The digest of the supported boot executable comes from the build settings;
// empty means that no disc is recognised.
constexpr std::string_view SUPPORTED_ELF_SHA1 = OSPREY_SUPPORTED_ELF_SHA1;

}  // namespace

// Each entry joins a function name and its address as name@0xADDRESS, with eight hex digits. The
// size is part of the type: one entry too many does not compile, but one too few leaves an empty
// text at the end, so change the 68 together with the list. Every address here lies inside the
// code range of the game below and before its first no_code range at 0x45A600.
const std::array<std::string_view, 68> RUNTIME_BINDINGS = {
    // Inter-processor commands and remote calls.
    "sceSifGetSreg@0x00350210",
    "sceSifInitCmd@0x00350258",
    "sceSifExitCmd@0x003504D8",
    "sceSifAddCmdHandler@0x00350540",
    "sceSifRemoveCmdHandler@0x00350570",
    "sceSifSendCmd@0x003506D0",
    "sceSifWriteBackDCache@0x00350878",
    "sceSifInitRpc@0x00350928",
    "sceSifExitRpc@0x00350AC8",
    "sceSifGetOtherData@0x00350E10",
    "sceSifBindRpc@0x00351068",
    "sceSifCallRpc@0x00351238",
    "sceSifCheckStatRpc@0x00351428",
    "sceSifSetRpcQueue@0x00351468",
    "sceSifRegisterRpc@0x00351500",
    "sceSifRpcLoop@0x00351918",
    // File I/O.
    "sceFsInit@0x00351FB0",
    "sceOpen@0x00352280",
    "sceClose@0x00352508",
    "sceLseek@0x00352688",
    "sceRead@0x003528C0",
    "sceWrite@0x00352B20",
    "sceIoctl@0x00352DE0",
    // IOP heap, memory, modules and reset.
    "sceSifInitIopHeap@0x00355038",
    "sceSifAllocIopHeap@0x003550C0",
    "sceSifAllocSysMemory@0x00355130",
    "sceSifFreeIopHeap@0x003551B0",
    "sceSifFreeSysMemory@0x00355228",
    "sceSifLoadIopHeap@0x00355248",
    "sceSifLoadModuleBuffer@0x00355D20",
    "sceSifLoadModule@0x00355F88",
    "sceSifResetIop@0x003562E8",
    "sceSifIsAliveIop@0x00356428",
    "sceSifSyncIop@0x00356450",
    "sceSifRebootIop@0x00356488",
    // Disc drive.
    "sceCdGetError@0x003576D8",
    "sceCdLayerSearchFile@0x00357CB0",
    "sceCdSearchFile@0x00357FC8",
    "sceCdNcmdDiskReady@0x00358158",
    "sceCdSync@0x003581F0",
    "sceCdSyncS@0x00358290",
    "sceCdInit@0x00358470",
    "sceCdDiskReady@0x00358750",
    "sceCdMmode@0x00358938",
    "sceCdRead@0x00358A08",
    "sceCdGetDiskType@0x00358BE8",
    "sceCdReadClock@0x00358C80",
    "sceCdTrayReq@0x00358D78",
    // Gamepads.
    "scePadInit@0x00130508",
    "scePadEnd@0x001306E8",
    "scePadPortOpen@0x00130768",
    "scePadGetDmaStr@0x00130A08",
    "scePadRead@0x00130AB8",
    "scePadGetState@0x00130B38",
    "scePadSetReqState@0x00130BE8",
    "scePadGetReqState@0x00130C50",
    "scePadInfoMode@0x00130F18",
    "scePadSetMainMode@0x00131050",
    "scePadSetActDirect@0x00131108",
    "scePadSetActAlign@0x001311C8",
    "scePadGetButtonMask@0x001312A0",
    "scePadSetButtonInfo@0x00131358",
    "scePadInfoPressMode@0x00131408",
    "scePadEnterPressMode@0x00131468",
    "scePadSetVrefParam@0x00131518",
    "scePadGetPortMax@0x001315E8",
    "scePadGetSlotMax@0x00131650",
    "scePadGetModVersion@0x001316B8",
};

// The ranges are start and end addresses. Code ends at 0x542570, where ctors begins, and ctors
// ends at 0x5426BC, where the last data range begins. The two no_code ranges lie inside code and
// are repeated as data, and frame_limit falls inside the last data range. The numbers depend on
// each other and on the digest, so they change as a set.
const std::vector<KnownGame> SUPPORTED_GAMES = {
    KnownGame{
        .title = "Manhunt",
        .region = "USA",
        .serial = "SLUS_208.27",
        .boot2 = "cdrom0:\\SLUS_208.27;1",
        .version = "1.02",
        .elf_sha1 = SUPPORTED_ELF_SHA1,
        .layout =
            CodeLayout{
                .code = {0x100000, 0x542570},
                .ctors = {0x542570, 0x5426BC},
                .no_code = {{0x45A600, 0x48CF58}, {0x48E2F8, 0x53C500}},
                .data = {{0x45A600, 0x48CF58}, {0x48E2F8, 0x53C500}, {0x5426BC, 0x548B00}},
            },
        .bindings = RUNTIME_BINDINGS,
        .frame_limit = 0x548960,
    },
};

// Keeps the table's order, one text per game, such as "Manhunt (USA, SLUS_208.27)"; an empty table
// gives an empty list.
std::vector<std::string> supported_game_list(std::span<const KnownGame> games) {
  std::vector<std::string> list;
  list.reserve(games.size());
  for (const KnownGame& game : games) list.push_back(fmt::format("{} ({}, {})", game.title, game.region, game.serial));
  return list;
}

}  // namespace osprey::iso
