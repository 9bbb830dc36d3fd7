#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// The drawing operations a Windows metafile knows, in the metafile's own integer logical units
// (origin top left, y down). MetafilePaintDevice turns QPainter calls into these; one recorder
// writes EMF records, the other WMF records, both through libUEMF.

struct GdiColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    auto operator<=>(const GdiColour&) const = default;
};

struct GdiPen {
    enum class Style { Null, Solid, Dash, Dot, DashDot, DashDotDot };
    enum class Cap { Flat, Square, Round };
    enum class Join { Miter, Bevel, Round };
    Style style = Style::Solid;
    int width = 1;
    GdiColour colour;
    Cap cap = Cap::Square;
    Join join = Join::Bevel;
    auto operator<=>(const GdiPen&) const = default;
};

struct GdiBrush {
    enum class Style { Null, Solid, Hatched };
    // Hatch patterns in the order of the metafile's HatchStyle values.
    enum class Hatch { Horizontal, Vertical, ForwardDiagonal, BackwardDiagonal, Cross, DiagonalCross };
    Style style = Style::Solid;
    GdiColour colour;
    Hatch hatch = Hatch::Horizontal;
    auto operator<=>(const GdiBrush&) const = default;
};

struct GdiFont {
    int height = 12;    // character height without internal leading, logical units
    int escapement = 0; // baseline angle, tenths of a degree counter-clockwise
    int weight = 400;   // 100 to 900
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString face;
    auto operator<=>(const GdiFont& other) const {
        return std::tie(height, escapement, weight, italic, underline, strikeOut, face) <=>
               std::tie(other.height, other.escapement, other.weight, other.italic, other.underline,
                        other.strikeOut, other.face);
    }
    bool operator==(const GdiFont&) const = default;
};

// Size of the picture: its pixels, the resolution they are meant for and the logical units per
// inch the records use (finer than a pixel, so that lines keep their sub-pixel positions).
struct MetafileFrame {
    int widthPx = 0;
    int heightPx = 0;
    double dpi = 96.0;
    int unitsPerInch = 1200;
    double unitsPerPixel() const { return unitsPerInch / dpi; }
};

class MetafileRecorder {
public:
    virtual ~MetafileRecorder() = default;

    // Object handles as the metafile numbers them.
    virtual uint32_t createPen(const GdiPen& pen) = 0;
    virtual uint32_t createBrush(const GdiBrush& brush) = 0;
    virtual uint32_t createFont(const GdiFont& font) = 0;
    virtual void selectObject(uint32_t handle) = 0;
    virtual void deleteObject(uint32_t handle) = 0;

    // The clip lives in a saved device context: restoring it removes the clip and brings back the
    // objects that were selected when it was saved.
    virtual void saveDc() = 0;
    virtual void restoreDc() = 0;
    virtual void intersectClip(const QRect& rect) = 0;

    virtual void setTextColour(GdiColour colour) = 0;
    virtual void setWindingFill(bool winding) = 0;

    virtual void polyline(const std::vector<QPoint>& points) = 0;
    virtual void polyPolygon(const std::vector<std::vector<QPoint>>& polygons) = 0;
    // Corners are inclusive-exclusive, as QRect(left, top, width, height) gives them.
    virtual void rectangle(const QRect& rect) = 0;
    virtual void ellipse(const QRect& rect) = 0;
    // Text placed by the start of its baseline and, for readers that take the top of the character
    // cell as reference, by that point too; one advance per UTF-16 unit, in logical units.
    virtual void text(const QPoint& baseline, const QPoint& cellTop, const QString& text,
                      const std::vector<int>& advances) = 0;
    virtual void image(const QRect& target, const QImage& image) = 0;

    // Ends the picture and writes the file given at creation; false when any record failed.
    virtual bool finish() = 0;
};

// Both start a picture in the file at `path` (written when finish() succeeds).
std::unique_ptr<MetafileRecorder> makeEmfRecorder(const std::string& path, const MetafileFrame& frame);
std::unique_ptr<MetafileRecorder> makeWmfRecorder(const std::string& path, const MetafileFrame& frame);
