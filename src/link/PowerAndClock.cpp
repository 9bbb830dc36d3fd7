/*
 * Turns the interface's clock-divider and supply settings into single command exchanges. Each one
 * builds its command and calls SendReceive with count 0, so it waits for a carriage return. A
 * result other than Ok becomes the label text "Error " plus the transport result.
 */
#include "link/PowerAndClock.h"

#include "link/K415Protocol.h"
#include "link/Transport.h"

namespace {

std::string errorText(int transportResult) {
    return "Error " + std::to_string(transportResult);
}

} // namespace

std::string ClockDividerCommandFor(std::string_view editText) {
    // Only the length is checked, so a three-character text such as 128 is sent as M128 with no
    // padding.
    return std::string(editText.size() >= 2 ? "M" : "M0") + std::string(editText);
}

std::optional<std::string> SetClockDivider(SerialLink& link, std::string_view editText, int value) {
    if (editText.empty()) return std::nullopt;
    std::string reply;
    const int result = SendReceive(link, ClockDividerCommandFor(editText), 0, reply);
    if (result != TransportResult::Ok) return errorText(result);
    // The frequency shown comes from value, not from the text sent, so the label is right only
    // when the two agree.
    return K415::trimReply(reply) + "  (" + K415::clockFrequencyText(value) + " MHz)";
}

SupplySwitch SendEncoderPower(SerialLink& link, bool on) {
    std::string reply;
    const int result = SendReceive(link, on ? K415::Commands::PowerOn : K415::Commands::PowerOff, 0, reply);
    if (result != TransportResult::Ok) return {false, errorText(result)};
    return {true, reply};
}

SupplySwitch SwitchEncoderPower(SerialLink& link, bool on) {
    std::string drained;
    // The drain's result is ignored, and it can take up to the link's reply time-out. If the
    // device vanished here, ReadReply drops the port and the command that follows reports no port.
    ReadReply(link, 100, drained);
    PurgeInput(link);
    return SendEncoderPower(link, on);
}
