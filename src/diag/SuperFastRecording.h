#pragma once

#include "diag/Recording.h"
#include "diag/RecordingFile.h"
#include "model/Session.h"
#include "util/Delay.h"

#include <cstdint>
#include <string>
#include <string_view>

// The super-fast recording: position frames back to back, without the poll cycle, timed by a
// high-resolution stopwatch, one row per frame, for a set number of seconds. It holds the caller's
// thread for the whole run.

// A high-resolution stopwatch: milliseconds with their fraction since start().
class Stopwatch {
public:
    virtual ~Stopwatch() = default;
    virtual void start() = 0;
    virtual double elapsedMs() const = 0;
};

// The system's steady high-resolution clock.
class SteadyStopwatch final : public Stopwatch {
public:
    void start() override;
    double elapsedMs() const override;

private:
    int64_t startNs_ = 0;
};

// What the window shows while the loop runs. The loop calls it at the screen's pace (and for the last
// frame), not per frame: painting every frame would cost more than reading it.
class SuperFastView {
public:
    virtual ~SuperFastView() = default;
    // A good frame: Position_cnt and Position_unit are set; the banner, its colour, pnlCRCerror and
    // the position labels follow it as in the poll cycle. showElapsed always comes right after it,
    // so a window may leave the painting to that.
    virtual void showFrame(const TEncoderPosition& position) = 0;
    // The encoder did not answer: "ENCODER DISCONNECTED" on the position labels and the banner,
    // whose panel turns disconnected pink, repainted at once.
    virtual void showDisconnected() = 0;
    virtual void showElapsed(const std::string& text) = 0;
    virtual void appendLog(std::string_view line) = 0;
};

// A view that shows nothing (quorel-cli, benchmarks).
class SilentSuperFastView final : public SuperFastView {
public:
    void showFrame(const TEncoderPosition&) override {}
    void showDisconnected() override {}
    void showElapsed(const std::string&) override {}
    void appendLog(std::string_view) override {}
};

struct SuperFastResult {
    uint64_t samples = 0;
    double totalMs = 0.0;
    bool readFailed = false; // ended by a communication error or a time-out reply
    // Ended by a communication error: its row says so, the log not yet (a time-out has its own line).
    bool communicationFailed = false;
    bool fileFailed = false; // ended by a write error; file.error() says why
    // "FINISHED. Number of samples: 1234. Frame rate: 1234 Hz"
    std::string finishedText;
};

// Creates the recording file at path and writes the header of the mode for the type. False with
// file.error() set when the file cannot be created or written.
bool StartRecordingFile(RecordingFile& file, const std::string& path, RecordingMode mode, EncoderType type,
                        uint64_t nowMs);

// Runs the loop on a file already started with the super-fast header, for durationMs (the loop ends
// after the first frame past it), at the first communication error or time-out reply (after that
// read's row), at a write error, or when the pump says the program is shutting down. Closes the file.
SuperFastResult RecordSuperFast(Session& s, RecordingFile& file, Stopwatch& stopwatch, const EventPump& pump,
                                uint32_t durationMs, SuperFastView& view);

// The end message of a run.
std::string SuperFastFinishedText(uint64_t samples, double totalMs);
