#pragma once

#include <cstdint>
#include <string_view>

// The shortcuts Ctrl+0, Ctrl+1 and Ctrl+2 mean the digit keys of the main keyboard wherever the
// layout puts the digits themselves (on a French keyboard they need Shift, and the key alone gives
// "&", "é", ...). The key's position is taken from what the platform reports: Windows' virtual-key
// code ('0' to '9' for that row on every layout), the X keycode of X11 and Wayland (10 to 19 for
// "1" to "0"). Returns the Qt key code of the digit (0x30 to 0x39) for such a key, else qtKey.
int MainKeyboardKey(std::string_view platform, int qtKey, uint32_t nativeScanCode, uint32_t nativeVirtualKey);
