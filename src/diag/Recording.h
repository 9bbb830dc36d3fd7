#pragma once

#include "biss/StatusDisplay.h"
#include "model/EncoderRecords.h"
#include "model/EncoderType.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Measurement recordings: semicolon-separated files of one row per poll tick (position, detail and
// debug modes) or per frame of the blocking super-fast loop. This header holds what the window and
// quorel-cli share: the names, the header lines, the rows and the folder the files go to.

struct VorkanDebugData;

enum class RecordingMode {
    SuperFast, // "Record position to file (Super-fast, blocking)"
    Position,  // "Record position to file (Fast)"
    Detail,    // "Record position, status and air gap"
    Debug,     // "Save diagnostic data to send to the Dravik factory"
};

// "TEST_" (debug), "POSITION_D_" (detail), "POSITION_" (position and super-fast).
std::string_view RecordingPrefix(RecordingMode mode);

// The local date and time as 14 digits, year to second: "20240131154502".
std::string RecordingTimeStamp(const std::tm& local);
std::string RecordingTimeStampNow();

// prefix + part number + "_" + serial number + "_" + time stamp + ".csv", the part and serial number
// as the identification page shows them.
std::string RecordingFileName(RecordingMode mode, std::string_view partNumber, std::string_view serialNumber,
                              std::string_view timeStamp);

// The folder recordings go to: the program's own folder when a file can be created there and the
// program is not installed, else the user's documents folder + "/Quorel", created when missing.
// Installed is PREFIX/bin beside PREFIX/share/doc/quorel: such a program writes nothing next to
// itself, even where it could (run as root). Nothing when neither works; `error` then says why.
std::optional<std::string> ChooseRecordingFolder(const std::string& programFolder,
                                                 const std::string& documentsFolder, std::string& error);

// The folder the file dialogs (all banks, user memory, error map, chart pictures) open in first: an
// installed program keeps the technician's files where it records; a program run from its build
// folder leaves them to the folder it was started from (empty).
std::string FileDialogStartFolder(const std::string& programFolder, const std::string& documentsFolder);

// The header line of a mode for the encoder type, with its trailing ";".
std::string RecordingHeader(RecordingMode mode, EncoderType type);

// The panel texts the rows copy "as shown": every text a status section gave its controls, kept
// from run to run like the controls keep theirs. The window feeds it each status display it shows;
// a caller without a window feeds it the same displays.
class ShownTexts {
public:
    void take(const StatusDisplay& display);
    // Empty for a control no section has set yet.
    const std::string& text(std::string_view control) const;
    void clear() { texts_ = {}; }

private:
    ControlSettings<std::string> texts_;
};

// MIS values per debug row: 56 for a Vorkan-4, 53 otherwise.
unsigned MisSensorsFor(EncoderType type);

// Everything one row of a timer-driven recording is made of, taken in the tick that writes it.
struct RecordingRowInput {
    uint64_t elapsedMs = 0;
    const TEncoderPosition* position = nullptr;
    std::string_view frameStatusText; // "Error bit ", "Warning bit ", "CRC error " or empty
    const ShownTexts* panels = nullptr;
    std::string_view supply;                // debug rows: the trimmed "e" reply
    const VorkanDebugData* debug = nullptr; // debug rows of types 2 and 3: the tick's debug read
    unsigned misSensors = 53;
};

// The row of a timer-driven mode (position, detail, debug) for the encoder type, trimmed, every
// field followed by ";".
std::string RecordingRow(RecordingMode mode, EncoderType type, const RecordingRowInput& input);

// lblPosMT and lblPosST as the poll cycle shows a good frame: MT empty for a single-turn encoder.
std::string PositionMtText(const TEncoderPosition& position);
std::string PositionStText(const TEncoderPosition& position);

// A number as the general format shows it: up to 15 significant digits, "." as decimal separator,
// exponent only for very large or small values ("12.5306", "1000", "1.5E-5").
std::string GeneralNumberText(double value);
void AppendGeneralNumberText(std::string& out, double value);

// A super-fast row: elapsed milliseconds, "0x" + the reply, MT signed, ST unsigned, the read's error.
std::string SuperFastRow(double elapsedMs, std::string_view reply, int32_t mt, uint32_t st,
                         std::string_view error);
// The same row appended to out: the loop builds each row in one reused buffer.
void AppendSuperFastRow(std::string& out, double elapsedMs, std::string_view reply, int32_t mt, uint32_t st,
                        std::string_view error);

// The elapsed-time label of a running recording: "12.3 seconds".
std::string ElapsedSecondsText(double seconds);
