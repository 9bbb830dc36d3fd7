#pragma once

#include "link/SerialLink.h"
#include "link/SerialPort.h"
#include "tests/support/FakeClock.h"

#include <deque>
#include <string>
#include <vector>

// A serial port that answers each written command with the next scripted reply, on a fake clock.
// A reply may arrive late (delayMs) or in pieces; an empty script answers nothing.
class ScriptedPort final : public SerialPort {
public:
    struct Chunk {
        uint64_t atMs; // fake-clock time at which the bytes become readable
        std::string bytes;
    };

    explicit ScriptedPort(FakeClock& clock) : clock_(clock) {}

    // The reply to the next command not yet answered; pieces arrive pieceGapMs apart.
    void reply(std::string text, uint32_t delayMs = 0) { replies_.push_back({{text}, delayMs, 0}); }
    void replyInPieces(std::vector<std::string> pieces, uint32_t delayMs, uint32_t pieceGapMs) {
        replies_.push_back({std::move(pieces), delayMs, pieceGapMs});
    }
    // Bytes that are already waiting before any command (a late answer to an earlier one).
    void pending(std::string bytes) { input_.push_back({clock_.tickMs(), std::move(bytes)}); }

    void failWritesWith(int error) { writeError_ = error; }
    void vanish() { vanished_ = true; }

    const std::vector<std::string>& written() const { return written_; }

    int write(std::string_view bytes) override {
        if (vanished_) return 5; // EIO
        if (writeError_ != 0) return writeError_;
        written_.emplace_back(bytes);
        if (!replies_.empty()) {
            Reply r = std::move(replies_.front());
            replies_.pop_front();
            uint64_t at = clock_.tickMs() + r.delayMs;
            for (auto& piece : r.pieces) {
                input_.push_back({at, std::move(piece)});
                at += r.pieceGapMs;
            }
        }
        return 0;
    }

    long bytesWaiting() override {
        if (vanished_) return -5;
        long n = 0;
        for (const auto& c : input_)
            if (c.atMs <= clock_.tickMs()) n += static_cast<long>(c.bytes.size());
            else break;
        return n;
    }

    std::string read(std::size_t maxBytes) override {
        std::string out;
        while (!input_.empty() && input_.front().atMs <= clock_.tickMs() && out.size() < maxBytes) {
            Chunk& c = input_.front();
            const std::size_t take = std::min(maxBytes - out.size(), c.bytes.size());
            out += c.bytes.substr(0, take);
            c.bytes.erase(0, take);
            if (c.bytes.empty()) input_.pop_front();
        }
        return out;
    }

    void waitForInput(uint32_t maxMs) override {
        const uint64_t limit = clock_.tickMs() + maxMs;
        const uint64_t next = input_.empty() ? limit : std::min(limit, input_.front().atMs);
        if (next > clock_.tickMs()) clock_.advance(next - clock_.tickMs());
    }

    bool purgeInput() override {
        std::deque<Chunk> later;
        for (auto& c : input_)
            if (c.atMs > clock_.tickMs()) later.push_back(std::move(c));
        input_ = std::move(later);
        return !vanished_;
    }

private:
    struct Reply {
        std::vector<std::string> pieces;
        uint32_t delayMs;
        uint32_t pieceGapMs;
    };

    FakeClock& clock_;
    std::deque<Reply> replies_;
    std::deque<Chunk> input_;
    std::vector<std::string> written_;
    int writeError_ = 0;
    bool vanished_ = false;
};

// Opens a new scripted port on link (replacing any port it had) and returns it for scripting.
inline ScriptedPort& attachScriptedPort(SerialLink& link, FakeClock& clock) {
    auto port = std::make_unique<ScriptedPort>(clock);
    ScriptedPort& attached = *port;
    link.ComPort = std::move(port);
    return attached;
}
