#pragma once

#include "link/SerialPort.h"
#include "model/Session.h"
#include "tests/support/FakeClock.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <memory>
#include <string>

// A serial port whose replies come from the fuzzer's input: each command written gets the next
// piece of the input as its reply, on a fake clock. A piece may arrive late, in two parts, or not at
// all; once the input is used up, nothing more answers (a time-out).
class FuzzPort final : public SerialPort {
public:
    FuzzPort(FuzzedDataProvider& input, FakeClock& clock) : input_(input), clock_(clock) {}

    int write(std::string_view) override {
        if (input_.remaining_bytes() == 0) return 0;
        const uint8_t how = input_.ConsumeIntegral<uint8_t>();
        if (how == 0xFF) return 5; // a failed write: the interface is gone
        std::string reply = input_.ConsumeRandomLengthString(200);
        if (how == 0xFE) return 0; // no reply
        const uint64_t at = clock_.tickMs() + (how >= 0xF0 ? 1100 : how % 8);
        if ((how & 0x10) != 0 && reply.size() > 1) {
            later_ = reply.substr(reply.size() / 2);
            laterAt_ = at + 5;
            reply.resize(reply.size() / 2);
        }
        waiting_ = std::move(reply);
        waitingAt_ = at;
        return 0;
    }

    long bytesWaiting() override {
        collect();
        return static_cast<long>(ready_.size());
    }

    std::string read(std::size_t maxBytes) override {
        collect();
        std::string out = ready_.substr(0, maxBytes);
        ready_.erase(0, out.size());
        return out;
    }

    void waitForInput(uint32_t maxMs) override {
        collect();
        if (!ready_.empty()) return;
        uint64_t next = clock_.tickMs() + maxMs;
        if (!waiting_.empty())
            next = std::min(next, waitingAt_);
        else if (!later_.empty())
            next = std::min(next, laterAt_);
        if (next > clock_.tickMs()) clock_.advance(next - clock_.tickMs());
        collect();
    }

    bool purgeInput() override {
        collect();
        ready_.clear();
        return true;
    }

private:
    void collect() {
        if (!waiting_.empty() && waitingAt_ <= clock_.tickMs()) {
            ready_ += waiting_;
            waiting_.clear();
        }
        if (waiting_.empty() && !later_.empty() && laterAt_ <= clock_.tickMs()) {
            ready_ += later_;
            later_.clear();
        }
    }

    FuzzedDataProvider& input_;
    FakeClock& clock_;
    std::string ready_, waiting_, later_;
    uint64_t waitingAt_ = 0, laterAt_ = 0;
};

// A session whose port is a FuzzPort on the given input.
struct FuzzSession {
    FakeClock clock;
    Session session{clock};
    explicit FuzzSession(FuzzedDataProvider& input) {
        session.link.ComPort = std::make_unique<FuzzPort>(input, clock);
        session.link.ReadTimeoutMs = 1050;
    }
};

// A check that must hold whatever the input: abort (the fuzzer reports it) when it does not. The
// text goes to the unbuffered error stream, so the abort does not lose it.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);              \
            __builtin_abort();                                                                               \
        }                                                                                                    \
    } while (false)
