#pragma once

#include "biss/StatusSections.h"
#include "diag/TimedRecording.h"
#include "model/AirGap.h"
#include "model/Session.h"
#include "util/Clock.h"
#include "util/Delay.h"

#include <cstdint>
#include <string>
#include <string_view>

// One poll tick on the connected encoder: the interface's readings, the position frame, the family
// sections the shown page or a recording needs, the recording row and the end-of-tick bookkeeping,
// in this order. The window's LoopTimer, quorel-cli's position, status, record and noise, the
// position-noise measurement and the power-cycling test all run this one tick; each front end only
// says what it shows (TickNeeds) and binds what the tick produced (TickSink).

struct VorkanDebugData;

// The pages whose display a tick keeps current. The window has one page shown; quorel-cli's status
// asks for the family's status page.
namespace TickPages {
constexpr uint32_t SystemConfig = 1u << 0;  // the interface's own readings
constexpr uint32_t VorkanStatus = 1u << 1;
constexpr uint32_t Calibration = 1u << 2;   // the self-calibration monitor
constexpr uint32_t VorkanDebug = 1u << 3;
constexpr uint32_t CirvexStatus = 1u << 4;
constexpr uint32_t StrendoStatus = 1u << 5;
constexpr uint32_t UserMemory = 1u << 6;    // the diagnostic counters
} // namespace TickPages

// What the tick is to keep current this time.
struct TickNeeds {
    uint32_t pages = 0;
    bool readoutDetail = false;     // gReadoutData shown: the interface's diagnostic replies too
    bool debugRecording = false;    // "Save diagnostic data to send to the Dravik factory"
    bool detailRecording = false;   // "Record position, status and air gap"
    bool BeriStatus = false;        // read the Vorkan status every tick (power cycling)
    bool powerCyclingRuns = false;  // the test keeps its own previous position and logs no time-outs
    StatusOptions status;           // logEncoderErrors, pvlGroupVisible, TestStOld
    PersistentStatusBoxes persistent;
};

// The family sections a tick runs, in their order.
struct TickSections {
    bool vorkanStatus = false;
    bool calibrationMonitor = false;
    bool vorkanDebug = false;
    bool cirvexBbm1 = false;
    bool cirvexBbm4 = false;
    bool strendo = false;
    bool diagnosticCounters = false;
};
TickSections SectionsFor(EncoderType type, const TickNeeds& needs);

// The section a status display comes from.
enum class TickSection { VorkanStatus, CirvexBbm1, CirvexBbm4, Strendo, DiagnosticCounters };
std::string_view tickSectionName(TickSection section); // "vorkan", "cirvex", ...

// What a tick keeps from one tick to the next (the window's fields of the same names).
struct PollTickState {
    bool EncoderConnected = false;
    // Consecutive time-outs of a Vorkan-2 on its status page; the 21st disconnects it.
    int32_t WAR_DisconnectCounter = 0;
    // Encoder_Status_delay and CycleCounter: the Cirvex BBM 1 status latch. The end of every good
    // tick calls CirvexLatch.goodTick(), which clears it after 21 ticks.
    CirvexStatusLatch CirvexLatch;
    int32_t TestMtOld = 0; // multiturn and singleturn of the last error-free frame
    int32_t TestStOld = 0;
    std::string FrameStatusText; // the flags of the last frame, the "Error" column of the recordings
};

// The running timer-driven recording the tick writes its row to.
struct TickRecording {
    TimedRecording* recording = nullptr; // nullptr or not running: no row
    const ShownTexts* panels = nullptr;  // the panel texts as shown
    const VorkanDebugData* debug = nullptr;
    uint32_t durationSeconds = 0;
};

// Where a tick's results go. Every method but connectEncoder has a do-nothing default.
class TickSink {
public:
    virtual ~TickSink() = default;
    // The reply to one of the interface's own commands ("i" already as masterStatusText shows it).
    virtual void showInterfaceReading(std::string_view command, const std::string& text);
    // Not connected: the probe and the connect sequence; true when an encoder is connected now. The
    // connect may choose other pages: needs is then what the rest of the tick is to keep current.
    virtual bool connectEncoder(TickNeeds& needs) = 0;
    // A good frame: session.Position holds it with Position_cnt and Position_unit.
    virtual void showFrame(const Session& s);
    // The encoder did not answer the frame; disconnected: the displays turn "ENCODER DISCONNECTED".
    virtual void showTimedOut(const Session& s, bool disconnected);
    // What a status section set, also when a read failed part-way.
    virtual void showStatus(TickSection section, const StatusDisplay& display);
    // The sections bound to a page of the window; false takes the error exit.
    virtual bool calibrationMonitor();
    virtual bool vorkanDebugRead();
    // The debug recording's trimmed "e" reply.
    virtual void showSupply(const std::string& text);
    // The row of the running recording (written, or stopped by a write error; the last one).
    virtual void recordingRow(const TimedRecording::Row& row);
    virtual void appendLog(const std::string& line);
};

enum class TickOutcome {
    Good,          // ran to its end
    TimedOut,      // the encoder did not answer the frame request; no error-exit line
    ErrorExit,     // "No connection to the encoder. (...)" logged, the encoder marked not connected
    InterfaceLost, // as ErrorExit, and the transport says the interface is gone (no port, failed write)
};

// The chart and the latch the sections keep between ticks.
struct TickContext {
    Session& session;
    PollTickState& state;
    InstallationChart& chart;
    TickRecording recording;
};

TickOutcome RunPollTick(TickContext& context, TickNeeds& needs, TickSink& sink);

// The interface's own readings, as the System Config page shows them: version, serial number and
// supply, with detail also its diagnostic replies ("i", "4", "m", "b", "t", "s"), each to
// sink.showInterfaceReading. The first failed command ends them; its transport result is returned
// (and left in Position.ErrComm).
int ReadInterfaceReadings(Session& s, bool detail, TickSink& sink);

// The pace of quorel-cli's ticks: one every intervalMs, start to start, so that a row's time says
// when it was read whatever the tick cost; a tick that takes longer than the interval is followed at
// once, and intervalMs 0 runs them back to back.
class TickPacer {
public:
    TickPacer(Clock& clock, EventPump& pump, uint32_t intervalMs)
        : clock_(clock), pump_(pump), intervalMs_(intervalMs) {}
    // Waits for the next tick's start (the first starts at once); false when the pump shuts down.
    bool waitForNext();

private:
    Clock& clock_;
    EventPump& pump_;
    uint32_t intervalMs_;
    bool started_ = false;
    uint64_t nextStartMs_ = 0;
};
