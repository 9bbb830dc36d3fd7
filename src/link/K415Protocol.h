#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The K415-7C command protocol: the commands the interface understands and how each reply is
// judged. A command carries no terminator; a reply ends in a carriage return. Everything here is a
// pure function of its arguments: the exchange itself is the transport's (link/Transport.h).
namespace K415 {

// Commands the interface answers itself.
namespace Commands {
constexpr std::string_view Version = "v";
constexpr std::string_view SerialNumber = "r";
constexpr std::string_view SupplyReading = "e";
constexpr std::string_view MasterStatus = "i";
constexpr std::string_view DiagnosticM = "m";
constexpr std::string_view DiagnosticB = "b";
constexpr std::string_view DiagnosticT = "t";
constexpr std::string_view DiagnosticS = "s";
constexpr std::string_view PowerOn = "N";
constexpr std::string_view PowerOff = "F";
// One BiSS position frame: 16 hexadecimal digits and the carriage return.
constexpr std::string_view Position = "4";
} // namespace Commands

constexpr std::size_t PositionReplyLength = 17;
constexpr std::string_view ModelName = "K415-7C";

// Removes leading and trailing spaces and control characters (every byte up to 0x20), the carriage
// return included.
std::string trimReply(std::string_view reply);

// The version reply of a K415-7C begins with its model name; "0.02" anywhere marks the early
// firmware with known faulty behaviour.
bool isInterfaceVersion(std::string_view rawReply);
bool isOldFaultyVersion(std::string_view rawReply);
// The text shown for the "i" reply: trimmed, with a note when the BiSS master reports 84:20.
std::string masterStatusText(std::string_view rawReply);
// The interface's reading of the encoder supply ("e", "4.98 V"): a supply reading below 1 V is off.
// A reply that does not begin with a number (after spaces) says nothing either way.
enum class SupplyState { On, Off, Unknown };
SupplyState supplyStateOf(std::string_view rawReply);
// A position reply that holds "timeout" in any letter case means the encoder did not answer.
bool isPositionTimeout(std::string_view reply);

// Register commands. Numbers are decimal with leading zeros to the field width (count and index 2,
// address and data 3).
std::string readCommand(unsigned address, unsigned count);         // R LL:AAA
std::string writeOneCommand(unsigned address, unsigned value);     // Ws DDD:AAA, data first
std::string fillBufferCommand(unsigned index, unsigned value);     // Wbf II:DDD
std::string commitBufferCommand(unsigned address, unsigned count); // Wcn LL:AAA
// Clock divider: "M" and the code in two digits.
std::string clockDividerCommand(unsigned code);
// The BiSS clock in MHz that a divider code gives, as shown to the user; "N/A" for code 16 and
// "???" for anything outside 0 to 31.
std::string clockFrequencyText(int code);

// How a register reply came out. lastError is the new last-error text (empty clears it), or
// nothing when the reply leaves the previous text as it was.
struct Verdict {
    bool success = false;
    std::optional<std::string> lastError;
};

struct ReadVerdict : Verdict {
    // The bytes delivered, register address + k at index k; empty unless success.
    std::vector<uint8_t> data;
};

// Each judge takes the command as sent, the transport result and the reply as received.
ReadVerdict judgeRead(std::string_view command, unsigned count, int transportResult, std::string_view reply);
// The same into verdict, whose data keeps its room: a read in every poll tick allocates nothing.
void judgeRead(std::string_view command, unsigned count, int transportResult, std::string_view reply,
               ReadVerdict& verdict);
Verdict judgeWriteOne(std::string_view command, int transportResult, std::string_view reply);
Verdict judgeFillBuffer(std::string_view command, int transportResult, std::string_view reply);
Verdict judgeCommitBuffer(std::string_view command, int transportResult, std::string_view reply);

} // namespace K415
