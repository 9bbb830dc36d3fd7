/*
 * Records drawing calls as a 16-bit Windows metafile through libUEMF. makeWmfRecorder starts the
 * output track and a handle table. The recorder then writes a header and fixed mapping and mode
 * records, and each MetafileRecorder call appends one or more records to the track. Coordinates
 * are clamped to 16 bits on the way in. Drawing calls return nothing, so a failed build or append
 * only clears ok_, and finish, which must come last, reports it.
 */
#include "diag/GdiValues.h"
#include "diag/MetafileRecorder.h"

#include <uwmf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// WMF coordinates are 16-bit.
int16_t clamp16(int v) {
    // Out-of-range values saturate rather than wrap: 40000 becomes 32767 and -40000 becomes
    // -32768.
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

U_POINT16 point16(const QPoint& p) {
    return point16_set(clamp16(p.x()), clamp16(p.y()));
}

U_RECT16 rect16(const QRect& r) {
    // The far corner is left + width, so QRect(10, 10, 5, 5) gives 10..15, one more than
    // QRect::right() would give.
    return U_RECT16_set(point16_set(clamp16(r.left()), clamp16(r.top())),
                        point16_set(clamp16(r.left() + r.width()), clamp16(r.top() + r.height())));
}

// The caller must keep first + count within points; the range is not checked.
std::vector<U_POINT16> points16(const std::vector<QPoint>& points, size_t first, size_t count) {
    std::vector<U_POINT16> pts;
    pts.reserve(count);
    // Each point is clamped separately, so an outline that runs past the 16-bit range is flattened
    // against its edge.
    for (size_t i = first; i < first + count; ++i)
        pts.push_back(point16(points[i]));
    return pts;
}

// A WMF record counts its points in 16 bits; a longer outline keeps every n-th point.
std::vector<QPoint> thinned(const std::vector<QPoint>& polygon, size_t limit) {
    if (polygon.size() <= limit) return polygon;
    // Rounding the step up keeps the result within limit: 25 points with limit 10 give step 3 and
    // keep indices 0, 3, …, 24, which is 9 points. The last point is kept only when it falls on a
    // step.
    const size_t step = (polygon.size() + limit - 1) / limit;
    std::vector<QPoint> kept;
    for (size_t i = 0; i < polygon.size(); i += step)
        kept.push_back(polygon[i]);
    return kept;
}

class WmfRecorder final : public MetafileRecorder {
public:
    WmfRecorder(WMFTRACK* track, WMFHANDLES* handles, const MetafileFrame& frame)
        : track_(track), handles_(handles) {
        U_PAIRF* inches = U_PAIRF_set(static_cast<float>(frame.widthPx / frame.dpi),
                                      static_cast<float>(frame.heightPx / frame.dpi));
        char* header = U_WMRHEADER_set(inches, static_cast<unsigned>(frame.unitsPerInch));
        std::free(inches);
        // A failed header only clears ok_; the setup records below are still appended.
        if (!header || wmf_header_append(reinterpret_cast<U_METARECORD*>(header), track_, U_REC_FREE) != 0)
            ok_ = false;
        const double scale = frame.unitsPerPixel();
        // Anisotropic mapping with the window extent set to the frame in logical units lets
        // drawing coordinates be pixels times unitsPerPixel. For example, 1000 px at scale 2 gives
        // an extent of 2000, and anything above 32767 is clamped.
        append(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
        append(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
        append(U_WMRSETWINDOWEXT_set(
            point16_set(clamp16(static_cast<int>(std::lround(frame.widthPx * scale))),
                        clamp16(static_cast<int>(std::lround(frame.heightPx * scale))))));
        append(U_WMRSETBKMODE_set(U_TRANSPARENT));
        append(U_WMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT));
        // Alternate fill is the starting state, the same as setWindingFill(false).
        append(U_WMRSETPOLYFILLMODE_set(U_ALTERNATE));
    }

    ~WmfRecorder() override {
        // libUEMF closes the file only when finishing succeeded.
        if (track_->fp) std::fclose(track_->fp);
        wmf_free(&track_);
        wmf_htable_free(&handles_);
    }
    WmfRecorder(const WmfRecorder&) = delete;
    WmfRecorder& operator=(const WmfRecorder&) = delete;

    uint32_t createPen(const GdiPen& pen) override {
        uint32_t handle = 0;
        // A zero or negative width becomes 1.
        const auto width = static_cast<uint16_t>(std::clamp(pen.width, 1, 32767));
        append(wcreatepenindirect_set(
            &handle, handles_,
            U_PEN_set(static_cast<uint16_t>(penStyle(pen)), width, colourRef(pen.colour))));
        return handle;
    }

    uint32_t createBrush(const GdiBrush& brush) override {
        uint32_t handle = 0;
        append(wcreatebrushindirect_set(&handle, handles_,
                                        U_WLOGBRUSH_set(static_cast<uint16_t>(brushStyle(brush)),
                                                        colourRef(brush.colour),
                                                        static_cast<uint16_t>(hatchStyle(brush)))));
        return handle;
    }

    uint32_t createFont(const GdiFont& font) override {
        uint32_t handle = 0;
        // The face name is cut to 31 characters and converted to Latin-1.
        QByteArray face = font.face.left(31).toLatin1();
        U_FONT* logFont =
            U_FONT_set(clamp16(-font.height), 0, clamp16(font.escapement), clamp16(font.escapement),
                       clamp16(font.weight), font.italic, font.underline, font.strikeOut, U_ANSI_CHARSET,
                       U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_ANTIALIASED_QUALITY,
                       U_DEFAULT_PITCH | U_FF_DONTCARE, face.data());
        if (!logFont) {
            ok_ = false;
            // On failure the handle is 0 and no record is appended.
            return 0;
        }
        append(wcreatefontindirect_set(&handle, handles_, logFont));
        std::free(logFont);
        return handle;
    }

    void selectObject(uint32_t handle) override { append(wselectobject_set(handle, handles_)); }
    void deleteObject(uint32_t handle) override { append(wdeleteobject_set(&handle, handles_)); }

    void saveDc() override { append(U_WMRSAVEDC_set()); }
    // -1 restores the most recently saved state.
    void restoreDc() override { append(U_WMRRESTOREDC_set(-1)); }
    void intersectClip(const QRect& rect) override { append(U_WMRINTERSECTCLIPRECT_set(rect16(rect))); }

    void setTextColour(GdiColour colour) override { append(U_WMRSETTEXTCOLOR_set(colourRef(colour))); }
    void setWindingFill(bool winding) override {
        append(U_WMRSETPOLYFILLMODE_set(winding ? U_WINDING : U_ALTERNATE));
    }

    void polyline(const std::vector<QPoint>& points) override {
        // Long lines go out in pieces that share their end points.
        constexpr size_t piece = 8000;
        // Each piece starts on the previous piece's last point. With 15000 points, the pieces
        // cover 0..7999 and 7999..14999. Fewer than two points write nothing.
        for (size_t first = 0; first + 1 < points.size(); first += piece - 1) {
            const size_t count = std::min(piece, points.size() - first);
            const auto pts = points16(points, first, count);
            append(U_WMRPOLYLINE_set(static_cast<uint16_t>(pts.size()), pts.data()));
        }
    }

    void polyPolygon(const std::vector<std::vector<QPoint>>& polygons) override {
        constexpr size_t limit = 16000;
        std::vector<U_POINT16> pts;
        std::vector<uint16_t> counts;
        for (const auto& original : polygons) {
            if (original.size() < 3) continue;
            // The budget is shared among every polygon passed in, including the skipped ones: with
            // 4 polygons, each may keep 16000 / 4 + 3 = 4003 points.
            const auto polygon = thinned(original, limit / std::max<size_t>(1, polygons.size()) + 3);
            counts.push_back(static_cast<uint16_t>(polygon.size()));
            const auto converted = points16(polygon, 0, polygon.size());
            pts.insert(pts.end(), converted.begin(), converted.end());
        }
        if (counts.empty()) return;
        // A single polygon gets a plain Polygon record instead of a one-entry PolyPolygon.
        if (counts.size() == 1)
            append(U_WMRPOLYGON_set(counts[0], pts.data()));
        else
            append(U_WMRPOLYPOLYGON_set(static_cast<uint16_t>(counts.size()), counts.data(), pts.data()));
    }

    void rectangle(const QRect& rect) override { append(U_WMRRECTANGLE_set(rect16(rect))); }
    void ellipse(const QRect& rect) override { append(U_WMRELLIPSE_set(rect16(rect))); }

    // WMF text goes from the top of its cell (the alignment WMF readers honour) without advances (a
    // plain TextOut record), so readers lay it out in their font's own widths.
    void text(const QPoint&, const QPoint& cellTop, const QString& text, const std::vector<int>&) override {
        // One byte per UTF-16 unit in the ANSI code page; what it cannot show becomes "?".
        QByteArray bytes = text.left(8000).toLatin1();
        // Text that is empty after the cut writes no record.
        if (bytes.isEmpty()) return;
        append(U_WMRTEXTOUT_set(point16(cellTop), bytes.data()));
    }

    void image(const QRect& target, const QImage& image) override {
        Dib dib = toDib(image);
        // An image that toDib cannot convert is skipped without touching ok_.
        if (!dib.pixels) return;
        append(U_WMRSTRETCHDIB_set(point16(target.topLeft()),
                                   point16_set(clamp16(target.width()), clamp16(target.height())),
                                   point16_set(0, 0), point16_set(clamp16(dib.width), clamp16(dib.height)),
                                   U_DIB_RGB_COLORS, U_SRCCOPY, dib.info.get(), dib.size, dib.pixels.get()));
    }

    bool finish() override {
        append(U_WMREOF_set());
        // The end-of-file record must come before wmf_finish. A failure there, or in any earlier
        // record, makes the result false.
        return wmf_finish(track_) == 0 && ok_;
    }

private:
    void append(char* record) {
        // A null record means its setter failed. Either that or a refused append marks the whole
        // recording as failed.
        if (!record || wmf_append(reinterpret_cast<U_METARECORD*>(record), track_, U_REC_FREE) != 0)
            ok_ = false;
    }

    WMFTRACK* track_;
    WMFHANDLES* handles_;
    bool ok_ = true;
};

} // namespace

std::unique_ptr<MetafileRecorder> makeWmfRecorder(const std::string& path, const MetafileFrame& frame) {
    WMFTRACK* track = nullptr;
    WMFHANDLES* handles = nullptr;
    if (wmf_start(path.c_str(), 1 << 20, 1 << 18, &track) != 0) return nullptr;
    // If the handle table cannot be made, the started track is closed and freed here, because no
    // recorder exists yet to do it.
    if (wmf_htable_create(128, 128, &handles) != 0) {
        std::fclose(track->fp);
        wmf_free(&track);
        return nullptr;
    }
    return std::make_unique<WmfRecorder>(track, handles, frame);
}
