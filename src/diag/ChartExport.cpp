/*
 * Saves charts as pictures and copies identification text to the clipboard. SaveChartImage asks
 * through Dialogs for a file name proposed by ProposedPictureName. It stores the choice back in
 * the PictureSaveDialog, settles the extension with PictureFileName, and picks a writer from that
 * extension: a QCustomPlot bitmap, a metafile through MetafilePaintDevice, or a PNG rendered by
 * SaveControlAsPng. Every path is then checked against the file system before it counts as a
 * success.
 */
#include "diag/ChartExport.h"

#include "model/Session.h"
#include "util/Dialogs.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

QString qt(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

#ifdef _WIN32
// On Windows a backslash and a drive colon also end the directory part, so "C:chart.png" yields
// "chart.png".
constexpr const char* pathSeparators = "\\/:";
#else
constexpr const char* pathSeparators = "/";
#endif

// ASCII-only upper-casing. Casting to unsigned char keeps toupper defined for bytes of UTF-8
// names.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

constexpr std::array<const char*, 4> filterExtensions = {".png", ".bmp", ".wmf", ".emf"};

// True only when a regular file exists under the name, whatever the writer reported.
bool isWrittenFile(const std::string& fileName) {
    return QFileInfo(qt(fileName)).isFile();
}

} // namespace

std::string ProposedPictureName(const PictureSaveDialog& dialog, const std::string& partNumberText,
                                const std::string& serialNumberText) {
    if (dialog.FileName.empty()) return "AirGap_" + partNumberText + "_" + serialNumberText + ".csv";
    // Only the name part of the last choice is offered; the dialog itself supplies the folder.
    const size_t separator = dialog.FileName.find_last_of(pathSeparators);
    return separator == std::string::npos ? dialog.FileName : dialog.FileName.substr(separator + 1);
}

std::string PictureFileName(const std::string& chosen, int filterIndex) {
    const size_t dot = ExtensionDot(chosen);
    const std::string extension = dot == std::string::npos ? "" : upper(chosen.substr(dot));
    for (const char* known : filterExtensions)
        if (extension == upper(known)) return chosen;
    // An out-of-range index falls back to 1, so 0 or 7 both give ".png".
    const int index = filterIndex >= 1 && filterIndex <= 4 ? filterIndex : 1;
    // "chart.jpg" with filter 3 becomes "chart.wmf"; "chart.Emf" was kept unchanged by the loop
    // above.
    return ReplaceExtension(chosen, filterExtensions[static_cast<size_t>(index - 1)]);
}

void SaveChartImage(QCustomPlot& chart, PictureSaveDialog& dialog, Dialogs& dialogs,
                    const std::string& partNumberText, const std::string& serialNumberText) {
    Dialogs::FileDialog request;
    request.filter = PictureFilter;
    request.fileName = ProposedPictureName(dialog, partNumberText, serialNumberText);
    request.filterIndex = dialog.FilterIndex;
    const auto choice = dialogs.saveFile(request);
    // A cancelled dialog or an empty path leaves the remembered name and filter unchanged.
    if (!choice || choice->path.empty()) return;
    // The choice is remembered before writing, so a failed save still offers it again next time.
    dialog.FileName = choice->path;
    dialog.FilterIndex = choice->filterIndex;

    std::string fileName = PictureFileName(choice->path, choice->filterIndex);
    bool written = false;
    // The letter after the dot picks the writer.
    switch (std::toupper(static_cast<unsigned char>(fileName[ExtensionDot(fileName) + 1]))) {
    case 'B':
        written = chart.saveBmp(qt(fileName));
        break;
    case 'E':
        written = SaveChartMetafile(chart, fileName, MetafilePaintDevice::Format::Emf);
        break;
    case 'W':
        written = SaveChartMetafile(chart, fileName, MetafilePaintDevice::Format::Wmf);
        break;
    default:
        written = SaveControlAsPng(chart, fileName, dialogs);
        // The PNG writer forces ".png", so the name checked below must match the file actually
        // written.
        fileName = ReplaceExtension(fileName, ".png");
        break;
    }
    // A write that failed over an existing file of that name must not pass for a success.
    if (!written || !isWrittenFile(fileName)) dialogs.error(PictureSaveFailed);
}

bool SaveControlAsPng(QWidget& control, const std::string& fileName, Dialogs& dialogs) {
    // The image takes the widget's current size; the white fill covers any area the widget does
    // not paint.
    QImage bitmap(control.size(), QImage::Format_RGB16);
    bitmap.fill(Qt::white);
    control.render(&bitmap, QPoint(), QRegion(QRect(QPoint(), control.size())));
    const std::string pngName = ReplaceExtension(fileName, ".png");
    // Both the encoder's result and the file's presence must hold before success is reported.
    if (bitmap.save(qt(pngName), "PNG") && isWrittenFile(pngName)) return true;
    dialogs.error(PngSaveFailed);
    return false;
}

bool SaveChartMetafile(QCustomPlot& chart, const std::string& fileName, MetafilePaintDevice::Format format) {
    MetafilePaintDevice device(qt(fileName), format, chart.size(), chart.logicalDpiX());
    QCPPainter painter(&device);
    // The painter is inactive when the metafile device could not start, so nothing is drawn and
    // false is returned.
    if (!painter.isActive()) return false;
    chart.toPainter(&painter, chart.width(), chart.height());
    // painter.end() finishes the device, so its result reflects whether the metafile was
    // completed.
    return painter.end();
}

void CopyTextToClipboard(const std::string& text) {
    QGuiApplication::clipboard()->setText(qt(text));
}

std::string IdentificationText(const Session& session, const IdentificationPanels& panels) {
    const TEncoderSignature& signature = session.Signature;
    std::string text;
    // The eight captions are fixed and in this order. Panel and signature texts are used as they
    // stand, even when empty.
    for (const auto& [caption, value] : std::array<std::pair<const char*, const std::string*>, 8>{{
             {"Encoder type: ", &panels.EncoderType},
             {"Part number: ", &signature.PartNumber},
             {"Serial number: ", &signature.SerialNumber},
             {"Ext. serial: ", &signature.ExtendedSerial},
             {"BiSS device ID: ", &panels.DeviceId},
             {"BiSS Serial: ", &panels.BissSerial},
             {"FW version: ", &signature.FWverStr},
             {"Prod.param: ", &panels.ProdParam},
         }})
        text += caption + *value + "\r\n";
    return text;
}
