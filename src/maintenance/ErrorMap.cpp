/*
 * Reads, saves, loads and zeroes the Vorkan error map through banked registers. ReadErrorMap
 * selects each page's bank, reads its 64 registers into the session's RxBank, turns the bytes into
 * drawn points and sums them, then reads the stored checksums and compares. SaveErrorMap reads
 * afresh and writes the CSV only when every checksum agrees. LoadErrorMap checks the whole file
 * with ReadErrorMapFile before writePages touches a register, then sends key and store command
 * with pauses. ZeroErrorMap shares writePages with no file, so every register gets 0; register
 * accesses reach the bank last selected, so each access follows its select.
 */
#include "maintenance/ErrorMap.h"

#include "biss/Identification.h"
#include "biss/RegisterAccess.h"
#include "util/FileNames.h"
#include "util/SplitFields.h"
#include "util/TextFile.h"

namespace {

// Registers per page; type 3 reads them as 2 bytes per point, giving 32 points a page.
constexpr int BankSize = 64;
constexpr uint8_t Vorkan2SumsRegister = 55; // bank 0: page 8's checksum, up to page 15's in 62
constexpr uint8_t Vorkan4SumsBank = 24;
// The pause before the key write, between key and command, and after the command.
constexpr uint32_t StoreWaitMs = 500;
// A load refuses anything beyond ±127, so -128 is refused though it fits an int8_t.
constexpr int LoadValueLimit = 127;

std::string errorText(const Session& s) {
    return "Error (" + s.LastError + ")";
}

bool selectBank(Session& s, int bank) {
    return WriteRegister(s, Registers::BankSelect, static_cast<uint8_t>(bank));
}

// Pads numbers below 10 with a blank so that "Page  8" and "Page 12" line up.
std::string twoWide(int number) {
    return (number < 10 ? " " : "") + std::to_string(number);
}

// The pages the load and the zero-all write: the type-2 layout by the firmware.
int writtenPages(const Session& s) {
    // The same rule as the narrow layout: minor 3 or higher gives 8 pages (banks 8 to 15), lower
    // gives 4 (banks 12 to 15).
    return s.Signature.FWverMinor >= 3 ? 8 : 4;
}

} // namespace

// Type 3 has a fixed 16 pages from bank 8; any other type starts at 16 - pages, so its last page
// is always bank 15.
ErrorMapLayout ErrorMapLayoutFor(EncoderType type, uint32_t firmwareMinor) {
    if (type == EncoderTypes::Vorkan4) return {16, 8, true};
    const int pages = firmwareMinor >= 3 ? 8 : 4;
    return {pages, 16 - pages, false};
}

// The offset carries over all later points. Example: previous 120, then -120 (byte 0x88) gives
// step -240, offset becomes +256 and 136 is returned. previous_ starts at 0, so a first int8
// value, at most 128 away, never shifts.
int ErrorMapUnwrapper::next(int value) {
    const int step = value - previous_;
    if (step < -150) offset_ += 256;
    if (step > 150) offset_ -= 256;
    previous_ = value;
    return value + offset_;
}

std::string ErrorMapChecksumText(const ErrorMapLayout& layout, const std::vector<uint8_t>& sums,
                                 const std::vector<uint8_t>& stored) {
    // A missing sum or stored byte leaves its side empty, as after a read that failed before the
    // checksums: "12 / ".
    const auto pair = [&](std::size_t k) {
        const auto sum = k < sums.size() ? std::to_string(sums[k]) : std::string();
        const auto byte = k < stored.size() ? std::to_string(stored[k]) : std::string();
        return sum + " / " + byte;
    };
    std::string text = "Checksum:\r\n";
    const auto pages = static_cast<std::size_t>(layout.pages);
    for (std::size_t k = 0; k < pages; ++k) {
        const int bank = layout.firstBank + static_cast<int>(k);
        // Wide lines each end in a line break; narrow lines are joined by breaks with none after
        // the last.
        if (layout.wide) {
            text += "Bank " + std::to_string(bank) + ": " + pair(k) + "\r\n";
        } else {
            text += "Page " + twoWide(bank) + ": " + pair(k);
            if (k + 1 < pages) text += "\r\n";
        }
    }
    return text;
}

// ---- Read -----------------------------------------------------------------------------------

ErrorMapReading ReadErrorMap(ErrorMapTools& t) {
    Session& s = t.session;
    ErrorMapReading reading;
    // Label, colour and chart are reset before any access, so a failure shows only this read's
    // points.
    t.view.colourLabel(std::nullopt);
    t.view.showLabel("");
    t.view.clearChart();
    ErrorMapUnwrapper unwrap;
    const EncoderType type = s.encoderType;
    const ErrorMapLayout layout = ErrorMapLayoutFor(type, s.Signature.FWverMinor);
    reading.layout = layout;

    // Shows the points read so far, logs and reports LastError, and returns the reading with
    // complete still false.
    const auto fail = [&] {
        t.view.showPoints(reading.points);
        t.view.appendLog(errorText(s));
        t.dialogs.error(errorText(s));
        return reading;
    };

    for (int k = 0; k < layout.pages; ++k) {
        const int bank = layout.firstBank + k;
        t.view.showLabel("Reading Bank " + std::to_string(bank));
        if (!selectBank(s, bank)) return fail();
        t.view.flipCommLamp();
        if (!ReadRegisters(s, 0, BankSize)) return fail();
        const TBiSS_bank& rx = s.RxBank;
        if (type == EncoderTypes::Vorkan2) {
            for (int r = 0; r < BankSize; ++r)
                reading.points.push_back({BankSize * k + r, unwrap.next(static_cast<int8_t>(rx[r]))});
        } else if (type == EncoderTypes::Vorkan4) {
            for (int j = 0; j < BankSize / 2; ++j) {
                // Most significant byte first, and the int16_t cast gives the sign: bytes 0xFF,
                // 0x38 give -200. Indices run 32 * k + j.
                const auto value = static_cast<int16_t>((rx[2 * j] << 8) | rx[2 * j + 1]);
                reading.points.push_back({BankSize / 2 * k + j, value});
            }
        }
        // Any other type draws no points, but its pages are still summed. The page sum keeps the
        // low 8 bits of the byte total: 1000 gives 232.
        unsigned sum = 0;
        for (uint8_t byte : rx)
            sum += byte;
        reading.sums.push_back(static_cast<uint8_t>(sum));
    }

    // Leaves bank 0 selected, which the narrow checksum read below depends on.
    if (!selectBank(s, 0) || !ReadRegisters(s, Vorkan2SumsRegister, 8)) return fail();
    bool read = false;
    if (layout.wide)
        read = selectBank(s, Vorkan4SumsBank) && ReadRegisters(s, 0, static_cast<uint8_t>(layout.pages));
    else
        read =
            ReadRegisters(s, static_cast<uint8_t>(47 + layout.firstBank), static_cast<uint8_t>(layout.pages));
    if (!read) return fail();
    // Takes the first layout.pages bytes of RxBank, one stored checksum per page, in page order.
    reading.stored.assign(s.RxBank.begin(), s.RxBank.begin() + layout.pages);
    reading.complete = true;
    // Vector equality needs equal length too; after a complete read both hold one entry per page.
    reading.checksumsOk = reading.sums == reading.stored;
    t.view.showPoints(reading.points);
    t.view.showLabel(ErrorMapChecksumText(layout, reading.sums, reading.stored));
    t.view.colourLabel(reading.checksumsOk ? ChecksumsGood : ChecksumsBad);
    return reading;
}

// ---- Save -----------------------------------------------------------------------------------

ErrorMapSaveResult SaveErrorMap(ErrorMapTools& t, const EncoderFileIdentity& identity,
                                std::optional<std::string> fileName) {
    Session& s = t.session;
    ErrorMapSaveResult result;
    // The encoder is identified first so the file header names the encoder as it is now.
    if (!IdentifyEncoder(s)) {
        t.dialogs.error("Error reading encoder signature!");
        return result;
    }
    const ErrorMapReading reading = ReadErrorMap(t);
    // Also false after a failed read, which has already shown its own error box.
    if (!reading.checksumsOk) {
        t.dialogs.error("Error reading Error Map from encoder!");
        return result;
    }
    if (!fileName) {
        t.dialogs.beep();
        const auto choice =
            t.dialogs.saveFile({"Save Error Map data", CsvFilter, ProposedCsvName("ERRORMAP_", identity), 1});
        if (!choice) return result;
        fileName = choice->path;
    }
    t.view.setBusy(true);
    // Whatever extension was chosen, the file is written as .csv.
    result.fileName = ReplaceExtension(*fileName, ".csv");
    TextFileWriter file;
    if (file.create(result.fileName)) {
        file.writeLine(EncoderFileHeader("Vorkan Error Map", s, identity));
        file.writeLine("Point;Value");
        for (const ErrorMapPoint& point : reading.points)
            file.writeLine(std::to_string(point.index) + ";" + std::to_string(point.value));
        // written is the outcome of close; a failed create leaves it false and file.error() is
        // shown.
        result.written = file.close();
    }
    t.view.setBusy(false);
    if (!result.written) {
        t.dialogs.error(file.error());
        return result;
    }
    // The load takes -127 to 127 only: a map drawn beyond that (unwrapped, or holding -128) is kept
    // in the file as drawn, and the user learns at once that it cannot be written back.
    if (!reading.layout.wide)
        for (const ErrorMapPoint& point : reading.points)
            if (point.value < -LoadValueLimit || point.value > LoadValueLimit) {
                // Only the first such point is kept and reported.
                result.outsideLoadRange = point;
                t.dialogs.message("The error map was saved, but the file cannot be loaded back: point " +
                                  std::to_string(point.index) + " is drawn as " +
                                  std::to_string(point.value) +
                                  ", and a load takes values from -127 to 127 only.");
                break;
            }
    return result;
}

// ---- Load -----------------------------------------------------------------------------------

ErrorMapFile ReadErrorMapFile(TextLineReader& file, int pages, const std::function<void(int)>& status) {
    ErrorMapFile result;
    FileProblems problems;
    std::vector<std::string> fields;
    std::string line;
    // One point per register of each page: 8 pages give 512 points and need 514 lines with the two
    // headings.
    const int points = 64 * pages;
    int n = 0;
    while (file.readLine(line)) {
        ++n;
        if (status) status(n);
        // A wrong first or second line stops the read; the problem makes errors non-empty, so
        // nothing is written.
        if (n == 1) {
            if (line.rfind("Vorkan Error Map", 0) != 0) {
                problems.add("Can't find \"Vorkan Error Map\" on Line 1!");
                break;
            }
            continue;
        }
        if (n == 2) {
            if (line.rfind("Point;Value", 0) != 0) {
                problems.add("Can't find \"Point;Value\" on Line 2!");
                break;
            }
            continue;
        }
        SplitFields(line, ';', fields);
        const std::string at = std::to_string(n) + ": " + FileProblems::quote(line);
        if (fields.size() != 2) {
            problems.add("Ignoring data at line " + at + "\r\n");
            continue;
        }
        const auto point = ParseIntegerField(fields[0], false);
        const auto value = point ? ParseIntegerField(fields[1], false) : std::nullopt;
        if (!point || !value) {
            problems.add("Convert Error at line " + at + "\r\n");
            continue;
        }
        // The point chooses its page by /64 and its register by %64: point 300 goes to page 4,
        // register 44. A repeated point overwrites the earlier one; a point never given stays 0.
        if (*point < 0 || *point >= points) {
            problems.add("Bank number out of allowed range at line " + std::to_string(n) +
                         "): " + FileProblems::quote(line));
            continue;
        }
        if (*value < -LoadValueLimit || *value > LoadValueLimit) {
            problems.add("Point value out of range at line " + std::to_string(n) +
                         "): " + FileProblems::quote(line));
            continue;
        }
        result.pages[static_cast<std::size_t>(*point / 64)][static_cast<std::size_t>(*point % 64)] =
            static_cast<int8_t>(*value);
    }
    // A read error of the file counts as a problem too, so a half-read file is never written.
    if (!file.error().empty()) problems.add(file.error() + "\r\n");
    result.lines = n;
    result.errors = problems.text();
    // Counts every line read, the refused ones included, not distinct points.
    result.enoughLines = n >= points + 2;
    return result;
}

std::optional<std::string> ErrorMapWriteRefusal(const Session& s) {
    // Only type 2 may be written; every other type gets a refusal text.
    if (s.encoderType == EncoderTypes::Vorkan2) return std::nullopt;
    if (s.encoderType == EncoderTypes::Vorkan4)
        return "This encoder's error map holds 16-bit values with checksums of their own: it cannot be "
               "written from here.";
    return "This encoder has no error map that can be written from here.";
}

namespace {

// Writes the pages register by register; false after a failed select or write, which is in the log.
bool writePages(ErrorMapTools& t, int pages, const ErrorMapFile* file, std::vector<int>& written) {
    Session& s = t.session;
    for (int k = 0; k < pages; ++k) {
        // The same banks the narrow layout reads: 4 pages give banks 12 to 15, file page k going
        // to bank 16 - pages + k.
        const int bank = 16 - pages + k;
        t.view.showLabel("Writing Bank " + std::to_string(bank));
        t.view.flipCommLamp();
        bool ok = selectBank(s, bank);
        // Stops at the first failed select or write; banks finished before it stay in written.
        for (int r = 0; ok && r < BankSize; ++r) {
            const int8_t value =
                file ? file->pages[static_cast<std::size_t>(k)][static_cast<std::size_t>(r)] : 0;
            ok = WriteRegister(s, static_cast<uint8_t>(r), static_cast<uint8_t>(value));
        }
        if (!ok) {
            t.view.appendLog(errorText(s));
            return false;
        }
        written.push_back(bank);
    }
    return true;
}

} // namespace

ErrorMapLoadResult LoadErrorMap(ErrorMapTools& t, std::optional<std::string> fileName) {
    Session& s = t.session;
    ErrorMapLoadResult result;
    if (const auto refusal = ErrorMapWriteRefusal(s)) {
        t.dialogs.error(*refusal);
        return result;
    }
    const int pages = writtenPages(s);
    if (!fileName) {
        t.dialogs.beep();
        const auto choice = t.dialogs.openFile({"Load error map", CsvFilter, "", 1});
        if (!choice) return result;
        fileName = choice->path;
    }
    t.view.setBusy(true);
    TextLineReader reader;
    ErrorMapFile file;
    // A file that cannot be opened becomes an error text, which blocks any write.
    if (reader.open(*fileName))
        file = ReadErrorMapFile(reader, pages,
                                [&](int n) { t.view.showLoadingLine("Loading Line " + std::to_string(n)); });
    else
        file.errors = reader.error() + "\r\n";
    reader.close();
    result.errors = file.errors;
    // A single problem anywhere in the file blocks the whole write.
    if (result.errors.empty()) {
        if (!file.enoughLines) {
            t.dialogs.error("Number of lines in the file is not correct (512+2)");
        } else {
            // A failed page write is already in the log; it returns with busy cleared and no store
            // command.
            if (!writePages(t, pages, &file, result.writtenBanks)) {
                t.view.setBusy(false);
                return result;
            }
            Clock& clock = s.link.clock;
            t.view.showLabel("Saving to non-volatile memory...");
            clock.sleepMs(StoreWaitMs);
            // The key register is written before the command register, each step with a pause; a
            // failed step adds its text but the next step still runs.
            if (!WriteRegister(s, Registers::Key, EncoderCommands::CommandKey))
                result.errors += "Save to flash: Error writing to KEY register\r\n";
            clock.sleepMs(StoreWaitMs);
            if (!WriteRegister(s, Registers::Command, EncoderCommands::SaveToFlash))
                result.errors += "Save to flash: Error writing to CMD register\r\n";
            clock.sleepMs(StoreWaitMs);
            // written needs both store steps done; problems from the file would have stopped the
            // write earlier.
            result.written = result.errors.empty();
            t.view.showLabel("Write finished.");
            std::string banks;
            for (int bank : result.writtenBanks)
                banks += std::to_string(bank) + ", ";
            t.dialogs.message("Sucessfully written banks: " + banks);
        }
    }
    if (!result.errors.empty())
        t.dialogs.error("Errors were encountered during loading / writting error map:\r\n" + result.errors);
    t.view.setBusy(false);
    return result;
}

bool ZeroErrorMap(ErrorMapTools& t) {
    Session& s = t.session;
    if (const auto refusal = ErrorMapWriteRefusal(s)) {
        t.dialogs.error(*refusal);
        return false;
    }
    std::vector<int> written;
    // With no file every register of every page gets 0.
    if (!writePages(t, writtenPages(s), nullptr, written)) return false;
    // The map is stored only after every page was written; a failure is logged with LastError.
    if (!SendEncoderCommand(s, EncoderCommands::SaveToFlash)) {
        t.view.appendLog(errorText(s));
        return false;
    }
    return true;
}
