/*
 * Builds the names, header lines and semicolon-separated rows of measurement recordings, and picks
 * the folder the files go to. RecordingRow makes the row of the timer-driven modes from a position
 * frame, the panel texts kept in ShownTexts and, in debug mode, a debug read; a null pointer in
 * its input falls back to a static empty object. AppendSuperFastRow lays out a super-fast row in
 * place in a buffer the caller reuses. ChooseRecordingFolder tries the program folder first and
 * then a "Quorel" folder under the documents folder; FileDialogStartFolder uses it only for an
 * installed program.
 */
#include "diag/Recording.h"

#include "diag/VorkanDebug.h"
#include "util/FileSystem.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Every control character counts as blank, as does the space; the unsigned cast stops a byte above
// 127 (a letter of UTF-8 or a code page) from turning negative and being trimmed.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Cut in place: a row with nothing to trim is handed back as it is.
std::string trimmedRow(std::string row) {
    // The tail is cut first, so the erase that follows moves fewer characters; a row of blanks
    // alone ends empty, and the second loop then stops at once.
    std::size_t last = row.size();
    while (last > 0 && isBlank(row[last - 1]))
        --last;
    row.resize(last);
    std::size_t first = 0;
    while (first < row.size() && isBlank(row[first]))
        ++first;
    row.erase(0, first);
    return row;
}

template <typename Integer>
void appendNumber(std::string& out, Integer value) {
    // 24 characters hold any 64-bit integer with its sign; to_chars writes no terminator, and its
    // ptr marks where the digits end.
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The stopwatch's milliseconds as GeneralNumberText writes them. The stopwatch counts whole
// nanoseconds: such a time of at least 0.0001 ms and under 10^9 ms is its digits with the point six
// from the right, trailing zeros dropped (the decimal has at most 15 digits, so it is the one that %g
// shows); any other value takes the general way.
void appendMilliseconds(std::string& out, double ms) {
    constexpr double NsPerMs = 1e6;
    // The negated test also sends NaN down the general way.
    if (!(ms >= 1e-4 && ms < 1e9)) return AppendGeneralNumberText(out, ms);
    // Worked through: 12.5 ms gives 12500000 ns, and 12500000 / 1e6 is 12.5 again, so the fast way
    // writes "12" and then the fraction 500000 as ".5"; 0.00012345 ms rounds to 123 ns, which
    // reads back as 0.000123 and so takes the general way.
    const auto ns = static_cast<int64_t>(std::llround(ms * NsPerMs));
    if (static_cast<double>(ns) / NsPerMs != ms) return AppendGeneralNumberText(out, ms);
    appendNumber(out, ns / 1'000'000);
    int64_t fraction = ns % 1'000'000;
    if (fraction == 0) return;
    // Digits fill from the right, keeping leading zeros: a fraction of 1234 is "001234". The
    // fraction is not zero here, so the loop that drops trailing zeros stops at a nonzero digit.
    char digits[6];
    for (int i = 5; i >= 0; --i, fraction /= 10)
        digits[i] = static_cast<char>('0' + fraction % 10);
    std::size_t length = 6;
    while (digits[length - 1] == '0')
        --length;
    out += '.';
    out.append(digits, length);
}

// A number field and its separator.
template <typename Integer>
void numberField(std::string& row, Integer value) {
    appendNumber(row, value);
    row += ';';
}

// lblPosMT's text: empty for a single-turn encoder.
void appendMtText(std::string& out, const TEncoderPosition& position) {
    // Nothing is written for MTmaxCount under 2; the caller still adds the separator, so the MT
    // column is there but empty.
    if (position.MTmaxCount >= 2) appendNumber(out, position.MT_value);
}

// A field and its separator.
void field(std::string& row, std::string_view text) {
    row += text;
    row += ';';
}

// Two-channel panels show their two values apart by two spaces; in the file they are two fields.
std::string splitAtDoubleSpaces(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each pair of spaces becomes one ";": three spaces give ";" followed by one space, and a
        // single space stays as it is.
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            out += ';';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A file can be created (and removed again) in folder.
bool canCreateFileIn(const std::filesystem::path& folder, std::string& reason) {
    // The error_code overload returns false instead of throwing for a path that is missing or
    // cannot be read.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        reason = Utf8FromPath(folder) + " is not a folder";
        return false;
    }
    // A file is actually created and removed again, because an existing folder may still refuse
    // new files.
    const std::string probe = Utf8FromPath(folder / ".quorel-write-test");
    std::FILE* file = OpenUtf8File(probe, FileAccess::Write);
    if (file == nullptr) {
        reason = "cannot create files in " + Utf8FromPath(folder);
        return false;
    }
    std::fclose(file);
    RemoveUtf8File(probe);
    return true;
}

// The layout an installation gives, wherever its prefix is: PREFIX/bin and PREFIX/share/doc/quorel.
bool isInstalledProgramFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    // For /usr/bin the test looks at /usr/share/doc/quorel.
    return std::filesystem::is_directory(folder / ".." / "share" / "doc" / "quorel", ec);
}

} // namespace

// Position and SuperFast break out to share the last return, which also catches a value outside
// the enumeration.
std::string_view RecordingPrefix(RecordingMode mode) {
    switch (mode) {
    case RecordingMode::Debug:
        return "TEST_";
    case RecordingMode::Detail:
        return "POSITION_D_";
    case RecordingMode::Position:
    case RecordingMode::SuperFast:
        break;
    }
    return "POSITION_";
}

std::string RecordingTimeStamp(const std::tm& local) {
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the two adjustments.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string RecordingTimeStampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // Each platform's reentrant local-time call; the two take their arguments in opposite order.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return RecordingTimeStamp(local);
}

std::string RecordingFileName(RecordingMode mode, std::string_view partNumber, std::string_view serialNumber,
                              std::string_view timeStamp) {
    std::string name(RecordingPrefix(mode));
    name += partNumber;
    name += '_';
    name += serialNumber;
    name += '_';
    name += timeStamp;
    name += ".csv";
    return name;
}

std::optional<std::string> ChooseRecordingFolder(const std::string& programFolder,
                                                 const std::string& documentsFolder, std::string& error) {
    std::string programReason;
    // An installed program folder is never probed, only its reason kept; an empty programFolder
    // skips both tests and leaves no reason. A failed probe also leaves its reason in
    // programReason for the message below.
    if (!programFolder.empty() && isInstalledProgramFolder(PathFromUtf8(programFolder)))
        programReason = programFolder + " is an installed program's folder";
    else if (!programFolder.empty() && canCreateFileIn(PathFromUtf8(programFolder), programReason))
        return programFolder;
    if (documentsFolder.empty()) {
        // For example, an installed program with no documents folder gives "<folder> is an
        // installed program's folder, and no documents folder".
        error =
            programReason.empty() ? "no folder to record to" : programReason + ", and no documents folder";
        return std::nullopt;
    }
    const std::filesystem::path own = PathFromUtf8(documentsFolder) / "Quorel";
    std::error_code ec;
    // The error from create_directories is not read here: the probe that follows reports a folder
    // that could not be made.
    std::filesystem::create_directories(own, ec);
    std::string reason;
    if (canCreateFileIn(own, reason)) return Utf8FromPath(own);
    // When the program folder was turned down, both reasons are given, joined by "; ".
    error = (programReason.empty() ? "" : programReason + "; ") + reason;
    return std::nullopt;
}

std::string FileDialogStartFolder(const std::string& programFolder, const std::string& documentsFolder) {
    // A program that is not installed, or an empty folder, gives empty; an installed one gets its
    // recording folder, or empty when none can be chosen.
    if (programFolder.empty() || !isInstalledProgramFolder(PathFromUtf8(programFolder))) return {};
    std::string error;
    return ChooseRecordingFolder(programFolder, documentsFolder, error).value_or(std::string());
}

std::string RecordingHeader(RecordingMode mode, EncoderType type) {
    std::string header = "Time(ms);RX;MT;ST;Error;";
    switch (mode) {
    case RecordingMode::Position:
    case RecordingMode::SuperFast:
        return header;
    case RecordingMode::Detail:
        // The high-accuracy type has two channels, so each detail panel becomes two columns,
        // matching splitAtDoubleSpaces in RecordingRow.
        return header + (type == EncoderTypes::VorkanHighAccuracy
                             ? "DetailedStatus1;DetailedStatus2;SignalLevel1;SignalLevel2;"
                             : "DetailedStatus;SignalLevel;");
    case RecordingMode::Debug:
        header += "Status;Supply;Signal;Temperature;CodeA;CodeB;";
        // The column names follow the order in which RecordingRow writes the debug values of each
        // family.
        header += type == EncoderTypes::Vorkan4 ? "DecodeTreshold;DecodeWarning;DecodSelect;"
                                                : "ResetCnt;CycleTime(clks);DecodSelect;Vref;Vref2;";
        // One MIS column per sensor: 56 for a Vorkan-4, 53 for the rest.
        for (unsigned n = 1; n <= MisSensorsFor(type); ++n)
            header += "MIS" + std::to_string(n) + ";";
        return header;
    }
    return header;
}

void ShownTexts::take(const StatusDisplay& display) {
    // A later display replaces the text of a control it sets again; controls it does not mention
    // keep their earlier text.
    for (const auto& [control, text] : display.texts.entries())
        texts_.set(control, text);
}

const std::string& ShownTexts::text(std::string_view control) const {
    // A static empty string, so an unknown control still gets a reference that stays valid; the
    // search is linear over the entries.
    static const std::string none;
    for (const auto& [name, text] : texts_.entries())
        if (name == control) return text;
    return none;
}

unsigned MisSensorsFor(EncoderType type) {
    return type == EncoderTypes::Vorkan4 ? 56 : 53;
}

std::string PositionMtText(const TEncoderPosition& position) {
    std::string text;
    appendMtText(text, position);
    return text;
}

std::string PositionStText(const TEncoderPosition& position) {
    return std::to_string(position.ST_value);
}

std::string RecordingRow(RecordingMode mode, EncoderType type, const RecordingRowInput& in) {
    using namespace EncoderTypes;
    // Static empty defaults: a row without a frame or panels gets zero and empty fields, and the
    // references outlive the call.
    static const TEncoderPosition noFrame;
    static const ShownTexts noPanels;
    const TEncoderPosition& p = in.position ? *in.position : noFrame;
    const ShownTexts& panels = in.panels ? *in.panels : noPanels;

    std::string row;
    row.reserve(mode == RecordingMode::Debug ? 512 : 96);
    numberField(row, in.elapsedMs);
    field(row, p.RxData);
    // MT goes through appendMtText because it may be empty; its separator is added on its own.
    appendMtText(row, p);
    row += ';';
    numberField(row, p.ST_value);
    field(row, in.frameStatusText);

    const bool vorkanSingle = type == Vorkan2 || type == Vorkan4;
    const bool cirvex = type == Cirvex || type == CirvexBbm4;
    // In detail mode only the families named below add panel columns; any other type keeps the
    // five base fields.
    if (mode == RecordingMode::Detail) {
        if (vorkanSingle) {
            field(row, panels.text("pnlVorkanstatus"));
            field(row, panels.text("pnlVorkansignalLvl"));
        } else if (type == VorkanHighAccuracy) {
            field(row, splitAtDoubleSpaces(panels.text("pnlVorkanstatus")));
            field(row, splitAtDoubleSpaces(panels.text("pnlVorkansignalLvl")));
        } else if (cirvex) {
            field(row, panels.text("pnlCirvexStatus"));
            field(row, panels.text("pnlCirvexSignalLvl"));
        } else if (type == StrendoRotary || type == StrendoLinear) {
            field(row, panels.text("pnlStrendoStatus"));
        }
    } else if (mode == RecordingMode::Debug) {
        static const VorkanDebugData noDebug;
        const VorkanDebugData& d = in.debug ? *in.debug : noDebug;
        // Writes at most in.misSensors values and never more than the debug read holds, so a
        // shorter read gives fewer MIS columns.
        const auto mis = [&] {
            const unsigned count =
                std::min<unsigned>(in.misSensors, static_cast<unsigned>(d.Vorkandbg_MIS.size()));
            for (unsigned n = 0; n < count; ++n)
                numberField(row, int{d.Vorkandbg_MIS[n]});
        };
        // Debug columns come only for the single-channel Vorkan types and the Cirvex types; the
        // Cirvex rows carry panels and supply but no debug numbers.
        if (vorkanSingle) {
            field(row, panels.text("pnlVorkanstatus"));
            field(row, in.supply);
            field(row, panels.text("pnlVorkansignalLvl"));
            field(row, panels.text("pnlVorkantemp"));
            field(row, d.Vorkandbg_k1);
            field(row, d.Vorkandbg_k2);
            if (type == Vorkan4) {
                numberField(row, int{d.Vorkandbg_komparacijski_nivo});
                numberField(row, int{d.Vorkandbg_komp_warning});
                numberField(row, int{d.Vorkandbg_IzbranDekod});
            } else {
                numberField(row, int{d.Vorkandbg_ResetCnt});
                numberField(row, int{d.Vorkandbg_CycleTime});
                numberField(row, int{d.Vorkandbg_IzbranDekod});
                numberField(row, int{d.Vorkandbg_Vref});
                numberField(row, int{d.Vorkandbg_Vref2});
            }
            mis();
        } else if (cirvex) {
            field(row, panels.text("pnlCirvexStatus"));
            field(row, in.supply);
            field(row, panels.text("pnlCirvexSignalLvl"));
            field(row, panels.text("pnlCirvexTemp"));
        }
    }
    return trimmedRow(std::move(row));
}

std::string GeneralNumberText(double value) {
    std::string text;
    AppendGeneralNumberText(text, value);
    return text;
}

void AppendGeneralNumberText(std::string& out, double value) {
    // The search for "e" starts at this call's own text, so an "e" earlier in the buffer is not
    // mistaken for an exponent.
    const std::size_t start = out.size();
    appendGeneralText(out, value, 15);
    // C writes exponents as "e-05"; the general format writes "E-5".
    const std::size_t e = out.find('e', start);
    if (e == std::string::npos) return;
    const bool negative = out[e + 1] == '-';
    // Sign and leading zeros are skipped: "1.5e-05" becomes "1.5E-5", "1e+20" becomes "1E20", and
    // an exponent of only zeros becomes "0".
    const std::size_t digits = out.find_first_not_of("+-0", e + 1);
    const std::string exponent = digits == std::string::npos ? "0" : out.substr(digits);
    out.resize(e);
    out += 'E';
    if (negative) out += '-';
    out += exponent;
}

std::string SuperFastRow(double elapsedMs, std::string_view reply, int32_t mt, uint32_t st,
                         std::string_view error) {
    std::string row;
    AppendSuperFastRow(row, elapsedMs, reply, mt, st, error);
    return row;
}

void AppendSuperFastRow(std::string& out, double elapsedMs, std::string_view reply, int32_t mt, uint32_t st,
                        std::string_view error) {
    // The row starts with a number and ends with ";": it has nothing to trim.
    appendMilliseconds(out, elapsedMs);
    // The rest is laid out in place: room for every part, cut to what it took.
    const std::size_t start = out.size();
    // The 32 extra bytes cover the fixed parts: ";0x" (3), MT (up to 11), ST (up to 10) and four
    // ";" make 28.
    out.resize(start + reply.size() + error.size() + 32);
    // The pointer into the string stays valid because the string is not resized again until the
    // final cut.
    char* p = out.data() + start;
    const auto put = [&p](std::string_view text) { p = std::copy(text.begin(), text.end(), p); };
    put(";0x");
    // A reply that broke off may still hold its line end; the row stays one line.
    p = std::copy_if(reply.begin(), reply.end(), p, [](char c) { return c != '\r' && c != '\n'; });
    *p++ = ';';
    // The limits 11 and 10 are the longest texts of an int32_t and a uint32_t, so to_chars always
    // fits.
    p = std::to_chars(p, p + 11, mt).ptr; // "-2147483648"
    *p++ = ';';
    p = std::to_chars(p, p + 10, st).ptr; // "4294967295"
    *p++ = ';';
    put(error);
    *p++ = ';';
    // Cut back to what was written: a reply with CR or LF removed leaves unused room.
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string ElapsedSecondsText(double seconds) {
    return ffNumber(seconds, 8, 1) + " seconds";
}
