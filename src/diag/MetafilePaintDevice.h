#pragma once

#include <QPaintDevice>
#include <QSize>
#include <QString>

#include <memory>

class MetafilePaintEngine;

// A paint device that records what a QPainter draws as a Windows metafile (EMF or WMF) and writes
// it to a file when the painter ends. Lines, polylines, polygons, paths, rectangles, ellipses,
// text, images, pens, brushes and rectangular clipping are recorded as metafile records; colours
// with transparency are flattened onto white, gradients become their first colour.
//
// The device is `size` pixels at `dpi` dots per inch: paint a widget at its own size and logical
// DPI and the picture comes out at the size it has on screen, with fonts at the same size.
//
//     MetafilePaintDevice device("chart.emf", MetafilePaintDevice::Format::Emf, chart.size(),
//     chart.logicalDpiX()); QPainter painter(&device);
//     ...
//     const bool written = painter.end(); // false, with errorString(), when the file was not written
class MetafilePaintDevice final : public QPaintDevice {
public:
    enum class Format { Emf, Wmf };

    MetafilePaintDevice(QString fileName, Format format, QSize size, double dpi = 96.0);
    ~MetafilePaintDevice() override;
    MetafilePaintDevice(const MetafilePaintDevice&) = delete;
    MetafilePaintDevice& operator=(const MetafilePaintDevice&) = delete;

    QPaintEngine* paintEngine() const override;

    const QString& fileName() const { return fileName_; }
    Format format() const { return format_; }
    QSize size() const { return size_; }
    double dpi() const { return dpi_; }
    // Why the last painting was not written; empty after a success.
    QString errorString() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QString fileName_;
    Format format_;
    QSize size_;
    double dpi_;
    std::unique_ptr<MetafilePaintEngine> engine_;
};
