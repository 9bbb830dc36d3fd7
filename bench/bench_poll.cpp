// The poll cycle's speed against the limit of its link. k415-sim serves a Cirvex BBM 4 on a
// pseudo-terminal; the real window, offscreen, finds it, connects it and polls it with the Encoder
// Position page shown and the fastest interval (1 ms), so every tick is one position exchange
// and its display. In short alternating rounds on the same terminal, a minimal raw write/poll/read
// loop makes the same "4" exchanges: the limit. Each round's ratio is taken against its neighbour,
// so that the load of a busy machine falls on both alike. CPU per tick is what getrusage counts
// while the ticks run (waiting for a reply costs none).
//
//   bench_poll [round length in ms, default 200] [rounds, default 50]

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
#include <QSpinBox>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_poll: %s\n", what.c_str());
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

// The window's port, counting the position requests it sends: on the Encoder Position page each
// tick sends exactly one.
class CountingPort final : public SerialPort {
public:
    CountingPort(std::unique_ptr<SerialPort> port, long& positions)
        : port_(std::move(port)), positions_(positions) {}
    int write(std::string_view bytes) override {
        if (bytes == "4") ++positions_;
        return port_->write(bytes);
    }
    long bytesWaiting() override { return port_->bytesWaiting(); }
    std::string read(std::size_t maxBytes) override { return port_->read(maxBytes); }
    void waitForInput(uint32_t maxMs) override { port_->waitForInput(maxMs); }
    bool purgeInput() override { return port_->purgeInput(); }

private:
    std::unique_ptr<SerialPort> port_;
    long& positions_;
};

class CountingOpener final : public SerialPortOpener {
public:
    long positions = 0;
    std::unique_ptr<SerialPort> open(const std::string& path, std::string& error) override {
        auto port = system_.open(path, error);
        if (!port) return nullptr;
        return std::make_unique<CountingPort>(std::move(port), positions);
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

Simulator startSimulator() {
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) die("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    for (int fd : {in[0], out[0], out[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    char program[] = K415_SIM_PROGRAM;
    char option[] = "--encoder";
    char encoder[] = "cirvex-bbm4";
    char* argv[] = {program, option, encoder, nullptr};
    Simulator sim;
    if (::posix_spawn(&sim.pid, program, &actions, nullptr, argv, environ) != 0) die("cannot start k415-sim");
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
    double userMicros, systemMicros; // per tick or exchange
};

} // namespace

int main(int argc, char** argv) {
    const int roundMs = argc > 1 ? std::max(50, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 50;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    Simulator sim = startSimulator();
    SteadyClock clock;
    QtEventPump pump;
    CountingOpener opener;
    OnePort ports(sim.pty);
    SilentDialogs dialogs;
    Session session(clock);
    TMainForm window(session, {clock, pump, opener, ports, dialogs, "0.0.0.0"});
    // The update check is no part of the measurement, and a benchmark stays off the network.
    window.findChild<QTimer*>(QStringLiteral("tmrStartupTimer"))->stop();
    window.show();

    QElapsedTimer waited;
    waited.start();
    while (!window.fields().EncoderConnected || opener.positions < 10) {
        if (waited.elapsed() > 15000) die("the window did not connect the encoder on " + sim.pty);
        runEventsFor(20);
    }
    window.SetPageVisible("TabPosition", true, true);
    window.findChild<QSpinBox*>(QStringLiteral("seFrekvencaBranja"))->setValue(1);
    QTimer* loopTimer = window.findChild<QTimer*>(QStringLiteral("LoopTimer"));
    runEventsFor(200); // warm-up

    // A second descriptor on the same terminal for the raw loop; the terminal is in raw mode already.
    const int rawFd = ::open(sim.pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (rawFd < 0) die("cannot open " + sim.pty + " a second time");

    const auto windowRound = [&] {
        loopTimer->start();
        const long positions = opener.positions;
        const Cpu cpu = cpuMicros();
        QElapsedTimer elapsed;
        elapsed.start();
        runEventsFor(roundMs);
        loopTimer->stop(); // between ticks: each tick is synchronous
        const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        const Cpu after = cpuMicros();
        const auto ticks = static_cast<double>(opener.positions - positions);
        if (ticks < 1) die("no ticks ran");
        return Round{ticks / seconds, (after.user - cpu.user) / ticks, (after.system - cpu.system) / ticks};
    };
    const auto rawRound = [&] {
        const Cpu cpu = cpuMicros();
        QElapsedTimer elapsed;
        elapsed.start();
        long n = 0;
        while (elapsed.elapsed() < roundMs) {
            if (!rawExchange(rawFd, "4", 17)) die("a raw exchange failed");
            ++n;
        }
        const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
        const Cpu after = cpuMicros();
        const auto count = static_cast<double>(n);
        return Round{count / seconds, (after.user - cpu.user) / count, (after.system - cpu.system) / count};
    };

    std::vector<double> tickRate, rawRate, ratio, tickUser, tickSystem, rawUser, rawSystem;
    for (int r = 0; r < rounds; ++r) {
        Round ticks{}, raw{};
        if (r % 2 == 0) {
            ticks = windowRound();
            raw = rawRound();
        } else {
            raw = rawRound();
            ticks = windowRound();
        }
        tickRate.push_back(ticks.perSecond);
        rawRate.push_back(raw.perSecond);
        ratio.push_back(ticks.perSecond / raw.perSecond);
        tickUser.push_back(ticks.userMicros);
        tickSystem.push_back(ticks.systemMicros);
        rawUser.push_back(raw.userMicros);
        rawSystem.push_back(raw.systemMicros);
    }
    if (!window.fields().EncoderConnected) die("the encoder was lost during the run");
    ::close(rawFd);
    window.close();
    ::kill(sim.pid, SIGTERM);
    ::waitpid(sim.pid, nullptr, 0);

    const double median = quantile(ratio, 0.5);
    std::printf("bench_poll: %d rounds of %d ms each way, Cirvex BBM 4 on %s, Encoder Position page, 1 ms\n",
                rounds, roundMs, sim.pty.c_str());
    std::printf("  %-34s %12s %14s\n", "medians over the rounds", "per second", "CPU us each");
    std::printf("  %-34s %12.0f %14.1f  (user %.1f, system %.1f)\n", "poll ticks through the window",
                quantile(tickRate, 0.5), quantile(tickUser, 0.5) + quantile(tickSystem, 0.5),
                quantile(tickUser, 0.5), quantile(tickSystem, 0.5));
    std::printf("  %-34s %12.0f %14.1f  (user %.1f, system %.1f)\n", "raw \"4\" exchanges (the limit)",
                quantile(rawRate, 0.5), quantile(rawUser, 0.5) + quantile(rawSystem, 0.5),
                quantile(rawUser, 0.5), quantile(rawSystem, 0.5));
    std::printf("  ticks/limit per round, median %.3f (quartiles %.3f-%.3f), target >= 0.90: %s\n", median,
                quantile(ratio, 0.25), quantile(ratio, 0.75), median >= 0.9 ? "met" : "NOT MET");
    return 0;
}
