#include "link/PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// A command is a few bytes; a device that takes none of them for this long is not coming back.
constexpr int WriteLimitMs = 2000;

std::string errnoText(int error) {
    return std::strerror(error);
}

// The pid written in a UUCP lock file ("%10d\n"), or 0 when the file holds none.
pid_t lockHolder(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool processRuns(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

enum class Lock { Taken, Unavailable, Held };

// Takes lockPath for this process. The content is written to a private file first and linked into
// place, so another process never sees a half-written lock.
Lock takeLock(const std::string& lockPath, pid_t& holder) {
    const std::string mine = lockPath + "." + std::to_string(::getpid());
    const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Lock::Unavailable; // no writable lock directory
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
    ::close(fd);
    Lock outcome = Lock::Unavailable;
    for (int attempt = 0; written && attempt < 2; ++attempt) {
        if (::link(mine.c_str(), lockPath.c_str()) == 0) {
            outcome = Lock::Taken;
            break;
        }
        if (errno != EEXIST) break;
        holder = lockHolder(lockPath);
        if (holder > 0 && processRuns(holder)) {
            outcome = Lock::Held;
            break;
        }
        ::unlink(lockPath.c_str()); // left behind by a process that has ended
    }
    ::unlink(mine.c_str());
    return outcome;
}

} // namespace

PosixSerialPort::PosixSerialPort(int fd, const termios& original, std::string lockPath)
    : fd_(fd), original_(original), lockPath_(std::move(lockPath)) {}

PosixSerialPort::~PosixSerialPort() {
    ::tcsetattr(fd_, TCSANOW, &original_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    if (!lockPath_.empty()) ::unlink(lockPath_.c_str());
}

int PosixSerialPort::write(std::string_view bytes) {
    // The descriptor stays non-blocking so that a read can never hang; a write waits for room
    // instead, which makes it a blocking write of the whole buffer. The clock is read only when the
    // device is full: a command is written at once.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
        if (done > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(done));
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && errno != EAGAIN) return errno;
        const auto now = std::chrono::steady_clock::now();
        if (!deadline) deadline = now + std::chrono::milliseconds(WriteLimitMs);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now);
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return errno;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return EIO;
    }
    return 0;
}

void PosixSerialPort::fetch() {
    char chunk[4096];
    ssize_t got;
    do {
        got = ::read(fd_, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got > 0) received_.append(chunk, static_cast<std::size_t>(got));
    // End of file on a tty, or an error other than "nothing yet", is a hang-up: the device has gone.
    else if (got == 0 || errno != EAGAIN)
        hungUp_ = true;
}

long PosixSerialPort::bytesWaiting() {
    // After poll() has reported input, one read both counts and fetches it: a system call fewer
    // per exchange than FIONREAD and then read, which the link benchmark shows under load.
    if (readable_) {
        readable_ = false;
        fetch();
    }
    if (!received_.empty()) return static_cast<long>(received_.size());
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return -errno;
    if (waiting == 0 && hungUp_) return -EIO;
    return waiting;
}

std::string PosixSerialPort::read(std::size_t maxBytes) {
    std::string bytes;
    readAppending(bytes, maxBytes);
    return bytes;
}

void PosixSerialPort::readAppending(std::string& reply, std::size_t maxBytes) {
    if (received_.empty()) fetch();
    const std::size_t take = std::min(maxBytes, received_.size());
    reply.append(received_, 0, take);
    received_.erase(0, take);
}

void PosixSerialPort::waitForInput(uint32_t maxMs) {
    if (!received_.empty()) return;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<uint32_t>(maxMs, INT_MAX))) <= 0) return;
    if (p.revents & POLLIN) readable_ = true;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp_ = true;
}

bool PosixSerialPort::purgeInput() {
    received_.clear();
    readable_ = false;
    return ::tcflush(fd_, TCIFLUSH) == 0;
}

PosixSerialPortOpener::PosixSerialPortOpener(std::string lockDirectory)
    : lockDirectory_(std::move(lockDirectory)) {}

std::string PosixSerialPortOpener::lockFileFor(const std::string& path) const {
    // Every name of the device (a /dev/serial/by-id link, say) shares the one lock.
    std::string device = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        device = real;
        std::free(real);
    }
    if (device.rfind("/dev/", 0) == 0) device.erase(0, 5);
    device.erase(0, device.find_first_not_of('/'));
    std::replace(device.begin(), device.end(), '/', '_');
    return lockDirectory_ + "/LCK.." + device;
}

std::unique_ptr<SerialPort> PosixSerialPortOpener::open(const std::string& path, std::string& error) {
    const std::string lockPath = lockFileFor(path);
    pid_t holder = 0;
    const Lock lock = takeLock(lockPath, holder);
    if (lock == Lock::Held) {
        error = path + " is in use by another program (process " + std::to_string(holder) + ", lock file " +
                lockPath + ")";
        return nullptr;
    }
    const auto fail = [&](std::string reason, int fd) -> std::unique_ptr<SerialPort> {
        error = std::move(reason);
        if (fd >= 0) ::close(fd);
        if (lock == Lock::Taken) ::unlink(lockPath.c_str());
        return nullptr;
    };

    // O_NONBLOCK: do not wait for a carrier on open, and keep reads from ever blocking.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return fail(e == EBUSY ? path + " is in use by another program (" + errnoText(e) + ")"
                               : path + ": " + errnoText(e),
                    -1);
    }
    termios original{};
    if (::tcgetattr(fd, &original) != 0) {
        const int e = errno;
        return fail(path + " is not a serial port (" + errnoText(e) + ")", fd);
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int e = errno;
        return fail(path + ": cannot open exclusively (" + errnoText(e) + ")", fd);
    }
    // Raw mode: without it the tty's line discipline turns the replies' carriage return into a
    // line feed, echoes the commands back and holds input until a line end.
    termios raw = original;
    ::cfmakeraw(&raw);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        const int e = errno;
        ::ioctl(fd, TIOCNXCL);
        return fail(path + ": cannot set raw mode (" + errnoText(e) + ")", fd);
    }
    return std::make_unique<PosixSerialPort>(fd, original, lock == Lock::Taken ? lockPath : "");
}
