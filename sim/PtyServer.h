#pragma once

#include "sim/CommandFramer.h"

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>

namespace k415sim {

class Device;
class Transcript;

// Serves a Device on a pseudo-terminal in raw mode, the way the K415-7C appears as a USB serial
// port. It keeps the terminal side open itself, so the program may close and reopen the port; an
// unplug closes both sides, so an open port sees a hang-up and reads fail with EIO.
class PtyServer {
public:
    struct Options {
        std::string linkPath; // a symlink to the terminal, kept while plugged in
        Transcript* transcript = nullptr;
    };

    PtyServer(Device& device, Options options);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates a new terminal (and the link); false with a reason when the system refuses.
    bool plug(std::string& error);
    void unplug();
    bool plugged() const { return master_ >= 0; }
    const std::string& path() const { return path_; }

    // Serves until "quit" on the control channel or a readable stopFd (the signal descriptor).
    // Control lines come from controlFd (-1: none); their answers go to out, one line each.
    void run(int controlFd, int stopFd, std::ostream& out);

    // One control line; the answer is "ok ..." or "error: ...". Sets quit for "quit".
    std::string control(const std::string& line, bool& quit);

    static uint64_t monotonicMs();

private:
    struct Outgoing {
        uint64_t dueMs;
        std::string bytes;
        bool logged = false;
    };
    void receive(uint64_t nowMs);
    void answer(const std::string& command, uint64_t nowMs);
    void sendDue(uint64_t nowMs);
    int pollTimeoutMs(uint64_t nowMs) const;
    void removeLink();

    Device& device_;
    Options options_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    CommandFramer framer_;
    std::deque<Outgoing> outgoing_;
    uint64_t lastDueMs_ = 0;
};

} // namespace k415sim
