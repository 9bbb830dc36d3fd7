#pragma once

#include "diag/MetafilePaintDevice.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

// Reads our metafiles back with software we did not write: emf2svg-conv for EMF, wmf2svg for WMF,
// rsvg-convert to turn their SVG into pixels.

// What a metafile reader made of a picture.
struct SvgPicture {
    double width = 0;
    double height = 0;
    QString text;                                  // the contents of every <text>, in document order
    std::vector<std::pair<QString, double>> texts; // each <text> and its angle, degrees (SVG: clockwise)
    std::vector<QColor> lineColours;               // strokes of <path>, <polyline>, <polygon> and <line>
    std::vector<QColor> fillColours;               // fills of <rect>, <ellipse>, <polygon> and <path>
    QByteArray svg;
};

// The name of the reader a format needs, when it is not installed.
std::optional<QString> missingReader(MetafilePaintDevice::Format format);

std::optional<SvgPicture> readMetafile(const QString& fileName, MetafilePaintDevice::Format format);

// The reader's SVG as pixels.
QImage renderSvg(const SvgPicture& picture);

bool hasColour(const std::vector<QColor>& colours, const QColor& wanted);
// Whether some pixel within `radius` of `point` has about this colour (antialiased edges blend).
bool colourNear(const QImage& image, QPoint point, const QColor& wanted, int radius = 1);
