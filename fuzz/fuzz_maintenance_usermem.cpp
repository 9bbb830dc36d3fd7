// The user-memory file: any bytes loaded into a simulated Vorkan-4 (user banks 40 to 47). Only
// user banks may be written, and nothing but the bank registers and the store command.
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzPort.h"
#include "maintenance/UserMemory.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

class NoPump final : public EventPump {
public:
    explicit NoPump(FakeClock& clock) : clock_(clock) {}
    void processEventsFor(uint32_t maxMs) override { clock_.advance(maxMs); }
    bool shuttingDown() const override { return false; }

private:
    FakeClock& clock_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzzFile(data, size);
    FakeClock clock;
    k415sim::Device device("vorkan-4");
    Session s(clock);
    s.link.ComPort = std::make_unique<SimulatedPort>(device, clock);
    s.link.ReadTimeoutMs = 1050;
    s.UserBankFirst = 40;
    s.UserBankLast = 47;
    NoPump pump(clock);
    ScriptedDialogs dialogs;
    UserMemoryView view;
    UserMemoryTools tools{s, pump, dialogs, view};
    const UserMemoryLoadResult result = LoadUserMemory(tools, path);
    FUZZ_CHECK(result.opened);
    for (int bank : result.writtenBanks)
        FUZZ_CHECK(bank >= 40 && bank <= 47);
    return 0;
}
