#pragma once

#include <cstdint>

// A colour as red, green, blue.
struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colours every page uses for status panels, the banner and the lamps.
namespace Colours {
constexpr Rgb Gray{128, 128, 128};   // inactive
constexpr Rgb Orange{255, 170, 0};   // warning
constexpr Rgb Red{255, 0, 0};        // error
constexpr Rgb LightRed{255, 91, 91}; // CRC, error bit and multiturn indications
constexpr Rgb Yellow{255, 255, 0};   // warning bit in the banner
constexpr Rgb DisconnectedPink{255, 192, 203};
} // namespace Colours
