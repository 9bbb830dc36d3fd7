/*
 * Records QPainter drawing into a temporary file and then copies it into the device's file.
 * MetafilePaintDevice owns a single MetafilePaintEngine for its whole life. begin() creates the
 * temporary file and an EMF or WMF recorder, and updateState() only stores the pen, brush and
 * transform and marks the clip as changed. Each draw call first applies a pending clip. It then
 * turns the Qt pen, brush or font into a Gdi description, selects a cached handle for it and emits
 * a record in integer logical units. end() closes a still-open saved context, finishes the
 * recorder and writes the target through QSaveFile.
 */
#include "diag/MetafilePaintDevice.h"

#include "diag/MetafileRecorder.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

namespace {

// Logical units are finer than pixels, but WMF coordinates must stay within 16 bits.
int unitsPerInch(MetafilePaintDevice::Format format, QSize size, double dpi) {
    // EMF coordinates are 32-bit, so EMF always uses the fine resolution.
    constexpr int fine = 1200;
    if (format == MetafilePaintDevice::Format::Emf) return fine;
    // Scales so the longest side spans about 32000 units. At 96 dpi, 4000 px gives 32000*96/4000 =
    // 768 units per inch, and 800 px gives 3840, which is clamped to 1200.
    const int longest = std::max({size.width(), size.height(), 1});
    return std::clamp(static_cast<int>(32000.0 * dpi / longest), 1, fine);
}

int toInt(double v) {
    // NaN and infinities become 0. The clamp keeps lround and the int cast inside range.
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

// Metafile readers draw opaque colours; a translucent one is shown as it would look on white.
GdiColour flatten(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    const double a = rgb.alphaF();
    // Blends each channel with white by alpha. Red (255,0,0) at alpha 0.5 gives green = 0*0.5 +
    // 255*0.5 = 127.5, which rounds to 128.
    const auto over = [a](int c) { return static_cast<uint8_t>(std::lround(c * a + 255.0 * (1.0 - a))); };
    return {over(rgb.red()), over(rgb.green()), over(rgb.blue())};
}

QColor brushColour(const QBrush& brush) {
    // A gradient with no stops falls through to the brush's plain colour.
    if (const QGradient* gradient = brush.gradient(); gradient && !gradient->stops().isEmpty())
        return gradient->stops().first().second;
    if (brush.style() == Qt::TexturePattern) {
        const QImage texture = brush.textureImage();
        if (!texture.isNull())
            return texture.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
    }
    return brush.color();
}

// Qt brush styles other than the six hatch patterns give nullopt, and gdiBrush then records a
// solid brush.
std::optional<GdiBrush::Hatch> hatchOf(Qt::BrushStyle style) {
    switch (style) {
    case Qt::HorPattern:
        return GdiBrush::Hatch::Horizontal;
    case Qt::VerPattern:
        return GdiBrush::Hatch::Vertical;
    case Qt::CrossPattern:
        return GdiBrush::Hatch::Cross;
    case Qt::BDiagPattern:
        return GdiBrush::Hatch::BackwardDiagonal;
    case Qt::FDiagPattern:
        return GdiBrush::Hatch::ForwardDiagonal;
    case Qt::DiagCrossPattern:
        return GdiBrush::Hatch::DiagonalCross;
    default:
        return std::nullopt;
    }
}

GdiPen::Style penStyleOf(Qt::PenStyle style) {
    switch (style) {
    case Qt::NoPen:
        return GdiPen::Style::Null;
    case Qt::DashLine:
    // A custom dash pattern cannot be recorded, so it becomes the plain dash style.
    case Qt::CustomDashLine:
        return GdiPen::Style::Dash;
    case Qt::DotLine:
        return GdiPen::Style::Dot;
    case Qt::DashDotLine:
        return GdiPen::Style::DashDot;
    case Qt::DashDotDotLine:
        return GdiPen::Style::DashDotDot;
    default:
        return GdiPen::Style::Solid;
    }
}

// Used when nothing should be stroked or filled. fillAndOutline also selects nullPen while
// filling, so the fill record draws no outline.
const GdiPen nullPen{GdiPen::Style::Null, 1, {}, GdiPen::Cap::Flat, GdiPen::Join::Miter};
const GdiBrush nullBrush{GdiBrush::Style::Null, {}, GdiBrush::Hatch::Horizontal};

} // namespace

// The state a saved device context brings back: selected objects, text colour, fill mode.
struct DcState {
    // Empty optionals mean nothing has been selected yet, so the first use of each object always
    // records a selection.
    std::optional<GdiPen> pen;
    std::optional<GdiBrush> brush;
    std::optional<GdiFont> font;
    std::optional<GdiColour> textColour;
    bool winding = false;
};

// Implements the engine for MetafilePaintDevice. Its state is valid only between begin() and
// end(), while recorder_ is set.
class MetafilePaintEngine final : public QPaintEngine {
public:
    explicit MetafilePaintEngine(const MetafilePaintDevice& device)
        : QPaintEngine(AllFeatures), device_(device) {}

    bool begin(QPaintDevice*) override;
    bool end() override;
    void updateState(const QPaintEngineState& state) override;
    Type type() const override { return User; }

    using QPaintEngine::drawEllipse;
    using QPaintEngine::drawLines;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;
    void drawLines(const QLineF* lines, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawEllipse(const QRectF& rect) override;
    void drawPath(const QPainterPath& path) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawTextItem(const QPointF& p, const QTextItem& textItem) override;
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& sr) override;
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags flags) override;

    const QString& errorString() const { return error_; }

private:
    // Takes device pixels to logical units. At 96 dpi and 1200 units per inch, scale_ is 12.5, so
    // (10, 4) becomes (125, 50).
    QPoint units(const QPointF& devicePoint) const {
        return {toInt(devicePoint.x() * scale_), toInt(devicePoint.y() * scale_)};
    }
    QRect unitsRect(const QRectF& logical) const {
        // normalized() turns a rectangle flipped by a negative scale into a positive one.
        const QRectF r = transform_.mapRect(logical).normalized();
        const QPoint topLeft = units(r.topLeft());
        const QPoint bottomRight = units(r.bottomRight());
        // The size is the difference of the rounded corners, not a rounded size. Rectangles that
        // touch in device space therefore also touch in units.
        return {topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y())};
    }
    std::vector<QPoint> unitsPolygon(const QPolygonF& devicePolygon) const;
    // Only translation and scaling qualify here; rotation or shear sends rectangles and ellipses
    // through drawPath.
    bool axisAligned() const { return transform_.type() <= QTransform::TxScale; }
    // The geometric mean of the two axis scales. For a scale of (2, 8) it gives 4, which is
    // applied to non-cosmetic pen widths.
    double lengthScale() const { return std::sqrt(std::abs(transform_.determinant())); }

    GdiPen gdiPen() const;
    GdiBrush gdiBrush() const;
    GdiFont gdiFont(const QFont& font) const;

    void applyClip();
    void usePen(const GdiPen& pen);
    void useBrush(const GdiBrush& brush);
    void useFont(const GdiFont& font);
    void useTextColour(GdiColour colour);
    void useWinding(bool winding);
    void forgetUnusedObjects();
    void fillAndOutline(const QList<QPolygonF>& devicePolygons, bool winding);

    const MetafilePaintDevice& device_;
    std::unique_ptr<QTemporaryFile> recording_;
    std::unique_ptr<MetafileRecorder> recorder_;
    QString error_;
    double scale_ = 1.0;

    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    // Set by updateState and consumed at the next draw by applyClip, so clip changes made between
    // draws cost nothing.
    bool clipDirty_ = false;

    // The clip rectangle (logical units) lives in a saved context; restoring it brings back `saved_`.
    std::optional<QRect> clip_;
    // Mirror the recorder's device context, so that repeated selections and settings are skipped.
    // saved_ is what restoreDc brings back.
    DcState current_;
    DcState saved_;
    // One handle per distinct description. The descriptions compare with operator<=>, which lets
    // them serve as map keys.
    std::map<GdiPen, uint32_t> pens_;
    std::map<GdiBrush, uint32_t> brushes_;
    std::map<GdiFont, uint32_t> fonts_;
};

bool MetafilePaintEngine::begin(QPaintDevice*) {
    error_.clear();
    // The temporary file is opened only to obtain a unique name, then closed so the recorder can
    // open it by that name.
    recording_ = std::make_unique<QTemporaryFile>();
    if (!recording_->open()) {
        error_ = QStringLiteral("No temporary file for the recording: ") + recording_->errorString();
        return false;
    }
    recording_->close();
    const MetafileFrame frame{device_.size().width(), device_.size().height(), device_.dpi(),
                              unitsPerInch(device_.format(), device_.size(), device_.dpi())};
    // scale_ must be set before any drawing, because every coordinate passes through units().
    scale_ = frame.unitsPerPixel();
    // libUEMF takes the name in UTF-8 and opens it by its UTF-16 name on Windows, like util/FileSystem.
    const std::string path = recording_->fileName().toStdString();
    recorder_ = device_.format() == MetafilePaintDevice::Format::Emf ? makeEmfRecorder(path, frame)
                                                                     : makeWmfRecorder(path, frame);
    if (!recorder_) {
        error_ = QStringLiteral("The metafile recording could not be started.");
        return false;
    }
    // All state belongs to one recording. Handles from a previous recording are meaningless in a
    // new one, so the caches are emptied.
    pen_ = QPen();
    brush_ = QBrush();
    transform_ = QTransform();
    clipDirty_ = false;
    clip_.reset();
    current_ = saved_ = DcState{};
    pens_.clear();
    brushes_.clear();
    fonts_.clear();
    return true;
}

bool MetafilePaintEngine::end() {
    if (!recorder_) return false;
    // A clip is always inside the saveDc made by applyClip, so this closes that context before the
    // picture ends.
    if (clip_) recorder_->restoreDc();
    const bool recorded = recorder_->finish();
    recorder_.reset();
    if (!recorded) {
        error_ = QStringLiteral("The metafile could not be recorded.");
        recording_.reset();
        return false;
    }
    // The finished recording replaces the target in one step, so a failed write leaves no half file.
    QFile recorded_file(recording_->fileName());
    QSaveFile target(device_.fileName());
    bool written = recorded_file.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly);
    // The whole recording is read into memory and committed in one step. If the write fails,
    // commit is never reached.
    if (written) written = target.write(recorded_file.readAll()) >= 0 && target.commit();
    if (!written)
        error_ = target.errorString().isEmpty() ? recorded_file.errorString() : target.errorString();
    recorded_file.close();
    recording_.reset();
    return written;
}

void MetafilePaintEngine::updateState(const QPaintEngineState& state) {
    const auto dirty = state.state();
    if (dirty & DirtyPen) pen_ = state.pen();
    if (dirty & DirtyBrush) brush_ = state.brush();
    if (dirty & DirtyTransform) transform_ = state.transform();
    if (dirty & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) clipDirty_ = true;
}

// Drops non-finite points and points that round to the same unit as the one before. The result can
// therefore have fewer points than the input, and as few as zero.
std::vector<QPoint> MetafilePaintEngine::unitsPolygon(const QPolygonF& devicePolygon) const {
    std::vector<QPoint> points;
    points.reserve(static_cast<size_t>(devicePolygon.size()));
    for (const QPointF& p : devicePolygon) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
        const QPoint u = units(p);
        if (points.empty() || points.back() != u) points.push_back(u);
    }
    return points;
}

GdiPen MetafilePaintEngine::gdiPen() const {
    // A non-solid pen brush, such as a gradient or texture, is reduced to a single colour by
    // brushColour.
    const QColor colour = pen_.brush().style() == Qt::SolidPattern ? pen_.color() : brushColour(pen_.brush());
    if (pen_.style() == Qt::NoPen || pen_.brush().style() == Qt::NoBrush || colour.alpha() == 0)
        return nullPen;
    double width = pen_.widthF();
    // A zero width is Qt's hairline and is drawn as one device pixel. Only non-cosmetic widths
    // follow the transform's scale.
    if (width <= 0.0)
        width = 1.0;
    else if (!pen_.isCosmetic())
        width *= lengthScale();
    GdiPen pen;
    pen.style = penStyleOf(pen_.style());
    // For example, width 2 under a 2x scale at scale_ 12.5 gives 2*2*12.5 = 50 units. The minimum
    // is 1.
    pen.width = std::max(1, toInt(width * scale_));
    pen.colour = flatten(colour);
    // Qt's SquareCap and any other cap become Square. Any join other than Round or Bevel becomes
    // Miter.
    pen.cap = pen_.capStyle() == Qt::FlatCap    ? GdiPen::Cap::Flat
              : pen_.capStyle() == Qt::RoundCap ? GdiPen::Cap::Round
                                                : GdiPen::Cap::Square;
    pen.join = pen_.joinStyle() == Qt::RoundJoin   ? GdiPen::Join::Round
               : pen_.joinStyle() == Qt::BevelJoin ? GdiPen::Join::Bevel
                                                   : GdiPen::Join::Miter;
    return pen;
}

GdiBrush MetafilePaintEngine::gdiBrush() const {
    const QColor colour = brushColour(brush_);
    if (brush_.style() == Qt::NoBrush || colour.alpha() == 0) return nullBrush;
    GdiBrush brush;
    brush.colour = flatten(colour);
    if (const auto hatch = hatchOf(brush_.style())) {
        brush.style = GdiBrush::Style::Hatched;
        brush.hatch = *hatch;
    }
    return brush;
}

GdiFont MetafilePaintEngine::gdiFont(const QFont& font) const {
    // A font given in points converts at the device dpi, so 12 pt at 96 dpi is 16 px.
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * device_.dpi() / 72.0;
    // The length of the transformed y axis, so vertical scaling changes the font height.
    const double upScale = std::hypot(transform_.m21(), transform_.m22());
    // Qt's angles grow clockwise on screen, the metafile's counter-clockwise.
    const double degrees = -std::atan2(transform_.m12(), transform_.m11()) * 180.0 / std::numbers::pi;
    GdiFont gdi;
    gdi.height = std::max(1, toInt(pixels * upScale * scale_));
    // Brought into 0..3599. A 30 degree clockwise rotation gives -30 degrees, toInt(-300) % 3600 =
    // -300, and (-300 + 3600) % 3600 = 3300.
    gdi.escapement = (toInt(degrees * 10.0) % 3600 + 3600) % 3600;
    gdi.weight = std::clamp(static_cast<int>(font.weight()), 100, 900);
    gdi.italic = font.italic();
    gdi.underline = font.underline();
    gdi.strikeOut = font.strikeOut();
    // QFontInfo gives the family actually resolved for the font, not the one requested.
    gdi.face = QFontInfo(font).family();
    return gdi;
}

void MetafilePaintEngine::applyClip() {
    if (!clipDirty_) return;
    clipDirty_ = false;
    std::optional<QRect> wanted;
    // Only the bounding rectangle of the painter's clip is recorded, so a non-rectangular clip
    // becomes its bounding box.
    if (painter()->hasClipping()) wanted = unitsRect(painter()->clipBoundingRect());
    if (wanted == clip_) return;
    if (clip_) {
        // Restoring removes the old clip and makes the recorder reselect the saved objects, so the
        // mirror has to follow.
        recorder_->restoreDc();
        current_ = saved_;
    }
    clip_ = wanted;
    if (clip_) {
        // The saved context has been closed at this point, so no restoreDc can reselect anything
        // pruned here.
        forgetUnusedObjects();
        recorder_->saveDc();
        saved_ = current_;
        recorder_->intersectClip(*clip_);
    }
}

// Objects are kept for reuse; a long recording with many different ones frees those not selected
// whenever no saved context could still bring them back.
void MetafilePaintEngine::forgetUnusedObjects() {
    // While fewer than 256 objects are cached in total, nothing is freed.
    constexpr size_t keep = 256;
    if (pens_.size() + brushes_.size() + fonts_.size() < keep) return;
    const auto prune = [this](auto& cache, const auto& selected) {
        for (auto it = cache.begin(); it != cache.end();) {
            // Only the object currently selected in each cache survives, because a selected object
            // must not be deleted.
            if (selected && it->first == *selected) {
                ++it;
                continue;
            }
            recorder_->deleteObject(it->second);
            it = cache.erase(it);
        }
    };
    prune(pens_, current_.pen);
    prune(brushes_, current_.brush);
    prune(fonts_, current_.font);
}

namespace {

template <class Description, class Create>
void selectCached(MetafileRecorder& recorder, std::map<Description, uint32_t>& cache,
                  std::optional<Description>& selected, const Description& wanted, Create create) {
    // Nothing is recorded when the object is already selected. Otherwise each distinct description
    // is created once and reused through its handle.
    if (selected == wanted) return;
    auto it = cache.find(wanted);
    if (it == cache.end()) it = cache.emplace(wanted, create(wanted)).first;
    recorder.selectObject(it->second);
    selected = wanted;
}

} // namespace

void MetafilePaintEngine::usePen(const GdiPen& pen) {
    selectCached(*recorder_, pens_, current_.pen, pen,
                 [this](const GdiPen& p) { return recorder_->createPen(p); });
}

void MetafilePaintEngine::useBrush(const GdiBrush& brush) {
    selectCached(*recorder_, brushes_, current_.brush, brush,
                 [this](const GdiBrush& b) { return recorder_->createBrush(b); });
}

void MetafilePaintEngine::useFont(const GdiFont& font) {
    selectCached(*recorder_, fonts_, current_.font, font,
                 [this](const GdiFont& f) { return recorder_->createFont(f); });
}

void MetafilePaintEngine::useTextColour(GdiColour colour) {
    if (current_.textColour == colour) return;
    recorder_->setTextColour(colour);
    current_.textColour = colour;
}

void MetafilePaintEngine::useWinding(bool winding) {
    if (current_.winding == winding) return;
    recorder_->setWindingFill(winding);
    current_.winding = winding;
}

void MetafilePaintEngine::drawLines(const QLineF* lines, int count) {
    applyClip();
    const GdiPen pen = gdiPen();
    if (pen.style == GdiPen::Style::Null) return;
    usePen(pen);
    for (int i = 0; i < count; ++i) {
        const QLineF line = transform_.map(lines[i]);
        // Lines that round to a single point are skipped, because unitsPolygon then returns only
        // one point.
        const auto points = unitsPolygon(QPolygonF{line.p1(), line.p2()});
        if (points.size() == 2) recorder_->polyline(points);
    }
}

void MetafilePaintEngine::drawRects(const QRectF* rects, int count) {
    // A rotated or sheared rectangle is no longer axis aligned, so it is drawn as a path polygon.
    if (!axisAligned()) {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            drawPath(path);
        }
        return;
    }
    applyClip();
    // The rectangle record fills with the brush and outlines with the pen in one record.
    usePen(gdiPen());
    useBrush(gdiBrush());
    for (int i = 0; i < count; ++i)
        recorder_->rectangle(unitsRect(rects[i]));
}

void MetafilePaintEngine::drawEllipse(const QRectF& rect) {
    if (!axisAligned()) {
        QPainterPath path;
        path.addEllipse(rect);
        drawPath(path);
        return;
    }
    applyClip();
    usePen(gdiPen());
    useBrush(gdiBrush());
    recorder_->ellipse(unitsRect(rect));
}

// Fills first without an outline, then strokes every subpath, so open subpaths stay open.
void MetafilePaintEngine::fillAndOutline(const QList<QPolygonF>& devicePolygons, bool winding) {
    applyClip();
    const GdiBrush brush = gdiBrush();
    // The fill goes into one polyPolygon, so the winding or alternate rule applies across all
    // subpaths together.
    if (brush.style != GdiBrush::Style::Null) {
        std::vector<std::vector<QPoint>> polygons;
        for (const QPolygonF& polygon : devicePolygons)
            polygons.push_back(unitsPolygon(polygon));
        usePen(nullPen);
        useBrush(brush);
        useWinding(winding);
        recorder_->polyPolygon(polygons);
    }
    const GdiPen pen = gdiPen();
    if (pen.style == GdiPen::Style::Null) return;
    usePen(pen);
    // Each subpath is stroked as a polyline, so only subpaths whose polygon repeats its first
    // point come out closed.
    for (const QPolygonF& polygon : devicePolygons)
        recorder_->polyline(unitsPolygon(polygon));
}

void MetafilePaintEngine::drawPath(const QPainterPath& path) {
    // toSubpathPolygons applies the transform, so the polygons are already in device pixels.
    fillAndOutline(path.toSubpathPolygons(transform_), path.fillRule() == Qt::WindingFill);
}

void MetafilePaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
    const QPolygonF polygon = transform_.map(QPolygonF(QList<QPointF>(points, points + count)));
    // Polyline mode strokes only and never fills.
    if (mode == PolylineMode) {
        applyClip();
        const GdiPen pen = gdiPen();
        if (pen.style == GdiPen::Style::Null) return;
        usePen(pen);
        recorder_->polyline(unitsPolygon(polygon));
        return;
    }
    applyClip();
    usePen(gdiPen());
    useBrush(gdiBrush());
    // Odd-even and convex modes record the alternate fill rule.
    useWinding(mode == WindingMode);
    recorder_->polyPolygon({unitsPolygon(polygon)});
}

void MetafilePaintEngine::drawTextItem(const QPointF& p, const QTextItem& textItem) {
    const QString text = textItem.text();
    // Text colour comes from the pen colour, so text without a pen, or with a transparent pen
    // colour, is skipped.
    if (text.isEmpty() || pen_.style() == Qt::NoPen || pen_.color().alpha() == 0) return;
    applyClip();
    useFont(gdiFont(textItem.font()));
    useTextColour(flatten(pen_.color()));

    // Advances as Qt laid the text out, so the metafile's text is as wide as on screen.
    const QFontMetricsF metrics(textItem.font(), &device_);
    std::vector<double> advances(static_cast<size_t>(text.size()), 0.0);
    double total = 0.0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate keeps a zero advance. Its high surrogate measures the whole pair, so
        // each character's width counts once.
        if (text[i].isLowSurrogate()) continue;
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        advances[static_cast<size_t>(i)] = metrics.horizontalAdvance(text.mid(i, length));
        total += advances[static_cast<size_t>(i)];
    }
    // Scales the measured widths to the width Qt laid out for this item.
    const double stretch = total > 0.0 && textItem.width() > 0.0 ? textItem.width() / total : 1.0;
    // The length of the transformed x axis gives the horizontal scale along the baseline.
    const double toUnits = stretch * std::hypot(transform_.m11(), transform_.m12()) * scale_;
    std::vector<int> dx;
    dx.reserve(advances.size());
    double position = 0.0;
    for (const double advance : advances) {
        // Rounds cumulative positions rather than each advance, so rounding never adds up.
        // Advances of 3.3 units round at 0, 3, 7 and 10, giving 3, 4, 3.
        const int from = toInt(position * toUnits);
        position += advance;
        dx.push_back(toInt(position * toUnits) - from);
    }
    // The cell top is the baseline point moved up by the ascent before the transform, so it
    // follows rotation.
    recorder_->text(units(transform_.map(p)), units(transform_.map(p - QPointF(0, metrics.ascent()))), text,
                    dx);
}

void MetafilePaintEngine::drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& sr) {
    drawImage(r, pixmap.toImage(), sr, Qt::AutoColor);
}

void MetafilePaintEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                                    Qt::ImageConversionFlags) {
    // The source rectangle is limited to the image, and nothing is drawn when they do not overlap.
    // The conversion flags are not used.
    const QRect source = sr.toAlignedRect().intersected(image.rect());
    if (source.isEmpty()) return;
    applyClip();
    recorder_->image(unitsRect(r), image.copy(source));
}

// The size is at least 1x1 and a non-positive dpi becomes 96. The engine is created once and
// serves every painter on this device.
MetafilePaintDevice::MetafilePaintDevice(QString fileName, Format format, QSize size, double dpi)
    : fileName_(std::move(fileName)), format_(format), size_(size.expandedTo(QSize(1, 1))),
      dpi_(dpi > 0.0 ? dpi : 96.0), engine_(std::make_unique<MetafilePaintEngine>(*this)) {}

MetafilePaintDevice::~MetafilePaintDevice() = default;

QPaintEngine* MetafilePaintDevice::paintEngine() const {
    return engine_.get();
}

QString MetafilePaintDevice::errorString() const {
    return engine_->errorString();
}

int MetafilePaintDevice::metric(PaintDeviceMetric metric) const {
    const auto millimetres = [this](int pixels) {
        // Converts pixels to millimetres at the device dpi, so 960 px at 96 dpi is 254 mm.
        return static_cast<int>(std::lround(pixels * 25.4 / dpi_));
    };
    switch (metric) {
    case PdmWidth:
        return size_.width();
    case PdmHeight:
        return size_.height();
    case PdmWidthMM:
        return millimetres(size_.width());
    case PdmHeightMM:
        return millimetres(size_.height());
    case PdmNumColors:
        // Reports 24-bit colour, matching colours that are recorded without alpha.
        return 1 << 24;
    case PdmDepth:
        return 24;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return static_cast<int>(std::lround(dpi_));
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}
