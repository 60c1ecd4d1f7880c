/*
 * Holds find and replace texts for the GS CPU backend and the VIF1 interpreter. The display copy
 * is changed by wrapping: the existing lambda gets a new name, and a new copySource with the old
 * name calls it, so the code after it goes through the wrapper without being edited. The wrapper
 * passes the full height through unless the output is interlaced, in frame mode and at least 128
 * lines high. The SSE filter is inserted as a further preprocessor branch, ahead of the portable
 * one, and needs the header another entry includes.
 */
#pragma once

// GS CPU backend and VIF1: interlaced frame-mode output is read at half
// height and line-doubled, the bilinear texel filter runs in SSE on x86-64,
// texture sampling floors inline, and display modes and MSKPATH3 changes can
// be traced.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 8> GS_VIF1{{
    // The display copy lambda becomes ospreyCopySourceRaw.
    {42, {GS_CPU_BACKEND_CPP, R"osp(    auto copySource = [&]()osp",
          R"osp(    // osprey: the copy as PS2Recomp has it; copySource below wraps it
    auto ospreyCopySourceRaw = [&]()osp"}},
    // Includes for the trace.
    {43, {GS_CPU_BACKEND_CPP, R"osp(#include "runtime/gs/gs_cpu_backend.h"
)osp",
          R"osp(#include "runtime/gs/gs_cpu_backend.h"
#include <cstdio>
#include <cstdlib>
)osp"}},
    // New display copy: display-mode trace, line doubling of interlaced frame-mode output.
    {44, {GS_CPU_BACKEND_CPP, R"osp(        return true;
    };

    if (valid1 && valid2)
)osp",
          R"osp(        return true;
    };

    // osprey: interlaced output in frame mode holds one field per frame:
    // read it at half height and double its lines.
    auto copySource = [&](const GSFrameReg &displayFrame,
                          const GSDisplayReadOrigin &origin,
                          uint32_t width,
                          uint32_t height,
                          bool allowPreferred,
                          bool preserveAlpha,
                          GSFrameReg &selected,
                          std::vector<uint8_t> &pixels,
                          bool &usedPreferred) -> bool
    {
        static const bool ospreyTraceGs = std::getenv("OSPREY_TRACE_GS") != nullptr;
        if (ospreyTraceGs)
        {
            static uint64_t ospreyLastSmode2 = ~0ull;
            static uint64_t ospreyLastDisplay = ~0ull;
            const uint64_t ospreyDisplay = valid1 ? request.display1 : request.display2;
            if (request.smode2 != ospreyLastSmode2 || ospreyDisplay != ospreyLastDisplay)
            {
                std::fprintf(stderr, "[osprey gs] smode2=0x%llx display=0x%llx size=%ux%u\n",
                             static_cast<unsigned long long>(request.smode2),
                             static_cast<unsigned long long>(ospreyDisplay), width, height);
                ospreyLastSmode2 = request.smode2;
                ospreyLastDisplay = ospreyDisplay;
            }
        }
        const bool ospreyHalfHeight = smode2.interlaced && smode2.frameMode && height >= 128u;
        if (!ospreyHalfHeight)
        {
            return ospreyCopySourceRaw(displayFrame, origin, width, height, allowPreferred, preserveAlpha, selected,
                                       pixels, usedPreferred);
        }
        if (!ospreyCopySourceRaw(displayFrame, origin, width, height / 2u, allowPreferred, preserveAlpha, selected,
                                 pixels, usedPreferred))
        {
            return false;
        }
        const size_t ospreyRowBytes = static_cast<size_t>(kHostFrameWidth) * 4u;
        const size_t ospreyCopyBytes = static_cast<size_t>(std::min<uint32_t>(width, kHostFrameWidth)) * 4u;
        for (uint32_t y = height - 1u; y >= 1u; --y)
        {
            if ((static_cast<size_t>(y) + 1u) * ospreyRowBytes > pixels.size())
            {
                continue;
            }
            std::memcpy(pixels.data() + y * ospreyRowBytes, pixels.data() + (y / 2u) * ospreyRowBytes, ospreyCopyBytes);
        }
        return true;
    };

    if (valid1 && valid2)
)osp"}},
    // Bilinear texel filter in SSE on x86-64.
    {95, {GS_CPU_BACKEND_CPP, R"osp(#else
        uint32_t out = 0u;
)osp",
          R"osp(#elif defined(_M_X64) || defined(__x86_64__)
        // osprey: the portable branch's rounding calls were C library code outside
        // this function and took about half of the GS thread in sprite filters.
        const auto ospreyWiden = [](uint32_t texel)
        { return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(texel)))); };
        const __m128 ospreyC00 = ospreyWiden(c00);
        const __m128 ospreyC10 = ospreyWiden(c10);
        const __m128 ospreyC01 = ospreyWiden(c01);
        const __m128 ospreyC11 = ospreyWiden(c11);
        const __m128 ospreyFx = _mm_set1_ps(fx);
        const __m128 ospreyFy = _mm_set1_ps(fy);
        const __m128 ospreyTop = _mm_add_ps(ospreyC00, _mm_mul_ps(_mm_sub_ps(ospreyC10, ospreyC00), ospreyFx));
        const __m128 ospreyBottom = _mm_add_ps(ospreyC01, _mm_mul_ps(_mm_sub_ps(ospreyC11, ospreyC01), ospreyFx));
        const __m128 ospreyValue = _mm_add_ps(ospreyTop, _mm_mul_ps(_mm_sub_ps(ospreyBottom, ospreyTop), ospreyFy));
        // Values stay within [0, 255], where adding 0.5 and truncating rounds half away from zero.
        const __m128i ospreyRounded = _mm_cvttps_epi32(_mm_add_ps(ospreyValue, _mm_set1_ps(0.5f)));
        const __m128i ospreyWords = _mm_packus_epi32(ospreyRounded, ospreyRounded);
        const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(ospreyWords, ospreyWords)));
        return out;
#else
        uint32_t out = 0u;
)osp"}},
    // Inline floor in texture sampling.
    {96, {GS_CPU_BACKEND_CPP, R"osp(        const int c0 = static_cast<int>(std::floor(sample));
)osp",
          R"osp(        // osprey: the same floor without a C library call per texture sample
        const int c0 = static_cast<int>(sample) - ((static_cast<int>(sample) > sample) ? 1 : 0);
)osp"}},
    // <immintrin.h> on x86-64.
    {97, {GS_CPU_BACKEND_CPP, R"osp(#include <atomic>
#include <algorithm>
)osp",
          R"osp(#include <atomic>
#include <algorithm>
#if defined(_M_X64) || defined(__x86_64__)
#include <immintrin.h> // osprey: the SSE texel filter
#endif
)osp"}},
    // Trace of VIF1 MSKPATH3 changes.
    {78, {VIF1_INTERPRETER_CPP, R"osp(            const bool wasMasked = m_path3Masked;
            m_path3Masked = (imm & 0x8000u) != 0u;
            if (wasMasked && !m_path3Masked)
                flushMaskedPath3Packets();
)osp",
          R"osp(            const bool wasMasked = m_path3Masked;
            m_path3Masked = (imm & 0x8000u) != 0u;
            static const bool ospreyTraceMask = std::getenv("OSPREY_TRACE_IO") != nullptr;
            if (ospreyTraceMask)
            {
                static unsigned long long ospreyRepeats = 0u;
                if (m_path3Masked != wasMasked)
                {
                    std::printf("[osprey vif1] MSKPATH3 %d (after %llu repeats) fifo=%zu\n", m_path3Masked ? 1 : 0,
                                ospreyRepeats, m_path3MaskedFifo.size());
                    ospreyRepeats = 0u;
                }
                else
                {
                    ++ospreyRepeats;
                }
            }
            if (wasMasked && !m_path3Masked)
                flushMaskedPath3Packets();
)osp"}},
    // Includes for the trace.
    {79, {VIF1_INTERPRETER_CPP, R"osp(#include <algorithm>
#include <cstring>
)osp",
          R"osp(#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
