/*
 * Helpers that turn a written metafile into something a test can check: an external converter
 * writes SVG, a stream parser gathers the SVG's size, texts with their rotation and the stroke and
 * fill colours of shape elements, and the raw SVG is kept for rendering. renderSvg hands that SVG
 * to rsvg-convert and loads the PNG as an opaque image, which colourNear probes with a per-channel
 * tolerance. Each conversion and rendering works in its own temporary directory, which is removed
 * when the call returns. Every failure to start, finish or read a tool's output comes back as an
 * empty optional or a null image.
 */
#include "tests/diag/MetafileReaders.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <numbers>

namespace {

QString readerOf(MetafilePaintDevice::Format format) {
    return format == MetafilePaintDevice::Format::Emf ? "emf2svg-conv" : "wmf2svg";
}

// True only if the program starts, finishes within 30 s, does not crash and exits with code 0; a
// program that cannot be started fails waitForFinished.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A stroke or fill in either reader's spelling: an attribute (emf2svg) or part of the style (wmf2svg).
std::optional<QColor> paintOf(const QXmlStreamAttributes& attributes, const QString& property) {
    // The attribute value is the fallback; a matching declaration in the style attribute replaces
    // it.
    QString value = attributes.value(property).toString();
    // The property must be followed by optional spaces and a colon, so "stroke" does not match
    // "stroke-width:2".
    const QRegularExpression inStyle("(?:^|;)\\s*" + property + "\\s*:\\s*([^;]+)");
    if (const auto match = inStyle.match(attributes.value("style").toString()); match.hasMatch())
        value = match.captured(1).trimmed();
    const QColor colour = QColor::fromString(value);
    // Values QColor cannot parse give no colour, so such an element adds nothing to the colour
    // lists.
    if (!colour.isValid()) return std::nullopt;
    return colour;
}

// The rotation of a text: emf2svg writes "rotate(a, x, y)", wmf2svg "matrix(a b c d e f)".
double angleOf(const QString& transform) {
    static const QRegularExpression rotate("rotate\\(\\s*([-0-9.]+)");
    static const QRegularExpression matrix("matrix\\(\\s*([-0-9.]+)[ ,]+([-0-9.]+)");
    if (const auto match = rotate.match(transform); match.hasMatch()) return match.captured(1).toDouble();
    // For a rotation matrix a = cos θ and b = sin θ, so atan2(b, a) gives θ; matrix(0 -1 1 0 …)
    // gives -90 degrees.
    if (const auto match = matrix.match(transform); match.hasMatch())
        return std::atan2(match.captured(2).toDouble(), match.captured(1).toDouble()) * 180.0 /
               std::numbers::pi;
    // No transform, or one with neither form, counts as unrotated.
    return 0.0;
}

SvgPicture parse(const QString& svg) {
    SvgPicture picture;
    QXmlStreamReader xml(svg);
    bool inText = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("svg")) {
                picture.width = xml.attributes().value("width").toDouble();
                picture.height = xml.attributes().value("height").toDouble();
            } else if (name == QLatin1String("text")) {
                // A new entry is added for every <text>; its string is filled in as character data
                // arrives until </text>.
                inText = true;
                picture.texts.emplace_back(QString(),
                                           angleOf(xml.attributes().value("transform").toString()));
            } else {
                static const QStringList lines{"path", "polyline", "polygon", "line"};
                static const QStringList areas{"rect", "ellipse", "polygon", "path"};
                // polygon and path sit in both lists, so one such element can add a stroke colour
                // and a fill colour.
                if (lines.contains(name))
                    if (const auto colour = paintOf(xml.attributes(), "stroke"))
                        picture.lineColours.push_back(*colour);
                if (areas.contains(name))
                    if (const auto colour = paintOf(xml.attributes(), "fill"))
                        picture.fillColours.push_back(*colour);
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("text")) {
            inText = false;
        } else if (inText && xml.isCharacters()) {
            // All character data up to </text> is taken, including that of nested elements and
            // whitespace between them.
            picture.text += xml.text();
            picture.texts.back().first += xml.text();
        }
    }
    return picture;
}

} // namespace

std::optional<QString> missingReader(MetafilePaintDevice::Format format) {
    // The reader is checked before the renderer, so the reader's name is reported when both are
    // missing.
    for (const QString& program : {readerOf(format), QString("rsvg-convert")})
        if (QStandardPaths::findExecutable(program).isEmpty()) return program;
    return std::nullopt;
}

std::optional<SvgPicture> readMetafile(const QString& fileName, MetafilePaintDevice::Format format) {
    // The SVG is read into memory before the temporary directory is removed on return.
    QTemporaryDir dir;
    const QString svgName = dir.filePath("picture.svg");
    const bool converted = format == MetafilePaintDevice::Format::Emf
                               ? run("emf2svg-conv", {"-i", fileName, "-o", svgName})
                               : run("wmf2svg", {"-o", svgName, fileName});
    QFile file(svgName);
    if (!converted || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    SvgPicture picture;
    if (format == MetafilePaintDevice::Format::Emf) {
        picture = parse(QString::fromUtf8(bytes));
        picture.svg = bytes;
    } else {
        // wmf2svg copies the file's ANSI text bytes without declaring their encoding, and leaves
        // polylines without "fill:none", which SVG would fill black.
        QString svg = QString::fromLatin1(bytes);
        // The counts come from wmf2svg's output as written; the replacement below only changes
        // what gets rendered.
        picture = parse(svg);
        svg.replace("stroke-linecap:", "fill:none; stroke-linecap:");
        // Stored as UTF-8, since the Latin-1 decoding above is the only one that matches the
        // reader's bytes.
        picture.svg = svg.toUtf8();
    }
    return picture;
}

QImage renderSvg(const SvgPicture& picture) {
    QTemporaryDir dir;
    QFile svg(dir.filePath("picture.svg"));
    // A short write gives a null image rather than rendering a truncated SVG.
    if (!svg.open(QIODevice::WriteOnly) || svg.write(picture.svg) != picture.svg.size()) return {};
    svg.close();
    const QString png = dir.filePath("picture.png");
    // The white background makes uncovered areas white, which the probes for empty areas expect.
    if (!run("rsvg-convert", {"-b", "white", "-o", png, svg.fileName()})) return {};
    // RGB32 drops alpha, so pixelColor compares only red, green and blue; a missing PNG loads as a
    // null image and stays null.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

bool hasColour(const std::vector<QColor>& colours, const QColor& wanted) {
    // rgb() leaves out alpha, so a translucent stroke matches its opaque colour.
    return std::any_of(colours.begin(), colours.end(),
                       [&](const QColor& c) { return c.rgb() == wanted.rgb(); });
}

// Checks a square of (2·radius + 1)² pixels; radius 0 checks only the point itself.
bool colourNear(const QImage& image, QPoint point, const QColor& wanted, int radius) {
    // Each channel may be off by up to 40 of 255, so antialiased edge pixels still match.
    constexpr int tolerance = 40;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = point + QPoint(dx, dy);
            // Points outside the image are skipped, so a probe at an edge checks only the part of
            // the square that exists.
            if (!image.rect().contains(p)) continue;
            const QColor c = image.pixelColor(p);
            if (std::abs(c.red() - wanted.red()) <= tolerance &&
                std::abs(c.green() - wanted.green()) <= tolerance &&
                std::abs(c.blue() - wanted.blue()) <= tolerance)
                return true;
        }
    return false;
}
