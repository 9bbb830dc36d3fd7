#pragma once

#include "link/SerialLink.h"

#include <optional>
#include <string>
#include <string_view>

// The two settings the interface keeps for the encoder: the BiSS clock divider and the supply.
// Each returns the text of its result label.

// "M" and the divider edit's text: unchanged when it has two or more characters, else after a "0"
// (4 gives M04, 12 gives M12).
std::string ClockDividerCommandFor(std::string_view editText);

// Sends the divider command for the edit's text; value is the edit's value, whose frequency is shown.
// Nothing is sent for an empty text.
std::optional<std::string> SetClockDivider(SerialLink& link, std::string_view editText, int value);

// How a supply command ended: whether the interface answered, and the result label's text (its
// reply, or "Error " and the transport result).
struct SupplySwitch {
    bool answered = false;
    std::string label;
};

// Sends "N" (on) or "F" (off); nothing is drained first.
SupplySwitch SendEncoderPower(SerialLink& link, bool on);

// Swallows whatever the interface still sends (up to 100 bytes or the reply time-out), purges the
// input queue, then sends "N" (on) or "F" (off).
SupplySwitch SwitchEncoderPower(SerialLink& link, bool on);
