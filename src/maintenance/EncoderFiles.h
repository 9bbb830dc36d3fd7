#pragma once

#include "model/Session.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Pieces that the encoder's CSV files share: the first line naming the encoder, the proposed file
// name, the conversion of number fields and the list of problems a load reports at its end.

// The texts the window shows about the connected encoder, as the files quote them. A program
// without a window takes them from the connect sequence (DirectRegisterTexts, Signature).
struct EncoderFileIdentity {
    std::string deviceIdText;       // pnl0x78: "0x44564B110100"
    std::string manufacturerIdText; // pnl0x7E: "0x4E56 = \"VN\""
    std::string partNumberShown;    // pnlDravikIdent, for the proposed file name
    std::string serialNumberShown;  // pnlDravikSerial
};

// title + ";Serial: " + serial number + ";Part: " + part number + ";Serial#: 0x" + the BiSS serial
// as 8 upper-case hex digits + ";DeviID: " + device ID text + ";ManufID: " + manufacturer ID text.
std::string EncoderFileHeader(std::string_view title, const Session& s, const EncoderFileIdentity& id);

// Whether line has the shape EncoderFileHeader gives it for title, whichever encoder it names.
bool IsEncoderFileHeader(std::string_view line, std::string_view title);

// prefix + part number + "_" + serial number + ".csv", as the identification page shows them.
std::string ProposedCsvName(std::string_view prefix, const EncoderFileIdentity& id);

inline constexpr const char* CsvFilter = "Comma separated (*.csv)|*.csv";

// A number field of a CSV line as a 32-bit integer, read as a configuration field is (FieldInteger:
// blanks around it, decimal with an optional sign, or "0x" and up to 8 hexadecimal digits taken as
// the 32-bit pattern); without hexadecimal a "0x" number is refused. Empty when it is no number.
std::optional<int32_t> ParseIntegerField(std::string_view field, bool hexadecimal);

// The per-line problems of a file load, shown together at the end. Each entry is kept as given
// (some end in a line break, some do not). Memory stays bounded: lines are quoted with at most
// MaxQuotedLine characters, and after MaxEntries entries the rest are only counted.
class FileProblems {
public:
    static constexpr std::size_t MaxEntries = 200;
    static constexpr std::size_t MaxQuotedLine = 500;

    void add(std::string entry);
    bool empty() const { return entries_ == 0; }
    std::size_t count() const { return entries_; }
    // The entries, followed by how many more there were when the list is full.
    std::string text() const;

    // The line as the messages quote it: cut to MaxQuotedLine characters, followed by "..." when cut.
    static std::string quote(std::string_view line);

private:
    std::string text_;
    std::size_t entries_ = 0;
};
