/*
 * Writes an enhanced metafile through libUEMF as the EMF back end of MetafileRecorder.
 * makeEmfRecorder opens the output and the handle table, and EmfRecorder then owns both until it
 * is destroyed. The constructor writes the header and the initial device state; each drawing or
 * object call builds one record and appends it in call order. Any record that cannot be built or
 * appended clears ok_ without stopping recording, and finish() writes the end record and reports
 * success only if every step succeeded.
 */
#include "diag/GdiValues.h"
#include "diag/MetafileRecorder.h"

#include <uemf.h>
#include <uemf_utf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

U_POINTL pointl(const QPoint& p) {
    return point32_set(p.x(), p.y());
}

U_RECTL rectl(const QRect& r) {
    // EMF rectangles here run to left + width, one past QRect::right(): a rectangle at x 10 with
    // width 5 gives right 15.
    return rectl_set(point32_set(r.left(), r.top()), point32_set(r.left() + r.width(), r.top() + r.height()));
}

// Bounds are inclusive: points (0,0) and (4,2) give left 0, top 0, right 4, bottom 2.
U_RECTL boundsOf(const std::vector<QPoint>& points) {
    QRect bounds;
    for (const auto& p : points)
        bounds |= QRect(p, QSize(1, 1));
    return rectl_set(point32_set(bounds.left(), bounds.top()), point32_set(bounds.right(), bounds.bottom()));
}

// A UTF-16 little-endian copy made by libUEMF, freed with the object.
struct Utf16 {
    // length receives the number of UTF-16 units libUEMF reports; the buffer is released with free
    // because libUEMF allocates it.
    explicit Utf16(const QString& text) : data(U_Utf8ToUtf16le(text.toUtf8().constData(), 0, &length)) {}
    ~Utf16() { std::free(data); }
    Utf16(const Utf16&) = delete;
    Utf16& operator=(const Utf16&) = delete;
    size_t length = 0;
    uint16_t* data;
};

class EmfRecorder final : public MetafileRecorder {
public:
    EmfRecorder(EMFTRACK* track, EMFHANDLES* handles, const MetafileFrame& frame)
        : track_(track), handles_(handles) {
        // The reference device has the picture's own pixels: the header's bounds are the picture in
        // pixels and its frame the physical size in hundredths of a millimetre. Records use finer
        // logical units, which the world transform below scales to those pixels.
        const auto hundredthsMm = [&](int px) {
            // 2540 hundredths of a millimetre per inch: 800 px at 96 dpi gives 800 / 96 × 2540 ≈
            // 21167.
            return static_cast<int>(std::lround(px / frame.dpi * 2540.0));
        };
        // Inclusive pixel bounds: an 800 × 600 picture ends at 799, 599.
        const U_RECTL bounds =
            rectl_set(point32_set(0, 0), point32_set(frame.widthPx - 1, frame.heightPx - 1));
        const U_RECTL physical = rectl_set(
            point32_set(0, 0), point32_set(hundredthsMm(frame.widthPx), hundredthsMm(frame.heightPx)));
        const U_SIZEL millimetres = sizel_set(216, 279);
        // The reference device's size in pixels is derived from its size in millimetres: at 96
        // dpi, 216 mm gives 816 px and 279 mm gives 1054 px.
        const U_SIZEL devicePixels = sizel_set(static_cast<int32_t>(std::lround(216 * frame.dpi / 25.4)),
                                               static_cast<int32_t>(std::lround(279 * frame.dpi / 25.4)));
        QString description = QStringLiteral("Quorel") + QChar(1) + QStringLiteral("chart") + QChar(1);
        Utf16 desc(description);
        // Replaces each placeholder code 1 with a NUL, so the description becomes two
        // NUL-terminated strings; the length below counts one extra unit for the final terminator.
        U_Utf16leEdit(desc.data, 1, 0);
        append(U_EMRHEADER_set(bounds, physical, nullptr, static_cast<U_CBSTR>(desc.length + 1), desc.data,
                               devicePixels, millimetres, 0));
        append(U_EMRSETMAPMODE_set(U_MM_TEXT));
        const float k = static_cast<float>(1.0 / frame.unitsPerPixel());
        // Scales logical units down to pixels: if unitsPerPixel() returned 20, k is 0.05, so 20
        // record units span one pixel.
        append(U_EMRSETWORLDTRANSFORM_set(xform_set(k, 0, 0, k, 0, 0)));
        // Transparent background mode keeps text from painting a background box behind its glyphs.
        append(U_EMRSETBKMODE_set(U_TRANSPARENT));
        append(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_LEFT));
        append(U_EMRSETPOLYFILLMODE_set(U_ALTERNATE));
    }

    ~EmfRecorder() override {
        // libUEMF closes the file only when finishing succeeded.
        if (track_->fp) std::fclose(track_->fp);
        emf_free(&track_);
        emf_htable_free(&handles_);
    }
    EmfRecorder(const EmfRecorder&) = delete;
    EmfRecorder& operator=(const EmfRecorder&) = delete;

    uint32_t createPen(const GdiPen& pen) override {
        uint32_t handle = 0;
        // A Null pen maps to U_PS_NULL; any other style becomes a geometric pen of the mapped
        // style. A width below 1 is raised to 1.
        const uint32_t style = pen.style == GdiPen::Style::Null ? U_PS_NULL : U_PS_GEOMETRIC | penStyle(pen);
        PU_EXTLOGPEN logPen = extlogpen_set(style, static_cast<uint32_t>(std::max(1, pen.width)), U_BS_SOLID,
                                            colourRef(pen.colour), 0, 0, nullptr);
        if (!logPen) return fail();
        append(extcreatepen_set(&handle, handles_, nullptr, 0, nullptr, logPen));
        // The pen description is freed here once the record has been built.
        std::free(logPen);
        return handle;
    }

    uint32_t createBrush(const GdiBrush& brush) override {
        uint32_t handle = 0;
        append(createbrushindirect_set(&handle, handles_,
                                       logbrush_set(brushStyle(brush), colourRef(brush.colour),
                                                    static_cast<int32_t>(hatchStyle(brush)))));
        return handle;
    }

    uint32_t createFont(const GdiFont& font) override {
        uint32_t handle = 0;
        // The face name is cut to 31 characters so it fits the 32-unit face field of LOGFONT with
        // its terminator.
        Utf16 face(font.face.left(31));
        // A negative height asks for that character height rather than that cell height.
        // Escapement and orientation take the same angle.
        const U_LOGFONT logFont = logfont_set(
            -font.height, 0, font.escapement, font.escapement, font.weight, font.italic, font.underline,
            font.strikeOut, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS,
            U_ANTIALIASED_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face.data);
        append(
            extcreatefontindirectw_set(&handle, handles_, reinterpret_cast<const char*>(&logFont), nullptr));
        return handle;
    }

    void selectObject(uint32_t handle) override { append(selectobject_set(handle, handles_)); }
    void deleteObject(uint32_t handle) override { append(deleteobject_set(&handle, handles_)); }

    void saveDc() override { append(U_EMRSAVEDC_set()); }
    // -1 restores the most recently saved state, pairing each restoreDc with the last saveDc.
    void restoreDc() override { append(U_EMRRESTOREDC_set(-1)); }
    void intersectClip(const QRect& rect) override { append(U_EMRINTERSECTCLIPRECT_set(rectl(rect))); }

    void setTextColour(GdiColour colour) override { append(U_EMRSETTEXTCOLOR_set(colourRef(colour))); }
    void setWindingFill(bool winding) override {
        append(U_EMRSETPOLYFILLMODE_set(winding ? U_WINDING : U_ALTERNATE));
    }

    void polyline(const std::vector<QPoint>& points) override {
        // Fewer than two points draw nothing, so no record is written.
        if (points.size() < 2) return;
        std::vector<U_POINTL> pts;
        pts.reserve(points.size());
        for (const auto& p : points)
            pts.push_back(pointl(p));
        append(U_EMRPOLYLINE_set(boundsOf(points), static_cast<uint32_t>(pts.size()), pts.data()));
    }

    void polyPolygon(const std::vector<std::vector<QPoint>>& polygons) override {
        std::vector<U_POINTL> pts;
        std::vector<uint32_t> counts;
        std::vector<QPoint> all;
        for (const auto& polygon : polygons) {
            // Polygons with fewer than three points are skipped; the remaining ones keep their
            // order in counts and pts.
            if (polygon.size() < 3) continue;
            counts.push_back(static_cast<uint32_t>(polygon.size()));
            for (const auto& p : polygon)
                pts.push_back(pointl(p));
            all.insert(all.end(), polygon.begin(), polygon.end());
        }
        if (counts.empty()) return;
        // A single polygon uses the simpler polygon record; several go into one poly-polygon
        // record with a shared bounding box.
        if (counts.size() == 1)
            append(U_EMRPOLYGON_set(boundsOf(all), counts[0], pts.data()));
        else
            append(U_EMRPOLYPOLYGON_set(boundsOf(all), static_cast<uint32_t>(counts.size()), counts.data(),
                                        static_cast<uint32_t>(pts.size()), pts.data()));
    }

    void rectangle(const QRect& rect) override { append(U_EMRRECTANGLE_set(rectl(rect))); }
    void ellipse(const QRect& rect) override { append(U_EMRELLIPSE_set(rectl(rect))); }

    void text(const QPoint& baseline, const QPoint&, const QString& text,
              const std::vector<int>& advances) override {
        if (text.isEmpty()) return;
        Utf16 units(text);
        // One spacing entry per UTF-16 unit. Missing advances stay 0 and negative ones are clamped
        // to 0.
        std::vector<uint32_t> dx(units.length, 0);
        for (size_t i = 0; i < dx.size() && i < advances.size(); ++i)
            dx[i] = static_cast<uint32_t>(std::max(0, advances[i]));
        char* emrText = emrtext_set(pointl(baseline), static_cast<U_NUM_STR>(units.length), 2, units.data, 0,
                                    U_RCL_DEF, dx.data());
        if (!emrText) {
            fail();
            return;
        }
        append(U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1.0f, 1.0f,
                                    reinterpret_cast<PU_EMRTEXT>(emrText)));
        std::free(emrText);
    }

    void image(const QRect& target, const QImage& image) override {
        Dib dib = toDib(image);
        // An image that cannot be converted to a DIB is skipped without marking the recording as
        // failed.
        if (!dib.pixels) return;
        append(U_EMRSTRETCHDIBITS_set(rectl(target), pointl(target.topLeft()),
                                      point32_set(target.width(), target.height()), point32_set(0, 0),
                                      point32_set(dib.width, dib.height), U_DIB_RGB_COLORS, U_SRCCOPY,
                                      dib.info.get(), dib.size, dib.pixels.get()));
    }

    bool finish() override {
        append(U_EMREOF_set(0, nullptr, track_));
        // True only when the file was written and no earlier record failed.
        return emf_finish(track_, handles_) == 0 && ok_;
    }

private:
    void append(char* record) {
        // U_REC_FREE hands the record to libUEMF to free. A null record, meaning a builder failed,
        // marks the whole recording as failed.
        if (!record || emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), track_, U_REC_FREE) != 0)
            ok_ = false;
    }
    uint32_t fail() {
        ok_ = false;
        return 0;
    }

    EMFTRACK* track_;
    EMFHANDLES* handles_;
    bool ok_ = true;
};

} // namespace

std::unique_ptr<MetafileRecorder> makeEmfRecorder(const std::string& path, const MetafileFrame& frame) {
    EMFTRACK* track = nullptr;
    EMFHANDLES* handles = nullptr;
    // The two numbers are libUEMF's initial and growth buffer sizes; a failure to open gives no
    // recorder.
    if (emf_start(path.c_str(), 1 << 20, 1 << 18, &track) != 0) return nullptr;
    // If the handle table cannot be created, the already opened file is closed and the tracker
    // freed before returning null.
    if (emf_htable_create(128, 128, &handles) != 0) {
        std::fclose(track->fp);
        emf_free(&track);
        return nullptr;
    }
    return std::make_unique<EmfRecorder>(track, handles, frame);
}
