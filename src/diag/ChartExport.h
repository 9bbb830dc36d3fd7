#pragma once

#include "diag/MetafilePaintDevice.h"
#include "util/FileNames.h"

#include <string>

class Dialogs;
class QCustomPlot;
class QWidget;
struct Session;

// Taking results out of the tool: chart pictures (a double click on a chart), the identification
// text and the clipboard helper the copy buttons share. File names are UTF-8.

// The picture save dialog of the main window (`SaveDialogSlika`). The window keeps one for the
// run: the name and filter chosen last are offered again, and the interface search empties
// FileName each time it finds the interface.
struct PictureSaveDialog {
    std::string FileName;
    int FilterIndex = 1;
};

inline constexpr const char* PictureFilter = "PNG|*.png|BMP|*.bmp|WMF|*.wmf|EMF|*.emf";
inline constexpr const char* PictureSaveFailed = "Shranjevanje slike ni bilo uspešno!";
inline constexpr const char* PngSaveFailed = "Shranjevanje PNG slike ni bilo uspešno!";

// The name the dialog proposes: the name part of the last chosen file, or for the first save
// "AirGap_" + part number + "_" + serial number + ".csv" (texts as the identification page shows them).
std::string ProposedPictureName(const PictureSaveDialog& dialog, const std::string& partNumberText,
                                const std::string& serialNumberText);

// The file actually written for a chosen name: a typed .png, .bmp, .wmf or .emf (any case) is
// kept, any other extension is replaced by the one of the selected filter (1 PNG, 2 BMP, 3 WMF,
// 4 EMF; anything else counts as PNG).
std::string PictureFileName(const std::string& chosen, int filterIndex);

// Double click on `chartAinstall`, `ChartDebug` or `ChartErrMap`: asks for a file and saves the
// chart as PNG, BMP, WMF or EMF; a file not written is reported with PictureSaveFailed.
void SaveChartImage(QCustomPlot& chart, PictureSaveDialog& dialog, Dialogs& dialogs,
                    const std::string& partNumberText, const std::string& serialNumberText);

// Paints the control at its size into a 16-bit bitmap and writes it as PNG under `fileName` with
// the extension ".png". True when the file was written; otherwise shows PngSaveFailed.
bool SaveControlAsPng(QWidget& control, const std::string& fileName, Dialogs& dialogs);

// The chart painted at its widget size and logical DPI into an enhanced or Windows metafile.
bool SaveChartMetafile(QCustomPlot& chart, const std::string& fileName, MetafilePaintDevice::Format format);

// Replaces the clipboard's contents with the text as Unicode text.
void CopyTextToClipboard(const std::string& text);

// Texts of the panels the identification copy quotes as they stand, also when empty.
struct IdentificationPanels {
    std::string EncoderType; // pnlEncoderType
    std::string DeviceId;    // pnl0x78 (BiSS Registers page)
    std::string BissSerial;  // pnl0x44 (BiSS Registers page)
    std::string ProdParam;   // pnlEncoderProdParam
};

// The eight lines that "Copy to clipboard" on the Encoder identification page
// (`btnCopyIdentificationClick`) puts on the clipboard, each ended by CR LF.
std::string IdentificationText(const Session& session, const IdentificationPanels& panels);
