/*
 * Runs one polling tick against the encoder and reports what it finds through a TickSink.
 * RunPollTick reads the interface when the system page is shown, connects the encoder if needed
 * and reads a position frame. A failed transfer or a time-out ends the tick early. After a frame
 * arrives, the status sections chosen by SectionsFor run, the last good values are kept and a
 * recording row is written. PollTickState carries the connection flag, the time-out counter and
 * the previous values from tick to tick. TickPacer spaces the start of each tick.
 */
#include "diag/PollTick.h"

#include "biss/EncoderConnect.h"
#include "biss/PositionDisplay.h"
#include "biss/PositionFrame.h"
#include "link/K415Protocol.h"
#include "link/Transport.h"

namespace {

// A Vorkan-2 on its status page rides out 20 time-outs in a row; the 21st disconnects it.
constexpr int32_t VorkanTimeoutsTolerated = 20;

bool shown(const TickNeeds& needs, uint32_t page) {
    // pages is a bit set of the pages on show, and any set bit of page counts.
    return (needs.pages & page) != 0;
}

} // namespace

// Sends each command in order, and ErrComm is updated after every transfer so errorExit can see
// the cause. The first failure stops the loop and returns its code. Without detail, only the first
// three commands are sent.
int ReadInterfaceReadings(Session& s, bool detail, TickSink& sink) {
    struct Reading {
        std::string_view command;
        bool detail;
    };
    constexpr Reading readings[] = {
        {K415::Commands::Version, false},     {K415::Commands::SerialNumber, false},
        {K415::Commands::SupplyReading, false}, {K415::Commands::MasterStatus, true},
        {K415::Commands::Position, true},     {K415::Commands::DiagnosticM, true},
        {K415::Commands::DiagnosticB, true},  {K415::Commands::DiagnosticT, true},
        {K415::Commands::DiagnosticS, true},
    };
    for (const Reading& reading : readings) {
        if (reading.detail && !detail) continue;
        std::string reply;
        const int result = SendReceive(s.link, reading.command, 0, reply);
        s.Position.ErrComm = result;
        if (result != TransportResult::Ok) return result;
        // Only the master status reply is converted to text. The other replies are shown as
        // received.
        sink.showInterfaceReading(reading.command, reading.command == K415::Commands::MasterStatus
                                                        ? K415::masterStatusText(reply)
                                                        : reply);
    }
    return TransportResult::Ok;
}

namespace {

TickOutcome errorExit(TickContext& c, TickSink& sink) {
    sink.appendLog(NoConnectionText(c.session.LastError));
    // Marking the encoder disconnected makes the next tick connect it again.
    c.state.EncoderConnected = false;
    return linkLost(c.session.Position.ErrComm) ? TickOutcome::InterfaceLost : TickOutcome::ErrorExit;
}

// The encoder did not answer the frame request. A Vorkan-2 on its status page may miss frames
// while its status is read, so there a run of time-outs is tolerated before it counts as gone.
TickOutcome timedOut(TickContext& c, const TickNeeds& needs, TickSink& sink) {
    PollTickState& state = c.state;
    // Only the Vorkan2 type with its status page shown tolerates time-outs. Any other encoder is
    // disconnected at its first time-out.
    const bool tolerated =
        c.session.encoderType == EncoderTypes::Vorkan2 && shown(needs, TickPages::VorkanStatus);
    if (!tolerated) {
        state.EncoderConnected = false;
    } else if (++state.WAR_DisconnectCounter > VorkanTimeoutsTolerated) {
        state.EncoderConnected = false;
        state.WAR_DisconnectCounter = 0;
    }
    sink.showTimedOut(c.session, !tolerated);
    if (needs.status.logEncoderErrors && !needs.powerCyclingRuns) sink.appendLog("Timeout error");
    return TickOutcome::TimedOut;
}

template <typename Section>
bool statusSection(TickSection which, TickSink& sink, Section section) {
    StatusDisplay display;
    // The display is shown even when the read failed. The read result decides whether the tick
    // goes on.
    const bool read = section(display);
    sink.showStatus(which, display);
    return read;
}

bool runSections(TickContext& c, const TickNeeds& needs, TickSink& sink) {
    const TickSections run = SectionsFor(c.session.encoderType, needs);
    Session& s = c.session;
    // A copy of the options is used, because showPersistentStatus is changed for each section in
    // turn.
    StatusOptions options = needs.status;
    options.TestStOld = c.state.TestStOld;
    if (run.vorkanStatus) {
        options.showPersistentStatus = needs.persistent.vorkan;
        if (!statusSection(TickSection::VorkanStatus, sink,
                           [&](StatusDisplay& d) { return VorkanStatusSection(s, options, c.chart, d); }))
            return false;
    }
    // Sections run in this fixed order, and the first one that fails skips all the rest.
    if (run.calibrationMonitor && !sink.calibrationMonitor()) return false;
    // A failed debug read ends the tick like any other section's: the debug recording must not
    // write the previous read's samples as this tick's.
    if (run.vorkanDebug && !sink.vorkanDebugRead()) return false;
    if (run.cirvexBbm1) {
        options.showPersistentStatus = false;
        if (!statusSection(TickSection::CirvexBbm1, sink, [&](StatusDisplay& d) {
                return CirvexStatusSection(s, options, c.state.CirvexLatch, d);
            }))
            return false;
    }
    if (run.cirvexBbm4) {
        options.showPersistentStatus = needs.persistent.cirvex4;
        if (!statusSection(TickSection::CirvexBbm4, sink,
                           [&](StatusDisplay& d) { return CirvexBbm4StatusSection(s, options, d); }))
            return false;
    }
    if (run.strendo) {
        options.showPersistentStatus = needs.persistent.strendo;
        if (!statusSection(TickSection::Strendo, sink,
                           [&](StatusDisplay& d) { return StrendoStatusSection(s, options, d); }))
            return false;
    }
    if (run.diagnosticCounters &&
        !statusSection(TickSection::DiagnosticCounters, sink,
                       [&](StatusDisplay& d) { return DiagnosticCountersSection(s, d); }))
        return false;
    return true;
}

// The values of the last frame without an error bit, a CRC error or a time-out. The power-cycling
// test keeps its own previous position.
void keepLastGoodValues(TickContext& c, const TickNeeds& needs) {
    TEncoderPosition& p = c.session.Position;
    // Any error flag, or a nonzero communication result, keeps the previous values.
    if (p.ErrBit || p.ErrCRC || p.ErrTimeout || p.ErrComm != 0) return;
    c.state.TestMtOld = p.MT_value;
    c.state.TestStOld = static_cast<int32_t>(p.ST_value);
    if (!needs.powerCyclingRuns) p.Position_unit_Old = p.Position_unit;
}

// The row of the running recording. False sends the tick to its error exit: the debug recording
// asks the interface for "e" first.
bool writeRecordingRow(TickContext& c, TickSink& sink) {
    const TickRecording& r = c.recording;
    if (r.recording == nullptr || !r.recording->running()) return true;
    Session& s = c.session;
    std::string supply;
    // Only the debug mode reads the supply. A failed transfer leaves ErrComm set for errorExit.
    if (r.recording->mode() == RecordingMode::Debug) {
        std::string reply;
        const int result = SendReceive(s.link, K415::Commands::SupplyReading, 0, reply);
        s.Position.ErrComm = result;
        if (result != TransportResult::Ok) return false;
        supply = K415::trimReply(reply);
        sink.showSupply(supply);
    }
    RecordingRowInput input;
    input.position = &s.Position;
    input.frameStatusText = c.state.FrameStatusText;
    input.panels = r.panels;
    input.supply = supply;
    input.debug = r.debug;
    // The row is stamped with the link clock's current tick.
    sink.recordingRow(r.recording->writeRow(input, s.link.clock.tickMs(), r.durationSeconds));
    return true;
}

} // namespace

TickSections SectionsFor(EncoderType type, const TickNeeds& needs) {
    using namespace EncoderTypes;
    TickSections run;
    const bool debugRecording = needs.debugRecording;
    const bool detailRecording = needs.detailRecording;
    // A Vorkan-family status section runs for its page, either kind of recording, the BeriStatus
    // need or error logging.
    run.vorkanStatus = encoderFamily(type) == EncoderFamily::Vorkan &&
                       (shown(needs, TickPages::VorkanStatus) || debugRecording || detailRecording ||
                        needs.BeriStatus || needs.status.logEncoderErrors);
    run.calibrationMonitor = shown(needs, TickPages::Calibration);
    run.vorkanDebug = (type == Vorkan2Old || type == Vorkan2 || type == Vorkan4) &&
                      (shown(needs, TickPages::VorkanDebug) || debugRecording);
    const bool cirvexNeeded = shown(needs, TickPages::CirvexStatus) || debugRecording || detailRecording;
    // Cirvex runs the first section and CirvexBbm4 the second. For example, a Cirvex type with a
    // debug recording runs cirvexBbm1 only.
    run.cirvexBbm1 = type == Cirvex && cirvexNeeded;
    run.cirvexBbm4 = type == CirvexBbm4 && cirvexNeeded;
    // The Strendo types run for their page or a detail recording. A debug recording alone does not
    // run them.
    run.strendo = (type == StrendoRotary || type == StrendoLinear) &&
                  (shown(needs, TickPages::StrendoStatus) || detailRecording);
    run.diagnosticCounters = (type == GenericFw1 || type == VorkanHighAccuracy || type == VorkanFs) &&
                             shown(needs, TickPages::UserMemory);
    return run;
}

std::string_view tickSectionName(TickSection section) {
    switch (section) {
    case TickSection::VorkanStatus:
        return "vorkan";
    case TickSection::CirvexBbm1:
        return "cirvex";
    case TickSection::CirvexBbm4:
        return "cirvex_bbm4";
    case TickSection::Strendo:
        return "strendo";
    case TickSection::DiagnosticCounters:
        return "diagnostic_counters";
    }
    // A value outside the listed sections gives an empty name.
    return "";
}

TickOutcome RunPollTick(TickContext& c, TickNeeds& needs, TickSink& sink) {
    Session& s = c.session;
    TEncoderPosition& p = s.Position;
    PollTickState& state = c.state;
    // Each tick starts with a nonzero ErrComm rather than the previous tick's value.
    p.ErrComm = 999;
    if (shown(needs, TickPages::SystemConfig) && ReadInterfaceReadings(s, needs.readoutDetail, sink) != TransportResult::Ok)
        return errorExit(c, sink);
    // Connecting only after the interface readings means a dead interface fails before any attempt
    // to connect.
    if (!state.EncoderConnected) {
        if (!sink.connectEncoder(needs)) return errorExit(c, sink);
        state.EncoderConnected = true;
    }

    ReadPosition(s);
    if (p.ErrComm != 0) return errorExit(c, sink);
    if (p.ErrTimeout) return timedOut(c, needs, sink);

    // Reached only after a frame arrived without a time-out, which ends any run of tolerated
    // time-outs.
    state.WAR_DisconnectCounter = 0;
    state.FrameStatusText = FrameStatusText(p);
    TakePositionCount(s.encoderType, p);
    sink.showFrame(s);
    // runSections comes before keepLastGoodValues, so the sections see the TestStOld of the
    // previous good frame.
    if (!runSections(c, needs, sink)) return errorExit(c, sink);
    keepLastGoodValues(c, needs);
    if (!writeRecordingRow(c, sink)) return errorExit(c, sink);
    // The latch hears only of ticks that passed every step.
    state.CirvexLatch.goodTick();
    return TickOutcome::Good;
}

// The default sink shows nothing. Its two bool hooks return true, so a sink that does not override
// them never fails a tick.
void TickSink::showInterfaceReading(std::string_view, const std::string&) {}
void TickSink::showFrame(const Session&) {}
void TickSink::showTimedOut(const Session&, bool) {}
void TickSink::showStatus(TickSection, const StatusDisplay&) {}
bool TickSink::calibrationMonitor() {
    return true;
}
bool TickSink::vorkanDebugRead() {
    return true;
}
void TickSink::showSupply(const std::string&) {}
void TickSink::recordingRow(const TimedRecording::Row&) {}
void TickSink::appendLog(const std::string&) {}

// The first call returns at once, and later calls wait until the interval has passed since the
// previous start. With a 100 ms interval and a start at 1000, a call at 1040 waits 60 ms. If a
// tick overran to 1150, there is no wait and the next start becomes 1250. Returns false when
// shutdown begins before or during the wait.
bool TickPacer::waitForNext() {
    if (pump_.shuttingDown()) return false;
    const uint64_t now = clock_.tickMs();
    if (started_ && now < nextStartMs_) {
        Delay(clock_, pump_, static_cast<uint32_t>(nextStartMs_ - now));
        if (pump_.shuttingDown()) return false;
    }
    started_ = true;
    nextStartMs_ = clock_.tickMs() + intervalMs_;
    return true;
}
