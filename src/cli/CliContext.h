#pragma once

#include "biss/EncoderConnect.h"
#include "cli/Arguments.h"
#include "cli/Json.h"
#include "link/InterfaceSearch.h"
#ifdef _WIN32
#include "link/WinSerialPort.h"
using SystemSerialPortOpener = WinSerialPortOpener;
#else
#include "link/PosixSerialPort.h"
using SystemSerialPortOpener = PosixSerialPortOpener;
#endif
#include "maintenance/EncoderFiles.h"
#include "model/Session.h"
#include "util/Clock.h"
#include "util/Delay.h"
#include "util/Dialogs.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Exit codes of quorel-cli.
namespace ExitCode {
constexpr int Done = 0;
constexpr int Failed = 1;   // the interface or the encoder refused or failed
constexpr int Usage = 2;
constexpr int NoInterface = 3;
constexpr int TestFailed = 4; // check: the encoder was measured and failed the plan
} // namespace ExitCode

// Ctrl+C (SIGINT) and SIGTERM ask a stream or a recording to stop at its next step; nothing is cut
// off half-way. A second Ctrl+C while stopping is taken as the same request.
namespace StopRequest {
void install();
bool requested();
void reset();
} // namespace StopRequest

// Waits as the window's Delay does, without a window: sleeps in short slices and ends the wait
// early once a stop is requested.
class CliEventPump final : public EventPump {
public:
    explicit CliEventPump(Clock& clock) : clock_(clock) {}
    void processEventsFor(uint32_t maxMs) override;
    bool shuttingDown() const override { return StopRequest::requested(); }

private:
    Clock& clock_;
};

// One port tried by the interface search, with the search log's lines for it.
struct TriedPort {
    std::string port;
    std::vector<std::string> log; // "Open OK", "v: \"K415-7C ...\"", "port open failed", ...
    bool answered = false;
};

// The search as a command shows it: no window, nothing switched; the search log kept per port.
class CliSearchView final : public InterfaceSearchView {
public:
    void stopTimers() override {}
    // The supply stays as it is: a command must not change more than it was asked to.
    void selectEncoderPower(bool) override {}
    void startSearchLog() override { tried.clear(); }
    // The window's log layout (port names, line ends) is not kept: tried holds each port's results.
    void appendSearchLog(const std::string&) override {}
    void appendPortResult(const std::string& result) override;
    void portOpenFailed(const std::string& reason) override;
    std::string bannerText() const override { return {}; }
    void showBanner(const std::string&, Rgb) override {}
    void showComPort(const std::string& portName) override;
    void showInterfaceVersion(const std::string& reply) override;
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void searchFailed() override {}
    void interfaceFound() override {}
    void searchEnded() override {}

    std::vector<TriedPort> tried;
    std::string version; // the raw "v" reply of the interface found
    std::vector<std::string> messages;
};

// The window's dialogs without a window: messages and errors go to standard error in the window's
// words; a question is answered as the command line said (--yes, --allow-lock) and shown with its
// answer; no file dialog is shown (every command names its files).
class CliDialogs final : public Dialogs {
public:
    explicit CliDialogs(std::function<void(const std::string&)> report) : report_(std::move(report)) {}
    bool question(const std::string& text) override;
    void message(const std::string& text) override { report_(text); }
    void error(const std::string& text) override { report_(text); }
    int task(const Task& task) override;
    std::optional<FileChoice> openFile(const FileDialog&) override { return std::nullopt; }
    std::optional<FileChoice> saveFile(const FileDialog&) override { return std::nullopt; }
    void beep() override {}

    bool answerYes = false;
    std::vector<std::string> questions; // asked, in order

private:
    std::function<void(const std::string&)> report_;
};

// What every command works with: the parsed command line, the session and the link.
class CliContext {
public:
    explicit CliContext(CommandLine line);

    // Searches the candidate ports (or --port alone). Returns ExitCode::Done with the interface's
    // port open, or ExitCode::NoInterface after telling standard error which ports were tried.
    int openInterface();
    // Probes and connects the encoder as the window's first tick does. Done, or Failed with the
    // window's log line on standard error.
    int connectEncoder();
    // openInterface, then connectEncoder.
    int openEncoder();

    // The result of a command on standard output: JSON or text.
    void print(const JsonValue& value);
    // A line on standard error: the reason of a failure, a warning, the search log.
    void report(const std::string& line);
    // The communication log (--log-comms) to standard error since the last call.
    void flushCommsLog();

    // The window's failure texts with their exit code.
    int failed(const std::string& line);

    CommandLine line;
    SteadyClock clock;
    Session session{clock};
    CliEventPump pump{clock};
    SystemSerialPortOpener opener;
    CliSearchView search;
    std::vector<std::string> candidates;
    std::string portName;
    EncoderConnection connection;
    // The window logs a failure and shows it in a message box too; a terminal gets it once.
    CliDialogs dialogs{[this](const std::string& text) {
        if (text != lastReport_) report(text);
    }};

private:
    std::string lastReport_; // the last line on standard error
};

// The interface and encoder parts that several commands print.
JsonValue InterfaceJson(const CliContext& context);
JsonValue EncoderJson(const Session& s);
// The encoder's texts that the window's files quote, as the window shows them after the connect
// sequence: device and manufacturer registers, part and serial number.
EncoderFileIdentity CliFileIdentity(const EncoderConnection& connection, const Session& s);
// A frame's decoded values: mt, st, count, position, unit, flags.
JsonValue FrameJson(const Session& s, const std::string& unit);
