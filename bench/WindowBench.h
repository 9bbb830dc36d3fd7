#pragma once

// The real window, offscreen, connected to k415-sim on a pseudo-terminal and polling its Encoder
// Position page at the fastest interval (1 ms): every tick is one position exchange and its display.

#include "bench/SimOnPty.h"
#include "link/PosixSerialPort.h"
#include "link/SerialDeviceMap.h"
#include "model/Session.h"
#include "ui/MainForm.h"
#include "ui/QtEventPump.h"
#include "util/Clock.h"
#include "util/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTimer>

#include <time.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// This thread's processor time so far, in microseconds.
inline double threadCpuMicros() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The benchmarks' application: it adds up the processor time spent in the loop timer's events (the
// ticks, with whatever they send on), measured where the event loop hands them over, so that a round
// can tell the ticks' share from the drawing and the event loop beside them.
class TickTimingApplication final : public QApplication {
public:
    using QApplication::QApplication;
    const QObject* tickTimer = nullptr;
    double tickMicros = 0;

    bool notify(QObject* receiver, QEvent* event) override {
        const bool timed = depth_ == 0 && receiver == tickTimer && event->type() == QEvent::Timer;
        const double start = timed ? threadCpuMicros() : 0;
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        if (timed) tickMicros += threadCpuMicros() - start;
        return handled;
    }

private:
    int depth_ = 0;
};

// Runs the window's events for ms milliseconds.
inline void runEventsFor(int ms) {
    QtEventPump().processEventsFor(static_cast<uint32_t>(ms));
}

// What the window sent: position requests (on the Encoder Position page each tick sends exactly
// one) and reads of the debug bank (one a refresh of the Vorkan debug view).
struct SentCounts {
    long positions = 0;
    long bankReads = 0;
};

// The window's port, counting what it sends.
class CountingPort final : public SerialPort {
public:
    CountingPort(std::unique_ptr<SerialPort> port, SentCounts& counts)
        : port_(std::move(port)), counts_(counts) {}
    int write(std::string_view bytes) override {
        if (bytes == "4") ++counts_.positions;
        if (bytes == "R64:000") ++counts_.bankReads;
        return port_->write(bytes);
    }
    long bytesWaiting() override { return port_->bytesWaiting(); }
    std::string read(std::size_t maxBytes) override { return port_->read(maxBytes); }
    void readAppending(std::string& reply, std::size_t maxBytes) override { port_->readAppending(reply, maxBytes); }
    void waitForInput(uint32_t maxMs) override { port_->waitForInput(maxMs); }
    bool purgeInput() override { return port_->purgeInput(); }

private:
    std::unique_ptr<SerialPort> port_;
    SentCounts& counts_;
};

class CountingOpener final : public SerialPortOpener {
public:
    SentCounts counts;
    std::unique_ptr<SerialPort> open(const std::string& path, std::string& error) override {
        auto port = system_.open(path, error);
        if (!port) return nullptr;
        return std::make_unique<CountingPort>(std::move(port), counts);
    }

private:
    PosixSerialPortOpener system_;
};

// Answers no to every question and prints messages and errors to standard error.
class SilentDialogs final : public Dialogs {
public:
    bool question(const std::string&) override { return false; }
    void message(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    void error(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    int task(const Task&) override { return TaskClosed; }
    std::optional<FileChoice> openFile(const FileDialog&) override { return std::nullopt; }
    std::optional<FileChoice> saveFile(const FileDialog&) override { return std::nullopt; }
    void beep() override {}
};

// What one round of window ticks came to.
struct TickRun {
    long ticks = 0;     // position requests
    long bankReads = 0; // debug bank reads
    double seconds = 0;
    CpuMicros cpu;
    double tickCpu = 0; // microseconds inside the loop timer's events (TickTimingApplication)
    double perSecond() const { return static_cast<double>(ticks) / seconds; }
    double userEach() const { return cpu.user / static_cast<double>(ticks); }
    double systemEach() const { return cpu.system / static_cast<double>(ticks); }
};

// The window on the simulator's terminal, found and connected, with its loop timer stopped between
// rounds.
class WindowOnSim {
public:
    WindowOnSim(const std::string& pty, BenchFail fail)
        : ports_(pty), session_(clock_), window(session_, {clock_, pump_, opener, ports_, dialogs_, "0.0.0.0"}) {
        // The update check is no part of the measurement, and a benchmark stays off the network.
        window.findChild<QTimer*>(QStringLiteral("tmrStartupTimer"))->stop();
        window.show();
        QElapsedTimer waited;
        waited.start();
        while (!window.fields().EncoderConnected || opener.counts.positions < 10) {
            if (waited.elapsed() > 15000) fail("the window did not connect the encoder on " + pty);
            runEventsFor(20);
        }
        loopTimer = window.findChild<QTimer*>(QStringLiteral("LoopTimer"));
        if (auto* timing = dynamic_cast<TickTimingApplication*>(QCoreApplication::instance()))
            timing->tickTimer = loopTimer;
    }

    // The Encoder Position page with the fastest interval: every tick is one position exchange.
    void showPositionsEveryMs() {
        window.SetPageVisible("TabPosition", true, true);
        window.findChild<QSpinBox*>(QStringLiteral("seFrekvencaBranja"))->setValue(1);
    }

    const Session& session() const { return session_; }

    // Lets the loop timer tick for ms milliseconds and counts the position requests it sent.
    TickRun tickFor(int ms) {
        loopTimer->start();
        const SentCounts sent = opener.counts;
        auto* timing = dynamic_cast<TickTimingApplication*>(QCoreApplication::instance());
        const double ticked = timing != nullptr ? timing->tickMicros : 0;
        const CpuMicros cpu = cpuMicros();
        QElapsedTimer elapsed;
        elapsed.start();
        runEventsFor(ms);
        loopTimer->stop(); // between ticks: each tick is synchronous
        TickRun run;
        run.seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        run.cpu = cpuMicros() - cpu;
        run.tickCpu = timing != nullptr ? timing->tickMicros - ticked : 0;
        run.ticks = opener.counts.positions - sent.positions;
        run.bankReads = opener.counts.bankReads - sent.bankReads;
        return run;
    }

private:
    SteadyClock clock_;
    QtEventPump pump_;

public:
    CountingOpener opener;

private:
    OnePortMap ports_;
    SilentDialogs dialogs_;
    Session session_;

public:
    TMainForm window;
    QTimer* loopTimer = nullptr;
};
