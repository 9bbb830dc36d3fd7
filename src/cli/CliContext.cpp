/*
 * Joins the command line to the shared session for every command. A signal handler sets a stop
 * flag that the event pump's shutdown check reads, and the pump sleeps in short slices so waits
 * notice the flag. The search view and dialogs record what the interface search and procedures
 * would show in a window. CliContext then runs the search, optional power switching and the
 * encoder connect in order, printing results to standard output and reasons and comms log to
 * standard error. openInterface must succeed before connectEncoder has an open link.
 */
#include "cli/CliContext.h"

#include "biss/PositionDisplay.h"
#include "link/K415Protocol.h"
#include "link/PowerAndClock.h"
#include "link/SerialDeviceMap.h"
#include "link/Transport.h"
#include "model/EncoderType.h"
#include "util/LineEnds.h"

#include <algorithm>
#include <csignal>

namespace StopRequest {
namespace {
// Written only by the handler and read between steps; sig_atomic_t with volatile is the type a
// handler may set.
volatile std::sig_atomic_t stop = 0;
extern "C" void onSignal(int) {
    // The handler only raises the flag, so a second signal just sets it again.
    stop = 1;
}
} // namespace

void install() {
#ifdef _WIN32
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
#else
    // POSIX path: sigaction gives control over sa_flags, which the Windows branch cannot set.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait in poll() returns at once, so the stop is seen within one exchange.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool requested() {
    return stop != 0;
}

void reset() {
    // Clears the flag so a later stream or recording in the same run starts without a pending
    // stop.
    stop = 0;
}
} // namespace StopRequest

void CliEventPump::processEventsFor(uint32_t maxMs) {
    // Short slices, so that Ctrl+C ends a long wait at once.
    constexpr uint32_t SliceMs = 20;
    // Sleeps min(maxMs, 20) ms: a 500 ms wait returns after 20 ms, so a stop is seen between
    // slices.
    clock_.sleepMs(std::min(maxMs, SliceMs));
}

void CliSearchView::showComPort(const std::string& portName) {
    // The search names each candidate as it tries it, and the one that answered once more.
    if (!portName.empty() && (tried.empty() || tried.back().port != portName)) tried.push_back({portName, {}, false});
}

void CliSearchView::showInterfaceVersion(const std::string& reply) {
    version = reply;
    // The reply belongs to the port tried last, which is the one that answered.
    if (!tried.empty()) tried.back().answered = true;
}

void CliSearchView::appendPortResult(const std::string& result) {
    // Results before any port is named have no entry and are dropped.
    if (!tried.empty()) tried.back().log.push_back(result);
}

void CliSearchView::portOpenFailed(const std::string& reason) {
    // Joins the reason to the port's last log line, giving "port open failed: <reason>".
    if (!tried.empty() && !tried.back().log.empty() && !reason.empty()) tried.back().log.back() += ": " + reason;
}

bool CliDialogs::question(const std::string& text) {
    questions.push_back(text);
    // Shows the question with the answer given, so the terminal log tells what was decided.
    report_(text + (answerYes ? " Yes" : " No"));
    return answerYes;
}

int CliDialogs::task(const Task& task) {
    report_(task.title + (task.text.empty() ? "" : ": " + task.text));
    // Only reports the task, and answers with TaskClosed without waiting for anyone.
    return TaskClosed;
}

namespace {

// What a technician can do about an encoder that does not answer, from the supply the interface read.
std::string noAnswerAdvice(const SupplyAtConnect& supply, bool keepPower) {
    using K415::SupplyState;
    const std::string reading = supply.reading.empty() ? std::string() : " (" + supply.reading + ")";
    const std::string checkCable = "check that the encoder is plugged into the interface and its cable.";
    // Order of cases: a supply switched on this run comes first, then a supply read as off
    // (differing by --keep-power), then on, then an unknown state.
    if (supply.switchedOn) return "The encoder's supply was switched on but the encoder does not answer: " + checkCable;
    if (supply.state == SupplyState::Off && keepPower)
        return "The interface reads the encoder's supply as off" + reading +
               ": run again without --keep-power, or with --power-on, to switch it on.";
    if (supply.state == SupplyState::Off)
        return "The interface reads the encoder's supply as off" + reading +
               " and it could not be switched on: unplug the interface and plug it in again.";
    if (supply.state == SupplyState::On)
        return "The interface reads the encoder's supply as on" + reading + " but the encoder does not answer: " +
               checkCable;
    return "The encoder does not answer: " + checkCable + " --power-on switches its supply on.";
}

} // namespace

CliContext::CliContext(CommandLine commandLine) : line(std::move(commandLine)) {
    // The window's reply time-out from its start.
    session.link.ReadTimeoutMs = ConnectTimeouts::ProbeMs;
    session.link.LogComms = line.logComms;
}

int CliContext::openInterface() {
    SystemSerialDeviceMap systemPorts;
    OnePortMap onePort(line.port);
    // Chooses --port as the only candidate or the system's serial device map; the other map is
    // constructed but not used.
    SerialDeviceMap& ports = line.port.empty() ? static_cast<SerialDeviceMap&>(systemPorts) : onePort;
    candidates = ports.candidatePorts();
    const bool found = SearchInterface(session, opener, ports, pump, search);
    flushCommsLog();
    for (const std::string& message : search.messages)
        report(message);
    if (!found) {
        std::string tried;
        for (const TriedPort& port : search.tried) {
            tried += "\n  " + port.port;
            for (const std::string& entry : port.log)
                tried += "  " + entry;
        }
        report("quorel-cli: no K415-7C interface found" +
               (search.tried.empty() ? std::string(" (no candidate ports; name one with --port or QUOREL_EXTRA_PORTS)")
                                     : ", tried:" + tried));
        return ExitCode::NoInterface;
    }
    // The answering port is named again at the end of the search, so the last tried entry is the
    // interface's port.
    portName = search.tried.empty() ? std::string() : search.tried.back().port;
    if (line.powerOn) {
        const SupplySwitch power = SwitchEncoderPower(session.link, true);
        flushCommsLog();
        // Fails when the switch closed the port or got no reply, reporting the trimmed reply
        // label.
        if (!session.link.portOpen() || !power.answered) return failed(K415::trimReply(power.label));
    }
    return ExitCode::Done;
}

int CliContext::connectEncoder() {
    using Failure = EncoderConnection::Failure;
    SupplyAtConnect supply;
    const bool connected =
        ConnectEncoderPoweringUp(session, connection, !line.keepPower && !line.powerOn, supply);
    flushCommsLog();
    if (supply.switchedOn)
        report("The interface read the encoder's supply as off (" + supply.reading + "): switched it on.");
    if (!connected) {
        switch (connection.failure) {
        case Failure::NoEncoder:
            return failed(EncoderDisconnected);
        case Failure::Identification:
            return failed(IdentificationErrorText(connection.reason));
        default:
            // Other failures get the session's last error and then advice based on the supply
            // reading.
            report(NoConnectionText(session.LastError));
            return failed(noAnswerAdvice(supply, line.keepPower));
        }
    }
    for (const std::string& message : connection.messages)
        report(message);
    return ExitCode::Done;
}

int CliContext::openEncoder() {
    if (const int code = openInterface(); code != ExitCode::Done) return code;
    return connectEncoder();
}

void CliContext::print(const JsonValue& value) {
    // JSON is one line per call, which keeps streams one object per line; text output adds no line
    // end of its own.
    const std::string text = line.json ? value.json() + "\n" : value.text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void CliContext::report(const std::string& text) {
    // Kept so the dialogs' callback can skip a line that was just reported.
    lastReport_ = text;
    // Flushes standard output first so printed results and error lines keep their order on a
    // shared terminal.
    std::fflush(stdout);
    const std::string out = withLineFeeds(text) + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void CliContext::flushCommsLog() {
    if (!session.link.LogComms || session.link.CommsLog.empty()) return;
    std::string log = withLineFeeds(session.link.CommsLog);
    // Cleared after copying, so each exchange is written once however often this is called.
    session.link.CommsLog.clear();
    std::fflush(stdout);
    std::fwrite(log.data(), 1, log.size(), stderr);
}

int CliContext::failed(const std::string& text) {
    report(text);
    return ExitCode::Failed;
}

JsonValue InterfaceJson(const CliContext& context) {
    JsonValue out = JsonValue::object();
    out.set("port", context.portName);
    out.set("version", K415::trimReply(context.search.version));
    return out;
}

JsonValue EncoderJson(const Session& s) {
    const TEncoderSignature& sig = s.Signature;
    JsonValue out = JsonValue::object();
    out.set("type", static_cast<unsigned>(s.encoderType));
    out.set("type_name", std::string(encoderTypeText(s.encoderType)));
    out.set("part_number", sig.PartNumber);
    out.set("serial_number", sig.SerialNumber);
    out.set("extended_serial", sig.ExtendedSerial);
    out.set("firmware", sig.FWverStr);
    return out;
}

EncoderFileIdentity CliFileIdentity(const EncoderConnection& connection, const Session& s) {
    EncoderFileIdentity id;
    id.deviceIdText = connection.direct.deviceId;
    id.manufacturerIdText = connection.direct.manufacturer;
    id.partNumberShown = s.Signature.PartNumber;
    id.serialNumberShown = s.Signature.SerialNumber;
    return id;
}

JsonValue FrameJson(const Session& s, const std::string& unit) {
    const TEncoderPosition& p = s.Position;
    JsonValue out = JsonValue::object();
    out.set("mt", p.MT_value);
    out.set("st", p.ST_value);
    out.set("count", p.Position_cnt);
    out.set("position", p.Position_unit);
    out.set("unit", unit);
    out.set("error", p.ErrBit);
    out.set("warning", p.WarnBit);
    out.set("crc_error", p.ErrCRC);
    out.set("timeout", p.ErrTimeout);
    out.set("raw", p.RxData);
    return out;
}
