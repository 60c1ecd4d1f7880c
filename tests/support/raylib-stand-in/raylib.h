/*
 * Mirrors the part of raylib's interface that covers the window, audio, drawing, textures and
 * input. Structs travel by value and enumerators convert to the plain int parameters, so field
 * order and constant values have to agree with the library's. The unguarded extern "C" block and
 * the braced colour macros make it usable from C++ only.
 */
#pragma once

// Declarations that let the syntax checks of the patched PS2Recomp runtime
// compile files that use the window library. Only what those files call is
// declared, with the library's names and signatures; nothing here is
// defined, so nothing built against it can link.

#include <stdbool.h>

extern "C" {

struct Vector2 { float x; float y; };
struct Rectangle { float x; float y; float width; float height; };
// The colour macros fill these fields by position: red, green, blue, alpha.
struct Color { unsigned char r; unsigned char g; unsigned char b; unsigned char a; };
struct Image { void *data; int width; int height; int mipmaps; int format; };
struct Texture { unsigned int id; int width; int height; int mipmaps; int format; };
typedef Texture Texture2D;

// Each flag is its own bit, so flags combine with a bitwise or: 0x40 | 0x04 gives 0x44.
enum ConfigFlags { FLAG_VSYNC_HINT = 0x00000040, FLAG_WINDOW_RESIZABLE = 0x00000004 };
enum TextureFilter { TEXTURE_FILTER_POINT = 0, TEXTURE_FILTER_BILINEAR = 1 };

// Letters and the space bar use their ASCII codes; the other keys listed start at 256.
enum KeyboardKey {
  KEY_A = 65, KEY_C = 67, KEY_D = 68, KEY_E = 69, KEY_Q = 81, KEY_S = 83, KEY_V = 86, KEY_W = 87,
  KEY_X = 88, KEY_Z = 90, KEY_SPACE = 32, KEY_ESCAPE = 256, KEY_ENTER = 257, KEY_TAB = 258,
  KEY_RIGHT = 262, KEY_LEFT = 263, KEY_DOWN = 264, KEY_UP = 265, KEY_F1 = 290, KEY_KP_0 = 320,
  KEY_KP_1 = 321, KEY_LEFT_SHIFT = 340, KEY_RIGHT_SHIFT = 344,
};

// Values count up from 0, so the order of the names matters: LEFT_FACE_UP is 1, RIGHT_FACE_DOWN is
// 7 and RIGHT_THUMB is 17.
enum GamepadButton {
  GAMEPAD_BUTTON_UNKNOWN = 0,
  GAMEPAD_BUTTON_LEFT_FACE_UP, GAMEPAD_BUTTON_LEFT_FACE_RIGHT, GAMEPAD_BUTTON_LEFT_FACE_DOWN,
  GAMEPAD_BUTTON_LEFT_FACE_LEFT, GAMEPAD_BUTTON_RIGHT_FACE_UP, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT,
  GAMEPAD_BUTTON_RIGHT_FACE_DOWN, GAMEPAD_BUTTON_RIGHT_FACE_LEFT, GAMEPAD_BUTTON_LEFT_TRIGGER_1,
  GAMEPAD_BUTTON_LEFT_TRIGGER_2, GAMEPAD_BUTTON_RIGHT_TRIGGER_1, GAMEPAD_BUTTON_RIGHT_TRIGGER_2,
  GAMEPAD_BUTTON_MIDDLE_LEFT, GAMEPAD_BUTTON_MIDDLE, GAMEPAD_BUTTON_MIDDLE_RIGHT,
  GAMEPAD_BUTTON_LEFT_THUMB, GAMEPAD_BUTTON_RIGHT_THUMB,
};

// Counts from 0 for LEFT_X to 5 for RIGHT_TRIGGER; a new name in the middle would shift those
// after it.
enum GamepadAxis {
  GAMEPAD_AXIS_LEFT_X = 0, GAMEPAD_AXIS_LEFT_Y, GAMEPAD_AXIS_RIGHT_X, GAMEPAD_AXIS_RIGHT_Y,
  GAMEPAD_AXIS_LEFT_TRIGGER, GAMEPAD_AXIS_RIGHT_TRIGGER,
};

void SetConfigFlags(unsigned int flags);
void InitWindow(int width, int height, const char *title);
void CloseWindow(void);
bool WindowShouldClose(void);
bool IsWindowReady(void);
void ToggleBorderlessWindowed(void);
int GetScreenWidth(void);
int GetScreenHeight(void);
void SetTargetFPS(int fps);
double GetTime(void);

void InitAudioDevice(void);
void CloseAudioDevice(void);
bool IsAudioDeviceReady(void);

void BeginDrawing(void);
void EndDrawing(void);
void ClearBackground(Color color);
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint);
void DrawText(const char *text, int posX, int posY, int fontSize, Color color);

Image GenImageColor(int width, int height, Color color);
void UnloadImage(Image image);
// The texture is a separate copy in GPU memory, so the image and the texture each need their own
// unload call.
Texture2D LoadTextureFromImage(Image image);
void UnloadTexture(Texture2D texture);
void UpdateTexture(Texture2D texture, const void *pixels);
void SetTextureFilter(Texture2D texture, int filter);

bool IsKeyDown(int key);
bool IsKeyPressed(int key);
bool IsGamepadAvailable(int gamepad);
const char *GetGamepadName(int gamepad);
bool IsGamepadButtonDown(int gamepad, int button);
float GetGamepadAxisMovement(int gamepad, int axis);

}  // extern "C"

// Braces do not shield commas from the preprocessor, so wrap these in parentheses when passing
// them to another macro.
#define WHITE Color{255, 255, 255, 255}
#define BLACK Color{0, 0, 0, 255}
#define BLANK Color{0, 0, 0, 0}
#define MAGENTA Color{255, 0, 255, 255}
#define YELLOW Color{253, 249, 0, 255}
