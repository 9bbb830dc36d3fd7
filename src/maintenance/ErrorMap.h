#pragma once

#include "maintenance/EncoderFiles.h"
#include "model/Session.h"
#include "util/Colour.h"
#include "util/Dialogs.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TextLineReader;

// The Vorkan error map: corrections indexed by position, kept in a run of register banks (pages),
// each page with a stored 8-bit checksum. Vorkan-2 (type 2) keeps 64 signed 8-bit values per page
// in banks 16 - N to 15 (N = 8 from firmware minor 3 on, else 4) and the checksums in bank 0 from
// register 47 + page; Vorkan-4 (type 3) keeps 32 signed 16-bit values per page (most significant
// byte first) in banks 8 to 23 and the checksums in bank 24 from register 0.

struct ErrorMapLayout {
    int pages = 0;
    int firstBank = 0;
    bool wide = false; // 16-bit values, 32 per page
    int points() const { return pages * (wide ? 32 : 64); }
};
// The encoders the Vorkan Error Map page serves, in the window and on the command line: Vorkan-2
// (type 2) and Vorkan-4 (type 3). The first Vorkan-2 firmware (type 1) has no page for it.
inline bool HasErrorMapPage(EncoderType type) {
    return type == EncoderTypes::Vorkan2 || type == EncoderTypes::Vorkan4;
}

// The layout the read uses: type 3 wide, every other type by the firmware's minor number.
ErrorMapLayout ErrorMapLayoutFor(EncoderType type, uint32_t firmwareMinor);

// Type-2 values are drawn unwrapped: a jump of more than 150 between neighbouring points is taken
// as the 8-bit value wrapping round, and the drawing carries on by 256 up or down. One unwrapper
// serves a whole read.
class ErrorMapUnwrapper {
public:
    int next(int value);

private:
    int offset_ = 0;
    int previous_ = 0;
};

struct ErrorMapPoint {
    int index = 0;
    int value = 0;
};

// The checksum label: "Checksum:" and each page's computed sum and stored byte.
std::string ErrorMapChecksumText(const ErrorMapLayout& layout, const std::vector<uint8_t>& sums,
                                 const std::vector<uint8_t>& stored);
inline constexpr Rgb ChecksumsGood{174, 255, 215};
inline constexpr Rgb ChecksumsBad{255, 91, 91};

// What the Vorkan Error Map page shows while the operations run. Defaults show nothing.
class ErrorMapView {
public:
    virtual ~ErrorMapView() = default;
    // lblErrMapChecksum: progress texts and the checksums, painted at once.
    virtual void showLabel(const std::string& /*text*/) {}
    // The file line a load reads, in the same label: lines go by faster than a screen follows.
    virtual void showLoadingLine(const std::string& text) { showLabel(text); }
    // The label's colour: empty for the button face.
    virtual void colourLabel(std::optional<Rgb> /*colour*/) {}
    // The chart's series: emptied when a read starts, then the points read.
    virtual void clearChart() {}
    virtual void showPoints(const std::vector<ErrorMapPoint>& /*points*/) {}
    virtual void flipCommLamp() {}
    virtual void setBusy(bool /*busy*/) {}
    virtual void appendLog(const std::string& /*line*/) {}
};

struct ErrorMapTools {
    Session& session;
    Dialogs& dialogs;
    ErrorMapView& view;
};

struct ErrorMapReading {
    ErrorMapLayout layout;
    std::vector<ErrorMapPoint> points; // in drawing order; what was read before a failure
    std::vector<uint8_t> sums;         // computed, one per page read
    std::vector<uint8_t> stored;       // the stored checksums, once read
    bool complete = false;             // every select and read succeeded
    bool checksumsOk = false;          // complete, and every page agrees with its stored checksum
};
// "Read": every page, the points drawn, the checksums compared. A failure shows
// "Error (" + LastError + ")" in the log and a message box; the points read so far stay.
ErrorMapReading ReadErrorMap(ErrorMapTools& t);

struct ErrorMapSaveResult {
    bool written = false;
    std::string fileName;
    std::optional<ErrorMapPoint> outsideLoadRange; // the first point a load would refuse
};
// "Save to file": identifies the encoder, reads the map afresh and writes the "ERRORMAP_" file, only
// when every page checksum is correct. A type-2 map whose drawn values leave -127..127 is saved as
// drawn, and the user is told that the file cannot be loaded back and why. With fileName no dialog.
ErrorMapSaveResult SaveErrorMap(ErrorMapTools& t, const EncoderFileIdentity& identity,
                                std::optional<std::string> fileName = std::nullopt);

// A map file checked line by line, before anything is written. pages is the encoder's page count.
struct ErrorMapFile {
    std::array<std::array<int8_t, 64>, 8> pages{};
    int lines = 0;      // lines read
    std::string errors; // problems of the file: nothing may be written unless empty
    bool enoughLines = false;
};
// status receives the number of each line as it is read.
ErrorMapFile ReadErrorMapFile(TextLineReader& file, int pages, const std::function<void(int)>& status = {});

// Why a load or zero-all cannot run on this encoder, or empty: only the 8-bit map of type 2 can be
// written (a type-3 map holds 16-bit values and stored checksums in a layout of its own).
std::optional<std::string> ErrorMapWriteRefusal(const Session& s);

struct ErrorMapLoadResult {
    bool written = false; // every page written and the store command sent
    std::vector<int> writtenBanks;
    std::string errors; // the text after "Errors were encountered ..."
};
// "Load from file": checks the whole file, then writes every page register by register and stores
// the map with command 99. With fileName no dialog.
ErrorMapLoadResult LoadErrorMap(ErrorMapTools& t, std::optional<std::string> fileName = std::nullopt);

// "na nulo": writes 0 to every register of every page and stores the map. True when done.
bool ZeroErrorMap(ErrorMapTools& t);
