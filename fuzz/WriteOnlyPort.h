#pragma once

#include "fuzz/FuzzPort.h"

#include <cstdio>
#include <functional>
#include <string>

// One register-writing command as the interface reads it.
struct RegisterWrite {
    enum class Kind {
        One,        // Ws: value to address
        BufferByte, // Wbf: value to the buffer at index (address holds the index)
        Commit,     // Wcn: count buffered bytes to address
    };
    Kind kind;
    unsigned address = 0;
    unsigned value = 0;
    unsigned count = 0;
};

// An interface that only writes registers: it hands each Ws, Wbf and Wcn command to the target's
// check and acknowledges it at once; any other command stops the run. A loader that only writes
// costs its own work then, without a simulated encoder or a wait.
class WriteOnlyPort final : public SerialPort {
public:
    explicit WriteOnlyPort(std::function<void(const RegisterWrite&)> check) : check_(std::move(check)) {}

    int write(std::string_view bytes) override {
        std::string command(bytes);
        while (!command.empty() && (command.back() == '\r' || command.back() == '\n'))
            command.pop_back();
        unsigned first = 0, second = 0;
        if (std::sscanf(command.c_str(), "Ws%3u:%3u", &first, &second) == 2) {
            check_({RegisterWrite::Kind::One, second, first});
            reply_ = "0\r";
        } else if (std::sscanf(command.c_str(), "Wbf%2u:%3u", &first, &second) == 2) {
            check_({RegisterWrite::Kind::BufferByte, first, second});
            reply_ = "0\r";
        } else if (std::sscanf(command.c_str(), "Wcn%2u:%3u", &first, &second) == 2) {
            check_({RegisterWrite::Kind::Commit, second, 0, first});
            reply_ = "0:00\r";
        } else {
            std::fprintf(stderr, "unexpected command: %s\n", command.c_str());
            FUZZ_CHECK(false);
        }
        return 0;
    }
    long bytesWaiting() override { return static_cast<long>(reply_.size()); }
    std::string read(std::size_t maxBytes) override {
        std::string out = reply_.substr(0, maxBytes);
        reply_.erase(0, out.size());
        return out;
    }
    void waitForInput(uint32_t) override {}
    bool purgeInput() override {
        reply_.clear();
        return true;
    }

private:
    std::function<void(const RegisterWrite&)> check_;
    std::string reply_;
};
