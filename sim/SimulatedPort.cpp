/*
 * Serves a serial port in-process over a SimulatedLine shared by the opener and every port opened
 * on it. write passes bytes through the framer, and each complete command goes to the Device, or
 * to the line's fixed reply, whose answer is queued in input_ as timed chunks. bytesWaiting and
 * read hand out only the chunks whose time the clock has reached. An unplug or a vanish reply
 * clears present and bumps the line's generation, so every port opened before it stays gone even
 * after plugIn.
 */
#include "sim/SimulatedPort.h"

#include "sim/CommandFramer.h"
#include "sim/Device.h"

#include <algorithm>
#include <cerrno>

struct SimulatedLine {
    k415sim::Device* device = nullptr; // null: not an interface
    std::string fixedReply;            // what a foreign device answers to anything (empty: silence)
    bool present = true;
    bool held = false;
    bool open = false;
    uint64_t generation = 0; // counts unplug events: a port opened before one has vanished
};

namespace {

// The port constructor that takes only a device uses a line like this, which no opener knows.
std::shared_ptr<SimulatedLine> lineFor(k415sim::Device& device) {
    auto line = std::make_shared<SimulatedLine>();
    line->device = &device;
    return line;
}

} // namespace

SimulatedPort::SimulatedPort(k415sim::Device& device, Clock& clock, uint32_t latencyMs)
    : SimulatedPort(lineFor(device), clock, latencyMs) {
    // Power comes on at the clock's current time, and only when the device is not already powered.
    if (!device.plugged()) device.plugPower(clock.tickMs());
}

SimulatedPort::SimulatedPort(std::shared_ptr<SimulatedLine> line, Clock& clock, uint32_t latencyMs)
    : line_(std::move(line)), generation_(line_->generation), clock_(clock), latencyMs_(latencyMs),
      framer_(std::make_unique<k415sim::CommandFramer>()) {
    line_->open = true;
}

SimulatedPort::~SimulatedPort() {
    // A vanished port leaves open alone: after plugIn a newer port may hold the line, and clearing
    // the flag would mark that port closed.
    if (!vanished()) line_->open = false;
}

bool SimulatedPort::vanished() const {
    return !line_->present || line_->generation != generation_;
}

int SimulatedPort::write(std::string_view bytes) {
    // Errors come back as a positive errno value; success is 0.
    if (vanished()) return EIO;
    const uint64_t now = clock_.tickMs();
    for (const std::string& command : framer_->feed(bytes, now))
        answer(command, now);
    return 0;
}

void SimulatedPort::answer(const std::string& command, uint64_t atMs) {
    SimulatedLine& line = *line_;
    // A foreign device answers every command with the same bytes after the latency, and an empty
    // fixedReply means silence.
    if (!line.device) {
        if (!line.fixedReply.empty()) schedule(atMs + latencyMs_, line.fixedReply);
        return;
    }
    k415sim::Reply reply = line.device->handle(command, atMs);
    if (reply.vanish) {
        // The interface dropped off the bus: the port goes with it until it is plugged in again.
        line.present = false;
        // Bumping the generation makes this port, and any other opened before now, report
        // vanished.
        ++line.generation;
        line.open = false;
        line.device->unplugPower();
        return;
    }
    uint64_t at = atMs + latencyMs_;
    for (k415sim::Piece& piece : reply.pieces) {
        // Delays add up: a command at 1000 ms with latency 1 and piece delays 0 and 5 gives chunks
        // due at 1001 and 1006.
        at += piece.delayMs;
        schedule(at, std::move(piece.bytes));
    }
}

void SimulatedPort::schedule(uint64_t atMs, std::string bytes) {
    // One command is answered after the other: a reply never overtakes an earlier one.
    atMs = std::max(atMs, lastDueMs_);
    // Clamping keeps input_ sorted by time. If a reply is already due at 1010 and the next one
    // works out to 1003, the next one moves to 1010. bytesWaiting, read and nextEventMs rely on
    // this order.
    lastDueMs_ = atMs;
    input_.push_back({atMs, std::move(bytes)});
}

void SimulatedPort::expirePartial() {
    // Commands that the framer releases at this time are answered as if they had just been
    // written.
    const uint64_t now = clock_.tickMs();
    for (const std::string& command : framer_->expire(now))
        answer(command, now);
}

long SimulatedPort::bytesWaiting() {
    if (vanished()) return -EIO;
    expirePartial();
    long n = 0;
    for (const Chunk& c : input_) {
        // Because the queue is sorted, the first chunk that is not yet due ends the count.
        if (c.atMs > clock_.tickMs()) break;
        n += static_cast<long>(c.bytes.size());
    }
    return n;
}

std::string SimulatedPort::read(std::size_t maxBytes) {
    std::string out;
    if (vanished()) return out;
    const uint64_t now = clock_.tickMs();
    while (!input_.empty() && input_.front().atMs <= now && out.size() < maxBytes) {
        Chunk& c = input_.front();
        // Chunks may be split: with maxBytes 4 and an 8-byte chunk, 4 bytes are taken and the
        // remaining 4 stay at the front.
        const std::size_t take = std::min(maxBytes - out.size(), c.bytes.size());
        out.append(c.bytes, 0, take);
        c.bytes.erase(0, take);
        if (c.bytes.empty()) input_.pop_front();
    }
    return out;
}

uint64_t SimulatedPort::nextEventMs() const {
    uint64_t next = framer_->expiresAtMs();
    // Only the front chunk needs checking, because it is the earliest.
    if (!input_.empty()) next = std::min(next, input_.front().atMs);
    return next;
}

void SimulatedPort::waitForInput(uint32_t maxMs) {
    if (vanished()) return; // a port that is gone reports at once
    expirePartial();
    const uint64_t now = clock_.tickMs();
    const uint64_t next = nextEventMs();
    if (next <= now) return;
    // With now at 1000, the next event at 1007 and maxMs 50, the sleep is 7 ms. With nothing
    // scheduled, the wait is the full maxMs.
    const uint64_t wait = std::min<uint64_t>(next - now, maxMs);
    if (wait > 0) clock_.sleepMs(static_cast<uint32_t>(wait));
    // A partial command that timed out during the sleep is answered now, so its reply is queued
    // before the caller looks.
    expirePartial();
}

bool SimulatedPort::purgeInput() {
    if (vanished()) return false;
    const uint64_t now = clock_.tickMs();
    // Only what has arrived is discarded; a reply still on its way arrives later.
    while (!input_.empty() && input_.front().atMs <= now)
        input_.pop_front();
    return true;
}

// ---- the opener -----------------------------------------------------------------------------

SimulatedPortOpener::SimulatedPortOpener(Clock& clock, uint32_t latencyMs)
    : clock_(clock), latencyMs_(latencyMs) {}
SimulatedPortOpener::~SimulatedPortOpener() = default;

void SimulatedPortOpener::addDevice(const std::string& path, k415sim::Device& device) {
    // Replacing a path's line leaves ports already opened on the old line working on it.
    lines_[path] = lineFor(device);
}

void SimulatedPortOpener::addSilentPort(const std::string& path) {
    lines_[path] = std::make_shared<SimulatedLine>();
}

void SimulatedPortOpener::addAnsweringPort(const std::string& path, const std::string& reply) {
    auto line = std::make_shared<SimulatedLine>();
    line->fixedReply = reply;
    lines_[path] = line;
}

void SimulatedPortOpener::setHeld(const std::string& path, bool held) {
    if (auto it = lines_.find(path); it != lines_.end()) it->second->held = held;
}

void SimulatedPortOpener::unplug(const std::string& path) {
    auto it = lines_.find(path);
    // An unknown path, or a line that is already gone, changes nothing.
    if (it == lines_.end() || !it->second->present) return;
    SimulatedLine& line = *it->second;
    line.present = false;
    line.open = false;
    ++line.generation;
    if (line.device) line.device->unplugPower();
}

void SimulatedPortOpener::plugIn(const std::string& path) {
    auto it = lines_.find(path);
    if (it == lines_.end() || it->second->present) return;
    it->second->present = true;
    // The generation is not reset, so ports opened before the unplug stay vanished.
    if (it->second->device) it->second->device->plugPower(clock_.tickMs());
}

bool SimulatedPortOpener::isOpen(const std::string& path) const {
    auto it = lines_.find(path);
    return it != lines_.end() && it->second->open;
}

std::unique_ptr<SerialPort> SimulatedPortOpener::open(const std::string& path, std::string& error) {
    auto it = lines_.find(path);
    // Absence is checked before busy, so an unplugged line that is held reports "No such file or
    // directory".
    if (it == lines_.end() || !it->second->present) {
        error = "No such file or directory";
        return nullptr;
    }
    if (it->second->held || it->second->open) {
        error = "Device or resource busy";
        return nullptr;
    }
    return std::make_unique<SimulatedPort>(it->second, clock_, latencyMs_);
}
