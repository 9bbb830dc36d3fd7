#pragma once

#include "diag/MetafileRecorder.h"

#include <uemf.h>

#include <cstdlib>
#include <memory>

// The values EMF and WMF records share: colours, pen and brush styles, device-independent bitmaps.

inline U_COLORREF colourRef(GdiColour c) {
    return colorref3_set(c.red, c.green, c.blue);
}

// Line style, end cap and join bits of a pen; an EMF pen adds the geometric flag.
uint32_t penStyle(const GdiPen& pen);
uint32_t brushStyle(const GdiBrush& brush);
uint32_t hatchStyle(const GdiBrush& brush);

// An image as a 32-bit bottom-up DIB over a white background (metafile readers ignore alpha).
struct Dib {
    std::unique_ptr<U_BITMAPINFO, decltype(&std::free)> info{nullptr, &std::free};
    std::unique_ptr<char, decltype(&std::free)> pixels{nullptr, &std::free};
    uint32_t size = 0;
    int width = 0;
    int height = 0;
};
// Empty (no pixels) for an empty image or when memory ran out.
Dib toDib(const QImage& image);
