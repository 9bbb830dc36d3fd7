/*
 * Turns the recorder's pen, brush and image descriptions into the numeric values and bitmap
 * structures that libUEMF records take. Pen and brush styles come from switches over the
 * description's enums. Images are first composited onto white and then handed to RGBA_to_DIB and
 * bitmapinfo_set. The result owns its buffers through free-based deleters.
 */
#include "diag/GdiValues.h"

#include <QPainter>

// Builds the value by OR-ing a line-style constant with one end-cap bit and one join bit. For
// example, Dash with a Round cap and a Round join gives U_PS_DASH | U_PS_ENDCAP_ROUND |
// U_PS_JOIN_ROUND.
uint32_t penStyle(const GdiPen& pen) {
    uint32_t style = 0;
    switch (pen.style) {
    case GdiPen::Style::Null:
        // A null pen returns at once, without any cap or join bits.
        return U_PS_NULL;
    case GdiPen::Style::Solid:
        style = U_PS_SOLID;
        break;
    case GdiPen::Style::Dash:
        style = U_PS_DASH;
        break;
    case GdiPen::Style::Dot:
        style = U_PS_DOT;
        break;
    case GdiPen::Style::DashDot:
        style = U_PS_DASHDOT;
        break;
    case GdiPen::Style::DashDotDot:
        style = U_PS_DASHDOTDOT;
        break;
    }
    switch (pen.cap) {
    case GdiPen::Cap::Flat:
        style |= U_PS_ENDCAP_FLAT;
        break;
    case GdiPen::Cap::Square:
        style |= U_PS_ENDCAP_SQUARE;
        break;
    case GdiPen::Cap::Round:
        style |= U_PS_ENDCAP_ROUND;
        break;
    }
    switch (pen.join) {
    case GdiPen::Join::Miter:
        style |= U_PS_JOIN_MITER;
        break;
    case GdiPen::Join::Bevel:
        style |= U_PS_JOIN_BEVEL;
        break;
    case GdiPen::Join::Round:
        style |= U_PS_JOIN_ROUND;
        break;
    }
    return style;
}

uint32_t brushStyle(const GdiBrush& brush) {
    switch (brush.style) {
    case GdiBrush::Style::Null:
        return U_BS_NULL;
    case GdiBrush::Style::Hatched:
        return U_BS_HATCHED;
    case GdiBrush::Style::Solid:
        // Solid falls out of the switch to the shared return below.
        break;
    }
    return U_BS_SOLID;
}

uint32_t hatchStyle(const GdiBrush& brush) {
    // Relies on the Hatch enum following the metafile's order, so Cross (index 4) becomes
    // U_HS_HORIZONTAL + 4.
    return U_HS_HORIZONTAL + static_cast<uint32_t>(brush.hatch);
}

Dib toDib(const QImage& image) {
    Dib dib;
    if (image.isNull()) return dib;
    QImage flat(image.size(), QImage::Format_RGBA8888);
    // Transparent pixels come out white once the image is painted over this fill.
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    char* pixels = nullptr;
    PU_RGBQUAD table = nullptr;
    int tableSize = 0;
    // A nonzero result means the conversion failed, and the Dib is returned empty.
    if (RGBA_to_DIB(&pixels, &dib.size, &table, &tableSize, reinterpret_cast<const char*>(flat.constBits()),
                    flat.width(), flat.height(), static_cast<int>(flat.bytesPerLine()), U_BCBM_COLOR32,
                    U_CT_NO, U_ROW_ORDER_INVERT) != 0)
        return dib;
    dib.pixels.reset(pixels);
    const U_BITMAPINFOHEADER header = bitmapinfoheader_set(flat.width(), flat.height(), 1, U_BCBM_COLOR32,
                                                           U_BI_RGB, dib.size, 3780, 3780, 0, 0);
    dib.info.reset(bitmapinfo_set(header, table));
    std::free(table);
    // If the header could not be built, the pixels are dropped as well, so a caller never gets
    // pixels without info.
    if (!dib.info) dib.pixels.reset();
    dib.width = flat.width();
    dib.height = flat.height();
    return dib;
}
