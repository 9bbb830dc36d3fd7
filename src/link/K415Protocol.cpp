#include "link/K415Protocol.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace K415 {

namespace {

// Appends the number in decimal, padded with leading zeros to width (never cut when wider).
void appendPadded(std::string& text, unsigned value, std::size_t width) {
    const std::string digits = std::to_string(value);
    if (digits.size() < width) text.append(width - digits.size(), '0');
    text += digits;
}

// letters, the first number, ":", the second number.
std::string withFields(std::string_view letters, unsigned first, std::size_t firstWidth, unsigned second,
                       std::size_t secondWidth) {
    std::string command(letters);
    appendPadded(command, first, firstWidth);
    command += ':';
    appendPadded(command, second, secondWidth);
    return command;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The value of every byte as a hexadecimal digit, -1 for a byte that is none: a bank's 128 digits
// are looked up rather than compared range by range.
constexpr std::array<int8_t, 256> HexDigitValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
    return values;
}();

int hexDigit(char c) {
    return HexDigitValues[static_cast<unsigned char>(c)];
}

// count bytes as hexadecimal pairs from text[first] into bytes; false when a character is not a
// hex digit.
bool decodeHex(std::string_view text, std::size_t first, std::size_t count, std::vector<uint8_t>& bytes) {
    bytes.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const int high = hexDigit(text[first + 2 * k]);
        const int low = hexDigit(text[first + 2 * k + 1]);
        if (high < 0 || low < 0) {
            bytes.clear();
            return false;
        }
        bytes[k] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

// Removes leading and trailing spaces and control characters (every byte up to 0x20).
std::string_view trimmedReply(std::string_view reply) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!reply.empty() && isBlank(reply.front()))
        reply.remove_prefix(1);
    while (!reply.empty() && isBlank(reply.back()))
        reply.remove_suffix(1);
    return reply;
}

// Characters 3 and 4 of an end-of-bank reply: how many bytes the interface delivered.
std::optional<unsigned> deliveredCount(std::string_view reply) {
    if (reply.size() < 4 || !std::isdigit(static_cast<unsigned char>(reply[2])) ||
        !std::isdigit(static_cast<unsigned char>(reply[3])))
        return std::nullopt;
    return static_cast<unsigned>((reply[2] - '0') * 10 + (reply[3] - '0'));
}

constexpr std::string_view ReadFailed = "Read BiSS register failed. ";
constexpr std::string_view WriteOneFailed = "Write BiSS register failed. ";
constexpr std::string_view BufferedWriteFailed = "Write BiSS registers failed. ";

std::string commError(std::string_view failed, int transportResult) {
    return std::string(failed) + "USB Comm Err " + std::to_string(transportResult);
}

// A failure text: what failed and why, then the command as sent and the reply as judged.
struct Explain {
    std::string_view failed, command, received;
    std::string operator()(std::string_view reason) const {
        return std::string(failed) + std::string(reason) + "\r\nCMD: " + std::string(command) +
               " RCV: " + std::string(received);
    }
};

Verdict fail(std::string text) {
    return {false, std::move(text)};
}
Verdict failKeepingError() {
    return {false, std::nullopt};
}
Verdict succeed() {
    return {true, std::string()};
}

ReadVerdict readFailure(std::string text) {
    ReadVerdict v;
    v.lastError = std::move(text);
    return v;
}

} // namespace

std::string trimReply(std::string_view reply) {
    return std::string(trimmedReply(reply));
}

bool isInterfaceVersion(std::string_view rawReply) {
    return startsWith(rawReply, ModelName);
}

bool isOldFaultyVersion(std::string_view rawReply) {
    return rawReply.find("0.02") != std::string_view::npos;
}

std::string masterStatusText(std::string_view rawReply) {
    std::string text = trimReply(rawReply);
    if (startsWith(rawReply, "84:20")) text += "     BiSS master comm OK";
    return text;
}

SupplyState supplyStateOf(std::string_view rawReply) {
    const std::string reading = trimReply(rawReply);
    // The whole volts decide, so the decimal mark (and the user's locale) does not matter.
    std::size_t k = 0;
    unsigned volts = 0;
    while (k < reading.size() && std::isdigit(static_cast<unsigned char>(reading[k])) != 0 && volts < 1000)
        volts = volts * 10 + static_cast<unsigned>(reading[k++] - '0');
    if (k == 0) return SupplyState::Unknown;
    return volts >= 1 ? SupplyState::On : SupplyState::Off;
}

bool isPositionTimeout(std::string_view reply) {
    constexpr std::string_view word = "timeout";
    // A frame's hexadecimal digits hold no "t": the common reply is settled by one scan.
    if (std::none_of(reply.begin(), reply.end(), [](char c) { return c == 't' || c == 'T'; })) return false;
    // Letter case folded by hand: the C library's tolower follows the desktop's locale, and the Turkish
    // one leaves "I" as it is.
    const auto it = std::search(reply.begin(), reply.end(), word.begin(), word.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    return it != reply.end();
}

std::string readCommand(unsigned address, unsigned count) {
    return withFields("R", count, 2, address, 3);
}

std::string writeOneCommand(unsigned address, unsigned value) {
    return withFields("Ws", value, 3, address, 3);
}

std::string fillBufferCommand(unsigned index, unsigned value) {
    return withFields("Wbf", index, 2, value, 3);
}

std::string commitBufferCommand(unsigned address, unsigned count) {
    return withFields("Wcn", count, 2, address, 3);
}

std::string clockDividerCommand(unsigned code) {
    std::string command = "M";
    appendPadded(command, code, 2);
    return command;
}

std::string clockFrequencyText(int code) {
    // Codes 0-15 give 10/(code+1) MHz, 17-31 give 1/(code-16) MHz; 16 has no frequency.
    static constexpr std::array<std::string_view, 32> mhz = {
        "10.00", "5.00",  "3.33",  "2.50",  "2.00",  "1.67",  "1.43",  "1.25",  "1.11",  "1.00",  "0.91",
        "0.83",  "0.77",  "0.71",  "0.67",  "0.63",  "N/A",   "0.50",  "0.333", "0.250", "0.200", "0.167",
        "0.143", "0.125", "0.111", "0.100", "0.091", "0.083", "0.077", "0.071", "0.067", "0.063"};
    if (code < 0 || code >= static_cast<int>(mhz.size())) return "???";
    return std::string(mhz[static_cast<std::size_t>(code)]);
}

namespace {

// judgeRead, decoding into storage (whose room a good read reuses).
ReadVerdict judged(std::string_view command, unsigned count, int transportResult, std::string_view reply,
                   std::vector<uint8_t>&& storage) {
    if (transportResult != 0) return readFailure(commError(ReadFailed, transportResult));
    // The failure texts are built only for a failure: a good read, the common case, allocates no text.
    const std::string_view rcv = trimmedReply(reply);
    const Explain text{ReadFailed, command, rcv};
    if (startsWith(rcv, "Error")) return readFailure(text(""));
    if (startsWith(rcv, "3")) return readFailure(text("BiSS Timeout"));
    if (startsWith(rcv, "2")) return readFailure(text("Address > 127 or DataLength > 64"));

    const bool rightLength = rcv.size() == 5 + 2 * std::size_t{count};
    const auto wrongLength = [&] { return readFailure(text("Not enough data received back")); };
    const auto invalidData = [&] { return readFailure(text("Invalid hexadecimal data received back")); };
    ReadVerdict v;
    v.data = std::move(storage);
    v.data.clear();

    if (startsWith(rcv, "1")) {
        // End of bank: the interface stopped early and says how many bytes it delivered.
        const std::string endOfBank = text("End of bank reached");
        const std::optional<unsigned> delivered = deliveredCount(rcv);
        if (!delivered) return rightLength ? readFailure(endOfBank) : wrongLength();
        if (*delivered == 0) return readFailure(endOfBank + "\r\nNo data read");
        if (!rightLength) return wrongLength();
        // More bytes than were asked for cannot be right; take none of them.
        if (*delivered > count) return readFailure(endOfBank);
        if (!decodeHex(rcv, 5, *delivered, v.data)) return invalidData();
        v.success = true;
        v.lastError = endOfBank;
        return v;
    }

    if (!rightLength) return wrongLength();
    if (!startsWith(rcv, "0:00:")) return v;
    if (!decodeHex(rcv, 5, count, v.data)) return invalidData();
    v.success = true;
    v.lastError.emplace();
    return v;
}

} // namespace

ReadVerdict judgeRead(std::string_view command, unsigned count, int transportResult, std::string_view reply) {
    return judged(command, count, transportResult, reply, {});
}

void judgeRead(std::string_view command, unsigned count, int transportResult, std::string_view reply,
               ReadVerdict& verdict) {
    verdict = judged(command, count, transportResult, reply, std::move(verdict.data));
}

Verdict judgeWriteOne(std::string_view command, int transportResult, std::string_view reply) {
    if (transportResult != 0) return fail(commError(WriteOneFailed, transportResult));
    const std::string_view rcv = trimmedReply(reply);
    const Explain text{WriteOneFailed, command, rcv};
    if (rcv == "0") return succeed();
    if (rcv == "1") return fail(text("Non-writable address"));
    if (rcv == "2") return fail(text("Address > 127"));
    if (rcv == "3") return fail(text("BiSS Timeout"));
    return fail(text("Unexpected result"));
}

Verdict judgeFillBuffer(std::string_view command, int transportResult, std::string_view reply) {
    if (transportResult != 0) return fail(commError(BufferedWriteFailed, transportResult));
    // Judged untrimmed: the carriage return stays in the text shown.
    if (startsWith(reply, "0")) return {true, std::nullopt};
    if (startsWith(reply, "1"))
        return fail(
            Explain{BufferedWriteFailed, command, reply}("Buffer write error (idx > 63 or data > 255)"));
    return failKeepingError();
}

Verdict judgeCommitBuffer(std::string_view command, int transportResult, std::string_view reply) {
    if (transportResult != 0) return fail(commError(BufferedWriteFailed, transportResult));
    const std::string_view rcv = trimmedReply(reply);
    const Explain text{BufferedWriteFailed, command, rcv};
    // The interface's time-out text has no space before "RCV:".
    if (rcv == "4")
        return fail(std::string(BufferedWriteFailed) + "BiSS Timeout\r\nCMD: " + std::string(command) +
                    "RCV: " + std::string(rcv));
    if (rcv == "3") return fail(text("Address > 127 or Data len > 64 or 0"));
    if (rcv == "2") return fail(text("CRC error or incorrect Data len"));
    if (rcv == "1") return fail(text("Non-writable address or bank end"));
    if (startsWith(rcv, "0:00")) return succeed();
    return failKeepingError();
}

} // namespace K415
