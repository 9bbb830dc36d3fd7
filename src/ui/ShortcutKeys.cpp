/*
 * Maps a key press to a main-row digit key from the codes the platform reports, whatever character
 * the keyboard layout gives.
 */
#include "ui/ShortcutKeys.h"

int MainKeyboardKey(std::string_view platform, int qtKey, uint32_t nativeScanCode, uint32_t nativeVirtualKey) {
    constexpr int Digit0 = 0x30; // Qt::Key_0, equal to the ASCII digit and Windows' VK code
    if (qtKey >= Digit0 && qtKey <= Digit0 + 9) return qtKey;
    if (platform == "windows" && nativeVirtualKey >= 0x30 && nativeVirtualKey <= 0x39)
        return static_cast<int>(nativeVirtualKey);
    if ((platform == "xcb" || platform == "wayland") && nativeScanCode >= 10 && nativeScanCode <= 19)
        return nativeScanCode == 19 ? Digit0 : Digit0 + static_cast<int>(nativeScanCode) - 9;
    return qtKey;
}
