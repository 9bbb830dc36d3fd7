#pragma once

#include "link/SerialDeviceMap.h"
#include "link/SerialPort.h"
#include "model/Session.h"
#include "util/Colour.h"
#include "util/Delay.h"

#include <cstdint>
#include <string>

namespace SearchColours {
constexpr Rgb SkyBlue{166, 202, 240};    // banner while searching for the interface
constexpr Rgb MoneyGreen{192, 220, 192}; // banner once the interface is found
} // namespace SearchColours

namespace SearchTexts {
constexpr const char* SearchingForInterface = "Searching for interface";
constexpr const char* SearchingForEncoder = "Searching for encoder...";
constexpr const char* OldInterfaceVersion =
    "Old interface version with faulty behaviour! Please return to Dravik for reprogramming.";
// What came of trying a port; the window's search log shows each after ResultMark.
constexpr const char* PortOpenFailed = "port open failed";
constexpr const char* OpenOk = "Open OK";
constexpr const char* VersionCommandFailed = "\"v\" command failed";
constexpr const char* ResultMark = "  >>  ";
} // namespace SearchTexts

// What the search shows and switches on the main window.
class InterfaceSearchView {
public:
    virtual ~InterfaceSearchView() = default;
    // initTimer and LoopTimer off.
    virtual void stopTimers() = 0;
    // Checks the supply radio button; when it was not checked already, its handler switches the
    // encoder's supply over the port that is open (if any).
    virtual void selectEncoderPower(bool on) = 0;
    // The search log: emptied and shown, then one line per candidate port, redrawn at once.
    virtual void startSearchLog() = 0;
    virtual void appendSearchLog(const std::string& text) = 0;
    // What came of trying the current port ("Open OK", "port open failed", "v: \"...\""); the log
    // shows it after SearchTexts::ResultMark.
    virtual void appendPortResult(const std::string& result) { appendSearchLog(SearchTexts::ResultMark + result); }
    // Why a candidate port did not open ("... is in use by another program (...)"), after its
    // "port open failed" line; the window's log keeps to that line.
    virtual void portOpenFailed(const std::string& /*reason*/) {}
    virtual std::string bannerText() const = 0;
    // Banner text on a panel of the colour, repainted at once.
    virtual void showBanner(const std::string& text, Rgb colour) = 0;
    virtual void showComPort(const std::string& portName) = 0;
    virtual void showInterfaceVersion(const std::string& reply) = 0;
    // A modal message; returns once the user has closed it.
    virtual void showMessage(const std::string& text) = 0;
    // No interface: page control hidden, initTimer on again, LoopTimer off.
    virtual void searchFailed() = 0;
    // Interface found: the window forgets the encoder (EncoderConnected and its per-encoder values),
    // shows System Config alone, hides the search log, switches initTimer off and LoopTimer on.
    virtual void interfaceFound() = 0;
    // After every search: the communication lamp flips and the normal cursor returns.
    virtual void searchEnded() = 0;
};

// The banner while searching: "Searching for interface" and one more dot per failed search, up to
// eight dots; any other text starts over.
std::string NextSearchBanner(const std::string& current);

// What the session forgets when an interface is found: the data-sheet banks, frame lengths and the
// code-track values go back to unknown or their defaults.
void ForgetEncoder(Session& session);

// One search for the K415-7C, one initTimer tick: switches the old encoder off, closes the old port,
// tries every candidate port with "v" and keeps the first that answers with the model name.
// Returns true when an interface was found (its port is then session.link.ComPort).
bool SearchInterface(Session& session, SerialPortOpener& opener, SerialDeviceMap& ports, EventPump& pump,
                     InterfaceSearchView& view);
