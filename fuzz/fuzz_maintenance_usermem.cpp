// The user-memory file: any bytes loaded into an encoder whose user banks are 40 and 41. The
// loader may select user banks only, write whole banks through the interface's buffer, and give
// the store command; every bank it reports as written was committed on the wire.
//
// The interface is a stand-in that acknowledges those commands at once and checks each of them, so
// an input costs its parsing and nothing else (no simulated encoder, no waits).
#include "biss/RegisterAccess.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzPort.h"
#include "maintenance/UserMemory.h"
#include "tests/support/ScriptedDialogs.h"

#include <cstdio>

namespace {

constexpr int FirstUserBank = 40;
constexpr int LastUserBank = 41;

class NoPump final : public EventPump {
public:
    void processEventsFor(uint32_t) override {}
    bool shuttingDown() const override { return false; }
};

// The interface as far as the load uses it: Ws (one register), Wbf (buffer byte), Wcn (commit).
class UserBankPort final : public SerialPort {
public:
    int commits = 0;

    int write(std::string_view bytes) override {
        std::string command(bytes);
        while (!command.empty() && (command.back() == '\r' || command.back() == '\n'))
            command.pop_back();
        unsigned first = 0, second = 0;
        if (std::sscanf(command.c_str(), "Ws%3u:%3u", &first, &second) == 2) {
            writeRegister(second, first);
            reply_ = "0\r";
        } else if (std::sscanf(command.c_str(), "Wbf%2u:%3u", &first, &second) == 2) {
            FUZZ_CHECK(first < 64 && second <= 255);
            filled_ |= uint64_t{1} << first;
            reply_ = "0\r";
        } else if (std::sscanf(command.c_str(), "Wcn%2u:%3u", &first, &second) == 2) {
            FUZZ_CHECK(bank_ >= FirstUserBank && bank_ <= LastUserBank);
            FUZZ_CHECK(first >= 1 && second + first <= 64); // inside the bank's 64 registers
            FUZZ_CHECK(filled_ == (first == 64 ? ~uint64_t{0} : (uint64_t{1} << first) - 1));
            filled_ = 0;
            ++commits;
            reply_ = "0:00\r";
        } else {
            std::printf("unexpected command: %s\n", command.c_str());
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
    // Only the bank select, and the key followed by the store command, are written one by one.
    void writeRegister(unsigned address, unsigned value) {
        if (address == Registers::BankSelect) {
            FUZZ_CHECK(value >= FirstUserBank && value <= LastUserBank);
            bank_ = static_cast<int>(value);
        } else if (address == Registers::Key) {
            FUZZ_CHECK(value == EncoderCommands::CommandKey);
            keyGiven_ = true;
            return;
        } else {
            FUZZ_CHECK(address == Registers::Command && keyGiven_);
            FUZZ_CHECK(value == EncoderCommands::SaveUserMemory);
        }
        keyGiven_ = false;
    }

    std::string reply_;
    int bank_ = -1;
    bool keyGiven_ = false;
    uint64_t filled_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzzFile(data, size);
    FakeClock clock;
    Session s(clock);
    auto port = std::make_unique<UserBankPort>();
    const UserBankPort& wire = *port;
    s.link.ComPort = std::move(port);
    s.link.ReadTimeoutMs = 1050;
    s.UserBankFirst = FirstUserBank;
    s.UserBankLast = LastUserBank;
    NoPump pump;
    ScriptedDialogs dialogs;
    UserMemoryView view;
    UserMemoryTools tools{s, pump, dialogs, view};
    const UserMemoryLoadResult result = LoadUserMemory(tools, path);
    FUZZ_CHECK(result.opened);
    for (int bank : result.writtenBanks)
        FUZZ_CHECK(bank >= FirstUserBank && bank <= LastUserBank);
    FUZZ_CHECK(static_cast<std::size_t>(wire.commits) == result.writtenBanks.size());
    return 0;
}
