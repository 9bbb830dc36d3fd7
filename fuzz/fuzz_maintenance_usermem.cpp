// The user-memory file: any bytes loaded into an encoder whose user banks are 40 and 41. The
// loader may select user banks only, write whole banks through the interface's buffer, and give
// the store command; every bank it reports as written was committed on the wire.
#include "biss/RegisterAccess.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/WriteOnlyPort.h"
#include "maintenance/UserMemory.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

constexpr unsigned FirstUserBank = 40;
constexpr unsigned LastUserBank = 41;

class NoPump final : public EventPump {
public:
    void processEventsFor(uint32_t) override {}
    bool shuttingDown() const override { return false; }
};

// What the wire may carry during a load.
struct UserBankWrites {
    unsigned bank = 0;
    bool keyGiven = false;
    uint64_t filled = 0; // buffer indices written since the last commit
    std::size_t commits = 0;

    void operator()(const RegisterWrite& w) {
        switch (w.kind) {
        case RegisterWrite::Kind::One:
            if (w.address == Registers::BankSelect) {
                FUZZ_CHECK(w.value >= FirstUserBank && w.value <= LastUserBank);
                bank = w.value;
            } else if (w.address == Registers::Key) {
                FUZZ_CHECK(w.value == EncoderCommands::CommandKey);
                keyGiven = true;
                return;
            } else {
                FUZZ_CHECK(w.address == Registers::Command && keyGiven);
                FUZZ_CHECK(w.value == EncoderCommands::SaveUserMemory);
            }
            keyGiven = false;
            return;
        case RegisterWrite::Kind::BufferByte:
            FUZZ_CHECK(w.address < 64 && w.value <= 255);
            filled |= uint64_t{1} << w.address;
            return;
        case RegisterWrite::Kind::Commit:
            FUZZ_CHECK(bank >= FirstUserBank && bank <= LastUserBank);
            FUZZ_CHECK(w.count >= 1 && w.address + w.count <= 64); // inside the bank's registers
            FUZZ_CHECK(filled == (w.count == 64 ? ~uint64_t{0} : (uint64_t{1} << w.count) - 1));
            filled = 0;
            ++commits;
            return;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzzFile(data, size);
    FakeClock clock;
    Session s(clock);
    UserBankWrites wire;
    s.link.ComPort = std::make_unique<WriteOnlyPort>([&wire](const RegisterWrite& w) { wire(w); });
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
        FUZZ_CHECK(bank >= static_cast<int>(FirstUserBank) && bank <= static_cast<int>(LastUserBank));
    FUZZ_CHECK(wire.commits == result.writtenBanks.size());
    return 0;
}
