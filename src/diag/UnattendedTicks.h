#pragma once

#include "diag/PollTick.h"
#include "diag/Recording.h"
#include "model/Session.h"
#include "util/Clock.h"
#include "util/Delay.h"

#include <functional>
#include <optional>
#include <string>

// The poll tick without a window (quorel-cli's commands). The caller connected the encoder before the
// first tick and keeps it: a tick that found it gone ends with its outcome instead of probing again.
// The status displays are kept as the window's panels keep them (the recording rows copy them);
// their log lines and the tick's own ("Timeout error", "No connection to the encoder. (...)") are
// reported.
class ReportingTickSink : public TickSink {
public:
    using Report = std::function<void(const std::string&)>;
    explicit ReportingTickSink(Report report) : report_(std::move(report)) {}

    bool connectEncoder(TickNeeds&) override { return true; }
    void showStatus(TickSection section, const StatusDisplay& display) override;
    void recordingRow(const TimedRecording::Row& row) override { lastRow = row; }
    void appendLog(const std::string& line) override { report_(line); }

    ShownTexts panels;
    std::optional<TimedRecording::Row> lastRow; // the row of the last tick that wrote one

protected:
    Report report_;
};

// What the ticks keep between them, for the encoder the caller connected.
struct UnattendedTicks {
    explicit UnattendedTicks(Session& s) : context{s, state, chart, {}} { state.EncoderConnected = true; }
    PollTickState state;
    InstallationChart chart;
    TickContext context;
};

// The window's options for the connected encoder's status sections: the Cirvex BBM 1 PVL group where
// its firmware shows it.
TickNeeds UnattendedTickNeeds(const Session& s);

struct TickRecordingResult {
    bool completed = false;  // the duration passed, or the pump ended it (Ctrl+C)
    bool linkFailed = false; // a failed exchange ended it (its line was reported)
    uint64_t rows = 0;       // rows in the file
    std::string error;       // the file's failure
};

// A position or detail recording on the connected encoder: one poll tick every intervalMs, start to
// start, each writing the row the window's tick writes, with the same status sections and, with
// logEncoderErrors, the error log the window keeps with "Log Encoder Errors" checked; until
// durationSeconds pass (0: until the pump shuts down) or an exchange fails. Time-out replies write
// no row. The file is closed in every case.
TickRecordingResult RecordTicks(Session& s, Clock& clock, EventPump& pump, RecordingMode mode,
                                const std::string& path, uint32_t durationSeconds, uint32_t intervalMs,
                                bool logEncoderErrors, const ReportingTickSink::Report& report,
                                const std::function<void()>& afterTick = {});
