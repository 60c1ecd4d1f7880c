/*
 * Holds source edits as pairs of text, the passage to find and the passage that replaces it; the
 * inserted C++ runs in the patched runtime, not here. Its settings come from environment
 * variables, and ospreyVideo() reads the display ones once, at its first call, so later changes
 * have no effect. Window creation, texture filter, scaling, frame limit and counter all draw on
 * that one object. The flip count links two edits: one raises it when the display buffer changes,
 * the other shows its growth over about a second. Staging turns CRLF into LF before patching, so
 * the search texts use plain LF.
 */
#pragma once

// Video output: the display settings and the frame limit that osprey passes,
// a frames-per-second counter, the debug panel hidden at start, and frame
// dumps, GS statistics and watched memory words for diagnosis.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

// Order matters: entry 93 searches for a line that entry 75 inserts, so 75 must be applied first.
// Entries 40 and 75 end by repeating the assignments they matched, which keeps the flip test ahead
// of the update of s_lastDisplayFbp; after it, the two values would be equal and no flip would
// count. Entry 98 must stay at file scope above the code using its names. OSPREY_DUMP_FRAME=10
// dumps frames 10, 20 and 30, while 0 only logs. Window scale 9 is clamped to 4, giving 2560 by
// 1920. Masking turns watched address 20100000 into offset 100000 (hex).
inline constexpr std::array<NumberedPatch, 10> VIDEO{{
    // Counts display-buffer flips; OSPREY_DUMP_FRAME frame log and dumps.
    {40, {PS2_RUNTIME_CPP, R"osp(    s_lastDisplayFbp = displayFbp;
    s_lastSourceFbp = sourceFbp;
)osp",
          R"osp(    if (displayFbp != s_lastDisplayFbp)
    {
        ++g_ospreyFlips; // osprey: a frame that the game showed
    }
    if (const char *ospreyDumpSetting = std::getenv("OSPREY_DUMP_FRAME"))
    {
        static uint64_t ospreyDumpCount = 0u;
        const unsigned long ospreyEvery = std::strtoul(ospreyDumpSetting, nullptr, 10);
        uint64_t ospreySum = 0u;
        for (size_t i = 0; i + 4u <= s_scratch.size(); i += 3988u)
        {
            ospreySum += static_cast<uint64_t>(s_scratch[i]) + s_scratch[i + 1u] + s_scratch[i + 2u];
        }
        {
            std::ofstream ospreyLog("osprey-frames.log", std::ios::app);
            ospreyLog << (ospreyDumpCount + 1u) << " tick=" << currentTick << " disp=" << displayFbp
                      << " src=" << sourceFbp << " pref=" << (usedPreferredDisplaySource ? 1 : 0)
                      << " sum=" << ospreySum << "\n";
        }
        if (ospreyEvery != 0u)
        {
            ++ospreyDumpCount;
            if (ospreyDumpCount % ospreyEvery == 0u && !s_scratch.empty())
            {
                std::ofstream ospreyFrame("osprey-frame-" + std::to_string(ospreyDumpCount) + ".rgba",
                                          std::ios::binary | std::ios::trunc);
                ospreyFrame.write(reinterpret_cast<const char *>(s_scratch.data()),
                                  static_cast<std::streamsize>(s_scratch.size()));
                std::ofstream ospreyInfo("osprey-frame.txt", std::ios::trunc);
                ospreyInfo << width << " " << height << " dispfbp=" << displayFbp << " srcfbp=" << sourceFbp << "\n";
            }
        }
    }
    s_lastDisplayFbp = displayFbp;
    s_lastSourceFbp = sourceFbp;
)osp"}},
    // Debug panel hidden at start unless OSPREY_DEBUG_PANEL is set.
    {49, {PS2_DEBUG_PANEL_CPP, R"osp(    if (IsKeyPressed(KEY_F1))
    {
        toggleVisible();
    }
)osp",
          R"osp(    // osprey: the panel starts hidden unless OSPREY_DEBUG_PANEL is set; F1 still toggles it
    static const bool ospreyPanelChosen = [this]()
    {
        if (std::getenv("OSPREY_DEBUG_PANEL") == nullptr)
        {
            m_visible = false;
        }
        return true;
    }();
    (void)ospreyPanelChosen;
    if (IsKeyPressed(KEY_F1))
    {
        toggleVisible();
    }
)osp"}},
    // Includes.
    {50, {PS2_DEBUG_PANEL_CPP, R"osp(#include "ps2_debug_panel.h"
)osp",
          R"osp(#include "ps2_debug_panel.h"
#include <cstdlib>
)osp"}},
    // GS statistics every 2 s (after entry 40's block).
    {75, {PS2_RUNTIME_CPP, R"osp(    s_lastDisplayFbp = displayFbp;
    s_lastSourceFbp = sourceFbp;
    s_lastPreferred)osp",
          R"osp(    static const bool ospreyGsStats = std::getenv("OSPREY_TRACE_GS") != nullptr;
    if (ospreyGsStats)
    {
        static double ospreyLastGsReport = GetTime();
        static uint64_t ospreyDma0 = 0u;
        static uint64_t ospreyGif0 = 0u;
        static uint64_t ospreyVif0 = 0u;
        static uint64_t ospreyGsw0 = 0u;
        static uint64_t ospreyPacked0 = 0u;
        if (GetTime() - ospreyLastGsReport >= 2.0)
        {
            ospreyLastGsReport = GetTime();
            const uint64_t ospreyDma = rt->memory().dmaStartCount();
            const uint64_t ospreyGif = rt->memory().gifCopyCount();
            const uint64_t ospreyVif = rt->memory().vifWriteCount();
            const uint64_t ospreyGsw = rt->memory().gsWriteCount();
            const uint64_t ospreyPacked = rt->gs().nativePackedGIFPacketCount();
            const GSDebugSnapshot ospreySnapshot = rt->gs().getDebugSnapshot();
            std::printf("[osprey gsstat] tick=%llu disp=%u src=%u dma=%llu gif=%llu vif=%llu gsw=%llu packed=%llu "
                        "ctx0 fbp=%u fbw=%u psm=%u ctx1 fbp=%u fbw=%u\n",
                        static_cast<unsigned long long>(currentTick), displayFbp, sourceFbp,
                        static_cast<unsigned long long>(ospreyDma - ospreyDma0),
                        static_cast<unsigned long long>(ospreyGif - ospreyGif0),
                        static_cast<unsigned long long>(ospreyVif - ospreyVif0),
                        static_cast<unsigned long long>(ospreyGsw - ospreyGsw0),
                        static_cast<unsigned long long>(ospreyPacked - ospreyPacked0), ospreySnapshot.ctx[0].frame.fbp,
                        ospreySnapshot.ctx[0].frame.fbw, static_cast<unsigned>(ospreySnapshot.ctx[0].frame.psm),
                        ospreySnapshot.ctx[1].frame.fbp, ospreySnapshot.ctx[1].frame.fbw);
            ospreyDma0 = ospreyDma;
            ospreyGif0 = ospreyGif;
            ospreyVif0 = ospreyVif;
            ospreyGsw0 = ospreyGsw;
            ospreyPacked0 = ospreyPacked;
        }
    }
    s_lastDisplayFbp = displayFbp;
    s_lastSourceFbp = sourceFbp;
    s_lastPreferred)osp"}},
    // OSPREY_WATCH: watched guest words every 2 s (before entry 75's switch).
    {93, {PS2_RUNTIME_CPP, R"osp(    static const bool ospreyGsStats = std::getenv("OSPREY_TRACE_GS") != nullptr;
)osp",
          R"osp(    static const std::vector<uint32_t> ospreyWatch = []()
    {
        std::vector<uint32_t> ospreyAddresses;
        const char *ospreyList = std::getenv("OSPREY_WATCH");
        const std::string ospreyText = ospreyList ? ospreyList : "";
        size_t ospreyStart = 0u;
        while (ospreyStart < ospreyText.size())
        {
            const size_t ospreyEnd = ospreyText.find_first_of(",;", ospreyStart);
            const std::string ospreyPiece = ospreyText.substr(ospreyStart, ospreyEnd - ospreyStart);
            ospreyAddresses.push_back(static_cast<uint32_t>(std::strtoul(ospreyPiece.c_str(), nullptr, 16)));
            if (ospreyEnd == std::string::npos)
            {
                break;
            }
            ospreyStart = ospreyEnd + 1u;
        }
        return ospreyAddresses;
    }();
    if (!ospreyWatch.empty())
    {
        static double ospreyLastWatch = GetTime();
        if (GetTime() - ospreyLastWatch >= 2.0)
        {
            ospreyLastWatch = GetTime();
            std::printf("[osprey watch] tick=%llu", static_cast<unsigned long long>(currentTick));
            const uint8_t *ospreyRam = rt->memory().getRDRAM();
            for (const uint32_t ospreyAddress : ospreyWatch)
            {
                const uint32_t ospreyOffset = ospreyAddress & 0x1FFFFFFu;
                int32_t ospreyWord = 0;
                if (ospreyRam && static_cast<uint64_t>(ospreyOffset) + 4u <= PS2_RAM_SIZE)
                {
                    std::memcpy(&ospreyWord, ospreyRam + ospreyOffset, sizeof(ospreyWord));
                }
                std::printf(" %x=%d", ospreyAddress, ospreyWord);
            }
            std::printf("\n");
        }
    }
    static const bool ospreyGsStats = std::getenv("OSPREY_TRACE_GS") != nullptr;
)osp"}},
    // OspreyVideo (the display settings) and g_ospreyFlips.
    {98, {PS2_RUNTIME_CPP, R"osp(static constexpr int HOST_WINDOW_HEIGHT = DEFAULT_DISPLAY_HEIGHT;
#endif
)osp",
          R"osp(static constexpr int HOST_WINDOW_HEIGHT = DEFAULT_DISPLAY_HEIGHT;
#endif

// osprey: the display settings that the launcher passes, read once.
struct OspreyVideo
{
    bool fullscreen = false;
    bool vsync = true;
    bool smooth = true;
    bool fpsCounter = false;
    bool stretch = false;
    int scale = 2;
    uint32_t frameLimitAddress = 0u;
    int frameLimit = 0;
};

// A flag is on when its first character is 1, t or y, off when set otherwise.
static bool ospreyFlag(const char *name, bool unset)
{
    const char *ospreyValue = std::getenv(name);
    if (!ospreyValue)
    {
        return unset;
    }
    return ospreyValue[0] == '1' || ospreyValue[0] == 't' || ospreyValue[0] == 'y';
}

// A decimal integer as atoi reads it, kept within the range of int.
static int ospreyInteger(const char *text)
{
    const long ospreyValue = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(ospreyValue, INT_MIN, INT_MAX));
}

static const OspreyVideo &ospreyVideo()
{
    static const OspreyVideo ospreySettings = []()
    {
        OspreyVideo video;
        video.fullscreen = ospreyFlag("OSPREY_FULLSCREEN", false);
        video.vsync = ospreyFlag("OSPREY_VSYNC", true);
        video.smooth = ospreyFlag("OSPREY_SMOOTH", true);
        video.fpsCounter = ospreyFlag("OSPREY_FPS_COUNTER", false);
        const char *ospreyAspect = std::getenv("OSPREY_ASPECT");
        video.stretch = ospreyAspect && std::strcmp(ospreyAspect, "stretch") == 0;
        if (const char *ospreyScale = std::getenv("OSPREY_WINDOW_SCALE"))
        {
            video.scale = std::clamp(ospreyInteger(ospreyScale), 1, 4);
        }
        if (const char *ospreyAddress = std::getenv("OSPREY_FRAME_LIMIT_ADDR"))
        {
            video.frameLimitAddress = static_cast<uint32_t>(std::strtoul(ospreyAddress, nullptr, 16));
        }
        if (const char *ospreyLimit = std::getenv("OSPREY_FRAME_LIMIT"))
        {
            video.frameLimit = ospreyInteger(ospreyLimit);
        }
        return video;
    }();
    return ospreySettings;
}

// osprey: display-buffer changes, that is frames that the game showed.
static uint64_t g_ospreyFlips = 0u;
)osp"}},
    // Window creation: VSYNC hint, size, borderless full screen.
    {99, {PS2_RUNTIME_CPP, R"osp(        SetConfigFlags(FLAG_WINDOW_RESIZABLE);
        InitWindow(HOST_WINDOW_WIDTH, HOST_WINDOW_HEIGHT, title);
        InitAudioDevice();
)osp",
          R"osp(        // osprey: VSYNC, window size and full screen from the display settings
        SetConfigFlags(FLAG_WINDOW_RESIZABLE | (ospreyVideo().vsync ? FLAG_VSYNC_HINT : 0u));
        InitWindow(640 * ospreyVideo().scale, 480 * ospreyVideo().scale, title);
        if (ospreyVideo().fullscreen)
        {
            ToggleBorderlessWindowed();
        }
        InitAudioDevice();
)osp"}},
    // Frame texture filter.
    {100, {PS2_RUNTIME_CPP, R"osp(    Texture2D frameTex = LoadTextureFromImage(blank);
    UnloadImage(blank);
)osp",
           R"osp(    Texture2D frameTex = LoadTextureFromImage(blank);
    UnloadImage(blank);
    SetTextureFilter(frameTex, ospreyVideo().smooth ? TEXTURE_FILTER_BILINEAR : TEXTURE_FILTER_POINT); // osprey
)osp"}},
    // Frame scaling: stretch or keep the aspect.
    {101, {PS2_RUNTIME_CPP, R"osp(        const float scale = std::min(screenWidth / srcWidth, screenHeight / srcHeight);
        const float dstWidth = srcWidth * scale;
        const float dstHeight = srcHeight * scale;
)osp",
           R"osp(        const float scale = std::min(screenWidth / srcWidth, screenHeight / srcHeight);
        // osprey: stretch to the window, or keep the aspect
        const float dstWidth = ospreyVideo().stretch ? screenWidth : srcWidth * scale;
        const float dstHeight = ospreyVideo().stretch ? screenHeight : srcHeight * scale;
)osp"}},
    // Writes the frame-limit byte after every frame; FPS counter.
    {102, {PS2_RUNTIME_CPP, R"osp(        DrawTexturePro(frameTex, srcRect, dstRect, Vector2{0.0f, 0.0f}, 0.0f, WHITE);
)osp",
           R"osp(        DrawTexturePro(frameTex, srcRect, dstRect, Vector2{0.0f, 0.0f}, 0.0f, WHITE);
        {
            // osprey: the game keeps its frame limit in this byte
            const OspreyVideo &ospreySettings = ospreyVideo();
            if (ospreySettings.frameLimitAddress != 0u && ospreySettings.frameLimit > 0)
            {
                const uint32_t ospreyOffset = ospreySettings.frameLimitAddress & 0x1FFFFFFu;
                uint8_t *ospreyRam = m_memory.getRDRAM();
                const uint8_t ospreyLimit = static_cast<uint8_t>(ospreySettings.frameLimit);
                if (ospreyRam && ospreyOffset < PS2_RAM_SIZE && ospreyRam[ospreyOffset] != ospreyLimit)
                {
                    ospreyRam[ospreyOffset] = ospreyLimit;
                }
            }
            if (ospreySettings.fpsCounter)
            {
                static double ospreyFpsTime = GetTime();
                static uint64_t ospreyFpsFlips = 0u;
                static int ospreyFpsShown = 0;
                if (GetTime() - ospreyFpsTime >= 1.0)
                {
                    ospreyFpsShown = static_cast<int>(g_ospreyFlips - ospreyFpsFlips);
                    ospreyFpsFlips = g_ospreyFlips;
                    ospreyFpsTime = GetTime();
                }
                char ospreyText[32];
                std::snprintf(ospreyText, sizeof(ospreyText), "%d FPS", ospreyFpsShown);
                const int ospreyFontSize = std::max(16, GetScreenHeight() / 30);
                DrawText(ospreyText, 11, 11, ospreyFontSize, BLACK);
                DrawText(ospreyText, 10, 10, ospreyFontSize, YELLOW);
            }
        }
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
