/*
 * Serves a Device on a pseudo-terminal from one poll loop. plug() opens both sides, puts the
 * terminal side in raw mode and can point a symlink at it; unplug() undoes this and clears the
 * command framer and the reply queue. Each pass of run() first answers expired partial commands
 * and sends due replies, then polls the terminal, a control descriptor and a stop descriptor.
 * Every framed command goes through answer(), which asks the Device and queues the reply pieces
 * with their due times. sendDue() writes them in order, and control() handles the text lines that
 * steer the simulation.
 */
#include "sim/PtyServer.h"

#include "sim/Device.h"
#include "sim/Transcript.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace k415sim {

namespace {

std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The whole text must be consumed and errno must stay 0, so "", "12x" and an out-of-range value
// such as "1e999" are refused.
bool parseDouble(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && errno == 0;
}

// Digits only and at most 9 of them, so the value stays below 10^9, fits in uint32_t, and stoul
// cannot throw.
bool parseCount(const std::string& text, uint32_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return false;
    value = static_cast<uint32_t>(std::stoul(text));
    return true;
}

} // namespace

PtyServer::PtyServer(Device& device, Options options) : device_(device), options_(std::move(options)) {}

PtyServer::~PtyServer() {
    unplug();
}

// Uses the monotonic clock, so due times are not shifted by changes to the wall clock.
uint64_t PtyServer::monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Calling it while already plugged changes nothing. Each failure path closes every descriptor
// opened so far, and the members are set only once all steps have succeeded.
bool PtyServer::plug(std::string& error) {
    if (plugged()) return true;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        error = systemError("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        error = systemError("pseudo-terminal setup");
        close(master);
        return false;
    }
    // Holding the terminal side open keeps the pseudo-terminal alive while the program closes and
    // reopens its port, and keeps the raw settings between opens.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        error = systemError(name);
        close(master);
        return false;
    }
    // If the settings cannot be read, the terminal keeps its defaults and the plug still succeeds.
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    if (!options_.linkPath.empty()) {
        struct stat st {};
        // lstat looks at the link itself, so an existing symlink is replaced whatever it points
        // to, while a file or directory at that path makes plug fail.
        if (lstat(options_.linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = options_.linkPath + " exists and is not a symbolic link";
                close(slave);
                close(master);
                return false;
            }
            unlink(options_.linkPath.c_str());
        }
        if (symlink(name, options_.linkPath.c_str()) != 0) {
            error = systemError(options_.linkPath.c_str());
            close(slave);
            close(master);
            return false;
        }
    }
    master_ = master;
    slave_ = slave;
    path_ = name;
    framer_.clear();
    outgoing_.clear();
    return true;
}

// Removes the link only while it still points at this terminal. readlink adds no terminating zero,
// hence the explicit length n.
void PtyServer::removeLink() {
    if (options_.linkPath.empty()) return;
    char target[256];
    const ssize_t n = readlink(options_.linkPath.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path_) unlink(options_.linkPath.c_str());
}

// The link goes first, while path_ still names this terminal. Closing both sides then hangs up any
// open port, and queued replies and partial commands are dropped.
void PtyServer::unplug() {
    if (!plugged()) return;
    removeLink();
    close(slave_);
    close(master_);
    slave_ = master_ = -1;
    framer_.clear();
    outgoing_.clear();
}

void PtyServer::receive(uint64_t nowMs) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return; // EAGAIN: all taken
        for (const std::string& command :
             framer_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), nowMs)) {
            answer(command, nowMs);
            // An answer may unplug the port (vanish); master_ is closed after that, so the rest of
            // this read is dropped.
            if (!plugged()) return;
        }
    }
}

// The command is logged before the device sees it. On vanish the device loses power and the port
// disappears, and no reply is queued.
void PtyServer::answer(const std::string& command, uint64_t nowMs) {
    if (options_.transcript) options_.transcript->command(nowMs, command);
    Reply reply = device_.handle(command, nowMs);
    if (reply.vanish) {
        if (options_.transcript) options_.transcript->note(nowMs, "vanished: the interface is unplugged");
        device_.unplugPower();
        unplug();
        return;
    }
    // Each piece is due its delay after the previous piece, and never before the due time of any
    // earlier reply, so replies keep their order. With now 1000, delays 0, 20 and 20, and
    // lastDueMs_ at 1500 from a late reply, the pieces fall due at 1500, 1520 and 1540.
    uint64_t due = nowMs;
    for (Piece& piece : reply.pieces) {
        due = std::max(due + piece.delayMs, lastDueMs_);
        lastDueMs_ = due;
        outgoing_.push_back({due, std::move(piece.bytes)});
    }
}

// A partial write leaves the rest of the piece at the front for the next pass. The logged flag
// makes a piece reach the transcript only once, at its first attempt, even when it takes several
// writes.
void PtyServer::sendDue(uint64_t nowMs) {
    while (plugged() && !outgoing_.empty() && outgoing_.front().dueMs <= nowMs) {
        Outgoing& o = outgoing_.front();
        if (!o.logged && options_.transcript) options_.transcript->reply(nowMs, o.bytes);
        o.logged = true;
        const ssize_t n = ::write(master_, o.bytes.data(), o.bytes.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return; // the terminal's queue is full: wait
            outgoing_.pop_front();                         // nobody can take it
            continue;
        }
        o.bytes.erase(0, static_cast<std::size_t>(n));
        if (o.bytes.empty()) outgoing_.pop_front();
    }
}

// Due times never decrease, so the front piece is the earliest. UINT64_MAX from both sources means
// nothing is pending, and poll then waits without limit. The wait is capped at 60000 ms to fit in
// an int; for example, now 1000 and next 1250 give 250.
int PtyServer::pollTimeoutMs(uint64_t nowMs) const {
    uint64_t next = framer_.expiresAtMs();
    if (!outgoing_.empty()) next = std::min(next, outgoing_.front().dueMs);
    if (next == UINT64_MAX) return -1;
    return next <= nowMs ? 0 : static_cast<int>(std::min<uint64_t>(next - nowMs, 60000));
}

void PtyServer::run(int controlFd, int stopFd, std::ostream& out) {
    std::string controlText;
    bool quit = false;
    while (!quit) {
        uint64_t now = monotonicMs();
        for (const std::string& command : framer_.expire(now))
            answer(command, now);
        sendDue(now);

        pollfd fds[3];
        nfds_t n = 0;
        int masterSlot = -1, controlSlot = -1, stopSlot = -1;
        if (plugged()) {
            masterSlot = static_cast<int>(n);
            // POLLOUT is requested only when sendDue stopped on a full queue while a piece was
            // already due. The wait then has no timeout, because the terminal becoming writable
            // wakes the loop.
            const bool waitingToWrite = !outgoing_.empty() && outgoing_.front().dueMs <= now;
            fds[n++] = {master_, static_cast<short>(POLLIN | (waitingToWrite ? POLLOUT : 0)), 0};
        }
        if (controlFd >= 0) {
            controlSlot = static_cast<int>(n);
            fds[n++] = {controlFd, POLLIN, 0};
        }
        if (stopFd >= 0) {
            stopSlot = static_cast<int>(n);
            fds[n++] = {stopFd, POLLIN, 0};
        }
        const bool writeBlocked = masterSlot >= 0 && (fds[masterSlot].events & POLLOUT);
        const int timeout = writeBlocked ? -1 : pollTimeoutMs(now);
        if (poll(fds, n, timeout) < 0) {
            if (errno == EINTR) continue;
            out << "error: " << systemError("poll") << std::endl;
            return;
        }
        // Reads the clock again, since poll may have slept.
        now = monotonicMs();
        // Any event on the stop descriptor, a hang-up included, ends serving before anything else
        // is read.
        if (stopSlot >= 0 && fds[stopSlot].revents) return;
        if (masterSlot >= 0 && (fds[masterSlot].revents & POLLIN)) receive(now);
        if (controlSlot >= 0 && fds[controlSlot].revents) {
            char buffer[1024];
            const ssize_t got = ::read(controlFd, buffer, sizeof buffer);
            if (got <= 0) {
                controlFd = -1; // end of the control input: keep serving
            } else {
                controlText.append(buffer, static_cast<std::size_t>(got));
                std::size_t eol;
                // Only complete lines are handled; a partial tail waits in controlText. After
                // quit, any lines still buffered get no answer.
                while (!quit && (eol = controlText.find('\n')) != std::string::npos) {
                    std::string line = controlText.substr(0, eol);
                    controlText.erase(0, eol + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    const std::string reply = control(line, quit);
                    if (!reply.empty()) out << reply << std::endl;
                }
            }
        }
    }
}

// The first word picks the action, and the rest of the line, with leading blanks removed, is its
// argument. The device clock is set before anything else, even for a blank or comment line.
std::string PtyServer::control(const std::string& line, bool& quit) {
    std::istringstream in(line);
    std::string word, arg;
    in >> word;
    std::getline(in >> std::ws, arg);
    const uint64_t now = monotonicMs();
    device_.setNow(now);
    // Blank and '#' lines get an empty answer, and run prints nothing for it.
    if (word.empty() || word[0] == '#') return "";
    if (word == "attach") {
        std::string error;
        return device_.attachEncoder(arg, &error) ? "ok " + device_.encoderName() : "error: " + error;
    }
    // Words that take no argument match only when the rest is empty, so "detach now" falls through
    // to the unknown-line answer.
    if (word == "detach" && arg.empty()) {
        device_.detachEncoder();
        return "ok";
    }
    if (word == "rpm") {
        double rpm;
        if (!parseDouble(arg, rpm) || rpm < -100000 || rpm > 100000)
            return "error: rpm takes a number, -100000 to 100000";
        device_.setRpm(rpm);
        return "ok";
    }
    if (word == "noise") {
        uint32_t counts;
        if (!parseCount(arg, counts)) return "error: noise takes a whole number of counts";
        device_.setNoise(counts);
        return "ok";
    }
    if (word == "gap") {
        double gap;
        if (!parseDouble(arg, gap) || gap < 0) return "error: gap takes a number, 0 or more (0: nominal)";
        device_.setAirGap(gap);
        return "ok";
    }
    if (word == "fault") {
        std::string error;
        return device_.setFault(arg, &error) ? "ok" : "error: " + error;
    }
    if (word == "clear" && arg.empty()) {
        device_.clearFaults();
        return "ok";
    }
    if (word == "unplug" && arg.empty()) {
        // The device loses power before the terminal closes.
        device_.unplugPower();
        unplug();
        return "ok";
    }
    if (word == "plug" && arg.empty()) {
        // A second plug is refused here, although plug() on its own would just return true.
        if (plugged()) return "error: already plugged in at " + path_;
        std::string error;
        if (!plug(error)) return "error: " + error;
        // The device is powered only once the terminal has been created.
        device_.plugPower(now);
        return "ok " + path_;
    }
    if (word == "status" && arg.empty()) {
        // The fields come in a fixed order: encoder, rpm, supply, the port path or "unplugged",
        // then the device's fault texts.
        std::ostringstream s;
        s << "ok encoder " << device_.encoderName() << " rpm " << device_.rpm() << " supply "
          << (device_.supplyOn() ? "on" : "off") << " port " << (plugged() ? path_ : "unplugged")
          << " faults";
        for (const std::string& f : device_.faults())
            s << ' ' << f;
        return s.str();
    }
    if (word == "quit" && arg.empty()) {
        quit = true;
        return "ok";
    }
    return "error: unknown control line \"" + line +
           "\" (attach NAME, detach, rpm R, noise N, gap G, fault FAULT, clear, unplug, plug, status, quit)";
}

} // namespace k415sim
