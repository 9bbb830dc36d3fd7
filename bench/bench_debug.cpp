// The Vorkan debug view's live refresh against the limit of its link. k415-sim serves a Vorkan on
// a pseudo-terminal; the real window, offscreen, finds it, connects it, opens the Vorkan Debug
// page, unlocks the debug bank and presses "Max update" (clock 2, interval 1 ms), so every tick is
// the position exchange and one refresh of the view: the bank select read back, (for a Vorkan-4 the
// key and the command,) and the 64-byte debug bank. In short alternating rounds on the same
// terminal, a minimal raw write/poll/read loop makes the same exchanges: the limit. Each round's
// ratio is taken against its neighbour, so that the load of a busy machine falls on both alike. The
// chart's redraws are counted too: they follow the screen, not the ticks.
//
//   bench_debug [round length in ms, default 200] [rounds, default 50] [encoder, default vorkan-2]

#include "bench/LinkLimit.h"
#include "link/PosixSerialPort.h"
#include "link/SerialDeviceMap.h"
#include "model/Session.h"
#include "ui/Dialogs.h"
#include "ui/MainForm.h"
#include "ui/QtEventPump.h"
#include "util/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <qcustomplot.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_debug: %s\n", what.c_str());
    std::exit(1);
}

struct Cpu {
    double user = 0, system = 0;
};
Cpu cpuMicros() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return {micros(usage.ru_utime), micros(usage.ru_stime)};
}

// The window's port, counting position requests and debug bank reads.
struct Counts {
    long positions = 0;
    long bankReads = 0;
};

class CountingPort final : public SerialPort {
public:
    CountingPort(std::unique_ptr<SerialPort> port, Counts& counts)
        : port_(std::move(port)), counts_(counts) {}
    int write(std::string_view bytes) override {
        if (bytes == "4") ++counts_.positions;
        if (bytes == "R64:000") ++counts_.bankReads;
        return port_->write(bytes);
    }
    long bytesWaiting() override { return port_->bytesWaiting(); }
    std::string read(std::size_t maxBytes) override { return port_->read(maxBytes); }
    void waitForInput(uint32_t maxMs) override { port_->waitForInput(maxMs); }
    bool purgeInput() override { return port_->purgeInput(); }

private:
    std::unique_ptr<SerialPort> port_;
    Counts& counts_;
};

class CountingOpener final : public SerialPortOpener {
public:
    Counts counts;
    std::unique_ptr<SerialPort> open(const std::string& path, std::string& error) override {
        auto port = system_.open(path, error);
        if (!port) return nullptr;
        return std::make_unique<CountingPort>(std::move(port), counts);
    }

private:
    PosixSerialPortOpener system_;
};

class OnePort final : public SerialDeviceMap {
public:
    explicit OnePort(std::string path) : path_(std::move(path)) {}
    std::vector<std::string> candidatePorts() override { return {path_}; }

private:
    std::string path_;
};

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

struct Simulator {
    pid_t pid = -1;
    std::string pty;
};

Simulator startSimulator(const std::string& encoderName) {
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) die("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::string program = K415_SIM_PROGRAM, option = "--encoder", encoder = encoderName, rpm = "--rpm=30";
    char* argv[] = {program.data(), option.data(), encoder.data(), rpm.data(), nullptr};
    Simulator sim;
    if (::posix_spawn(&sim.pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        die("cannot start k415-sim");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        sim.pty += c;
    ::close(out[0]);
    if (sim.pty.empty()) die("k415-sim printed no terminal");
    return sim; // its standard input stays open: it serves until SIGTERM
}

void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Round {
    double perSecond;
    double userMicros, systemMicros; // per refresh or per raw sequence
    double drawsPerSecond;
};

} // namespace

int main(int argc, char** argv) {
    const int roundMs = argc > 1 ? std::max(50, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 50;
    const std::string encoder = argc > 3 ? argv[3] : "vorkan-2";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    Simulator sim = startSimulator(encoder);
    SteadyClock clock;
    QtEventPump pump;
    CountingOpener opener;
    OnePort ports(sim.pty);
    SilentDialogs dialogs;
    Session session(clock);
    TMainForm window(session, {clock, pump, opener, ports, dialogs, "0.0.0.0"});
    window.show();

    QElapsedTimer waited;
    waited.start();
    while (!window.fields().EncoderConnected || opener.counts.positions < 10) {
        if (waited.elapsed() > 15000) die("the window did not connect the encoder on " + sim.pty);
        runEventsFor(20);
    }
    const bool vorkan4 = session.encoderType == EncoderTypes::Vorkan4;
    window.SetPageVisible("TabVorkanDebug", true, true);
    window.findChild<QPushButton*>(QStringLiteral("btnVorkanDebugUnlock"))->click();
    window.findChild<QPushButton*>(QStringLiteral("btnDbgMaxUpdate"))->click();
    QTimer* loopTimer = window.findChild<QTimer*>(QStringLiteral("LoopTimer"));
    if (loopTimer->interval() != 1) die("Max update did not set the 1 ms interval");
    // The chart is painted once for every redraw.
    struct PaintCounter final : QObject {
        long paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } painted;
    window.findChild<QCustomPlot*>(QStringLiteral("ChartDebug"))->installEventFilter(&painted);
    const long& draws = painted.paints;
    loopTimer->start();
    runEventsFor(300); // warm-up
    loopTimer->stop();
    if (opener.counts.bankReads < 10) die("the debug bank is not being read");

    const int rawFd = ::open(sim.pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (rawFd < 0) die("cannot open " + sim.pty + " a second time");

    const auto windowRound = [&] {
        loopTimer->start();
        const long reads = opener.counts.bankReads;
        const long drawn = draws;
        const Cpu cpu = cpuMicros();
        QElapsedTimer elapsed;
        elapsed.start();
        runEventsFor(roundMs);
        loopTimer->stop();
        const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        const auto refreshes = static_cast<double>(opener.counts.bankReads - reads);
        if (refreshes < 1) die("no refreshes ran");
        const Cpu after = cpuMicros();
        return Round{refreshes / seconds, (after.user - cpu.user) / refreshes,
                     (after.system - cpu.system) / refreshes, static_cast<double>(draws - drawn) / seconds};
    };
    const auto rawRound = [&] {
        const Cpu cpu = cpuMicros();
        QElapsedTimer elapsed;
        elapsed.start();
        long n = 0;
        while (elapsed.elapsed() < roundMs) {
            bool ok = rawExchange(rawFd, "4", 17) && rawExchange(rawFd, "R01:064", 8);
            if (vorkan4) ok = ok && rawExchange(rawFd, "Ws167:072", 2) && rawExchange(rawFd, "Ws071:073", 2);
            if (!ok || !rawExchangeAnyReply(rawFd, "R64:000")) die("a raw exchange failed");
            ++n;
        }
        const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        const auto count = static_cast<double>(n);
        const Cpu after = cpuMicros();
        return Round{count / seconds, (after.user - cpu.user) / count, (after.system - cpu.system) / count,
                     0};
    };

    std::vector<double> refreshRate, rawRate, ratio, refreshUser, refreshSystem, rawUser, rawSystem, drawRate;
    for (int r = 0; r < rounds; ++r) {
        Round refreshes{}, raw{};
        if (r % 2 == 0) {
            refreshes = windowRound();
            raw = rawRound();
        } else {
            raw = rawRound();
            refreshes = windowRound();
        }
        refreshRate.push_back(refreshes.perSecond);
        rawRate.push_back(raw.perSecond);
        ratio.push_back(refreshes.perSecond / raw.perSecond);
        refreshUser.push_back(refreshes.userMicros);
        refreshSystem.push_back(refreshes.systemMicros);
        rawUser.push_back(raw.userMicros);
        rawSystem.push_back(raw.systemMicros);
        drawRate.push_back(refreshes.drawsPerSecond);
    }
    if (!window.fields().EncoderConnected) die("the encoder was lost during the run");
    ::close(rawFd);
    window.close();
    ::kill(sim.pid, SIGTERM);
    ::waitpid(sim.pid, nullptr, 0);

    const double median = quantile(ratio, 0.5);
    std::printf(
        "bench_debug: %d rounds of %d ms each way, %s on %s, Vorkan Debug page unlocked, Max update\n",
        rounds, roundMs, encoder.c_str(), sim.pty.c_str());
    std::printf("  %-44s %12s %14s\n", "medians over the rounds", "per second", "CPU us each");
    const auto row = [](const char* what, const std::vector<double>& rate, const std::vector<double>& user,
                        const std::vector<double>& system) {
        std::printf("  %-44s %12.0f %14.1f  (user %.1f, system %.1f)\n", what, quantile(rate, 0.5),
                    quantile(user, 0.5) + quantile(system, 0.5), quantile(user, 0.5), quantile(system, 0.5));
    };
    row("debug refreshes in 1 ms ticks (with position)", refreshRate, refreshUser, refreshSystem);
    row(vorkan4 ? "raw 4, R01:064, 2 writes, R64:000 (the limit)" : "raw 4, R01:064, R64:000 (the limit)",
        rawRate, rawUser, rawSystem);
    std::printf("  %-44s %12.1f\n", "chart redraws", quantile(drawRate, 0.5));
    std::printf("  refreshes/limit per round, median %.3f (quartiles %.3f-%.3f), target >= 0.90: %s\n",
                median, quantile(ratio, 0.25), quantile(ratio, 0.75), median >= 0.9 ? "met" : "NOT MET");
    return 0;
}
