/*
 * Replaces the pad backend's state reader with one that builds a 32-byte report from a neutral
 * start. Buttons are first set to released and sticks to centre, then the gamepad clears button
 * bits and writes stick bytes, and the keyboard comes last. Because of this order, buttons held on
 * either device add up, while a held W, A, S or D overrides the gamepad's value for that
 * left-stick axis. Button state is gathered in one 16-bit word and stored at the end. The second
 * entry adds the headers that the reader's getenv and printf calls need.
 */
#pragma once

// Pad input: the first connected gamepad of four drives port 0, port 1 is
// always neutral, and the keyboard adds to the gamepad when asked for.

#include <array>

#include "source_patches/numbered_patch.hpp"
#include "source_patches/target_files.hpp"

namespace osprey::pipeline::source_patches {

// Buttons are active low: the word starts at 0xFFFF and a press clears its mask bits; the low byte
// goes to data[2], the high byte to data[3]. A stick value of 0.5 gives 128 + 63.75, cut to 191;
// 1.0 gives 255.5, clamped to 255 so that the cast stays in range; -1.0 gives 0.5, cut to 0. A
// null buffer or a size below 32 returns false before any write, while a missing gamepad still
// returns true. Entry 73 must end with an open function header, because the body after the matched
// text attaches to it.
inline constexpr std::array<NumberedPatch, 2> PAD{{
    // Pad input from the first gamepad, optional keyboard.
    {73, {PS2_PAD_CPP, R"osp(bool PSPadBackend::readState(int /*port*/, int /*slot*/, uint8_t *data, size_t size)
{
)osp",
          R"osp(namespace
{
    // osprey: a stick byte from an axis in -1..1, centred inside the dead zone
    uint8_t ospreyStickByte(float value)
    {
        if (value > -0.15f && value < 0.15f)
        {
            return 0x80u;
        }
        float ospreyByte = 128.0f + value * 127.5f;
        ospreyByte = ospreyByte < 0.0f ? 0.0f : (ospreyByte > 255.0f ? 255.0f : ospreyByte);
        return static_cast<uint8_t>(ospreyByte);
    }
}

// osprey: port 0 reads the first connected gamepad of four and, when
// OSPREY_KEYBOARD is set, the keyboard; port 1 always reports a neutral pad,
// so that it never mirrors port 0.
bool PSPadBackend::readState(int port, int /*slot*/, uint8_t *data, size_t size)
{
    if (!data || size < 32)
        return false;

    std::memset(data, 0, 32);
    data[0] = 0x01;
    data[1] = kPadAnalogMarker;
    data[2] = 0xFF;
    data[3] = 0xFF;
    data[4] = data[5] = data[6] = data[7] = kPadStickCenter;
    if (port != 0)
    {
        return true;
    }

    uint16_t ospreyButtons = 0xFFFFu;
    const auto ospreyPress = [&ospreyButtons](uint16_t mask)
    { ospreyButtons = static_cast<uint16_t>(ospreyButtons & ~mask); };

    int ospreyGamepad = -1;
    for (int i = 0; i < 4; ++i)
    {
        if (IsGamepadAvailable(i))
        {
            ospreyGamepad = i;
            break;
        }
    }

    static const bool ospreyTracePad = std::getenv("OSPREY_TRACE_PAD") != nullptr;
    if (ospreyTracePad)
    {
        static double ospreyLastPadTrace = -1.0;
        if (ospreyLastPadTrace < 0.0 || GetTime() - ospreyLastPadTrace >= 1.0)
        {
            ospreyLastPadTrace = GetTime();
            for (int i = 0; i < 4; ++i)
            {
                if (!IsGamepadAvailable(i))
                {
                    continue;
                }
                unsigned ospreyDown = 0u;
                for (int b = 0; b <= 17; ++b)
                {
                    ospreyDown |= IsGamepadButtonDown(i, b) ? (1u << b) : 0u;
                }
                std::printf("[osprey pad] %d '%s' buttons=0x%x axes=%.2f %.2f %.2f %.2f %.2f %.2f\n", i,
                            GetGamepadName(i), ospreyDown, GetGamepadAxisMovement(i, 0), GetGamepadAxisMovement(i, 1),
                            GetGamepadAxisMovement(i, 2), GetGamepadAxisMovement(i, 3), GetGamepadAxisMovement(i, 4),
                            GetGamepadAxisMovement(i, 5));
            }
        }
    }

    if (ospreyGamepad >= 0)
    {
        struct OspreyButton
        {
            int gamepad;
            uint16_t pad;
        };
        static const OspreyButton ospreyButtonMap[] = {
            {GAMEPAD_BUTTON_LEFT_FACE_UP, PAD_UP},
            {GAMEPAD_BUTTON_LEFT_FACE_DOWN, PAD_DOWN},
            {GAMEPAD_BUTTON_LEFT_FACE_LEFT, PAD_LEFT},
            {GAMEPAD_BUTTON_LEFT_FACE_RIGHT, PAD_RIGHT},
            {GAMEPAD_BUTTON_RIGHT_FACE_DOWN, PAD_CROSS},
            {GAMEPAD_BUTTON_RIGHT_FACE_RIGHT, PAD_CIRCLE},
            {GAMEPAD_BUTTON_RIGHT_FACE_LEFT, PAD_SQUARE},
            {GAMEPAD_BUTTON_RIGHT_FACE_UP, PAD_TRIANGLE},
            {GAMEPAD_BUTTON_LEFT_TRIGGER_1, PAD_L1},
            {GAMEPAD_BUTTON_RIGHT_TRIGGER_1, PAD_R1},
            {GAMEPAD_BUTTON_LEFT_TRIGGER_2, PAD_L2},
            {GAMEPAD_BUTTON_RIGHT_TRIGGER_2, PAD_R2},
            {GAMEPAD_BUTTON_MIDDLE_RIGHT, PAD_START},
            {GAMEPAD_BUTTON_MIDDLE_LEFT, PAD_SELECT},
            {GAMEPAD_BUTTON_LEFT_THUMB, PAD_L3},
            {GAMEPAD_BUTTON_RIGHT_THUMB, PAD_R3},
        };
        for (const OspreyButton &ospreyButton : ospreyButtonMap)
        {
            if (IsGamepadButtonDown(ospreyGamepad, ospreyButton.gamepad))
            {
                ospreyPress(ospreyButton.pad);
            }
        }
        // The analog triggers rest at -1 and count as pressed past half their travel.
        if (GetGamepadAxisMovement(ospreyGamepad, GAMEPAD_AXIS_LEFT_TRIGGER) > 0.0f)
        {
            ospreyPress(PAD_L2);
        }
        if (GetGamepadAxisMovement(ospreyGamepad, GAMEPAD_AXIS_RIGHT_TRIGGER) > 0.0f)
        {
            ospreyPress(PAD_R2);
        }
        data[6] = ospreyStickByte(GetGamepadAxisMovement(ospreyGamepad, GAMEPAD_AXIS_LEFT_X));
        data[7] = ospreyStickByte(GetGamepadAxisMovement(ospreyGamepad, GAMEPAD_AXIS_LEFT_Y));
        data[4] = ospreyStickByte(GetGamepadAxisMovement(ospreyGamepad, GAMEPAD_AXIS_RIGHT_X));
        data[5] = ospreyStickByte(GetGamepadAxisMovement(ospreyGamepad, GAMEPAD_AXIS_RIGHT_Y));
    }

    static const bool ospreyKeyboard = std::getenv("OSPREY_KEYBOARD") != nullptr;
    if (ospreyKeyboard)
    {
        struct OspreyKey
        {
            int key;
            uint16_t pad;
        };
        static const OspreyKey ospreyKeyMap[] = {
            {KEY_UP, PAD_UP},
            {KEY_DOWN, PAD_DOWN},
            {KEY_LEFT, PAD_LEFT},
            {KEY_RIGHT, PAD_RIGHT},
            {KEY_X, PAD_CROSS},
            {KEY_C, PAD_CIRCLE},
            {KEY_Z, PAD_SQUARE},
            {KEY_V, PAD_TRIANGLE},
            {KEY_Q, PAD_L1},
            {KEY_E, PAD_R1},
            {KEY_LEFT_SHIFT, PAD_L2},
            {KEY_RIGHT_SHIFT, PAD_R2},
            {KEY_ENTER, PAD_START},
            {KEY_TAB, PAD_SELECT},
        };
        for (const OspreyKey &ospreyKey : ospreyKeyMap)
        {
            if (IsKeyDown(ospreyKey.key))
            {
                ospreyPress(ospreyKey.pad);
            }
        }
        // Tested in this order, so S wins over W and D over A.
        if (IsKeyDown(KEY_W))
            data[7] = 0x00;
        if (IsKeyDown(KEY_S))
            data[7] = 0xFF;
        if (IsKeyDown(KEY_A))
            data[6] = 0x00;
        if (IsKeyDown(KEY_D))
            data[6] = 0xFF;
    }

    data[2] = static_cast<uint8_t>(ospreyButtons & 0xFFu);
    data[3] = static_cast<uint8_t>(ospreyButtons >> 8);
    return true;
}

// osprey: PS2Recomp's reader, no longer called.
[[maybe_unused]] static bool ospreyOriginalReadState(int /*port*/, int /*slot*/, uint8_t *data, size_t size)
{
)osp"}},
    // Includes.
    {74, {PS2_PAD_CPP, R"osp(#include <cstring>
)osp",
          R"osp(#include <cstdio>
#include <cstdlib>
#include <cstring>
)osp"}},
}};

}  // namespace osprey::pipeline::source_patches
