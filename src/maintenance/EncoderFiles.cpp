#include "maintenance/EncoderFiles.h"

#include "maintenance/WriteRegisterField.h"
#include "util/NumberFormat.h"

std::string EncoderFileHeader(std::string_view title, const Session& s, const EncoderFileIdentity& id) {
    std::string line(title);
    line += ";Serial: " + s.Signature.SerialNumber;
    line += ";Part: " + s.Signature.PartNumber;
    line += ";Serial#: 0x" + hexText(s.BissSerial, 8);
    line += ";DeviID: " + id.deviceIdText;
    line += ";ManufID: " + id.manufacturerIdText;
    return line;
}

bool IsEncoderFileHeader(std::string_view line, std::string_view title) {
    if (!line.starts_with(title)) return false;
    line.remove_prefix(title.size());
    // The labels in their order, each followed by its text; the BiSS serial is 8 hexadecimal digits.
    for (const std::string_view label : {";Serial: ", ";Part: ", ";Serial#: 0x", ";DeviID: ", ";ManufID: "}) {
        const std::size_t at = line.find(label);
        if (at == std::string_view::npos || (label == ";Serial: " && at != 0)) return false;
        line.remove_prefix(at + label.size());
        if (label == ";Serial#: 0x") {
            const std::string_view digits = line.substr(0, 8);
            if (digits.size() != 8 || line.substr(8, 1) != ";" ||
                digits.find_first_not_of("0123456789ABCDEF") != std::string_view::npos)
                return false;
        }
    }
    return true;
}

std::string ProposedCsvName(std::string_view prefix, const EncoderFileIdentity& id) {
    return std::string(prefix) + id.partNumberShown + "_" + id.serialNumberShown + ".csv";
}

std::optional<int32_t> ParseIntegerField(std::string_view field, bool hexadecimal) {
    // Without hexadecimal a "0x" number is no number; decimal digits never hold an "x".
    if (!hexadecimal && field.find('x') != std::string_view::npos) return std::nullopt;
    return FieldInteger(field);
}

void FileProblems::add(std::string entry) {
    ++entries_;
    if (entries_ <= MaxEntries) text_ += entry;
}

std::string FileProblems::text() const {
    if (entries_ <= MaxEntries) return text_;
    std::string text = text_;
    // Entries without a line break of their own run on; the count starts a line of its own.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    return text + "... and " + std::to_string(entries_ - MaxEntries) + " more problems.\r\n";
}

std::string FileProblems::quote(std::string_view line) {
    if (line.size() <= MaxQuotedLine) return std::string(line);
    return std::string(line.substr(0, MaxQuotedLine)) + "...";
}
