// The error-map file: any bytes loaded into a Vorkan-2 with a map of 4 pages (firmware x.2, banks
// 12 to 15) and of 8 pages (x.3, banks 8 to 15). Nothing reaches the encoder unless the whole file
// passed its checks; a load then writes every register of every page in order, never the value
// -128, and stores the map with command 99.
#include "biss/RegisterAccess.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/WriteOnlyPort.h"
#include "maintenance/ErrorMap.h"
#include "tests/support/ScriptedDialogs.h"

#include <algorithm>

namespace {

// What the wire may carry during a load of a map whose pages are the banks from firstBank to 15.
struct MapWrites {
    unsigned firstBank = 0;
    int bank = -1;
    unsigned nextRegister = 0;
    bool keyGiven = false;
    std::size_t pageWrites = 0; // registers written into the pages
    bool stored = false;

    void operator()(const RegisterWrite& w) {
        FUZZ_CHECK(w.kind == RegisterWrite::Kind::One); // the map is written register by register
        FUZZ_CHECK(!stored);
        if (w.address == Registers::BankSelect) {
            FUZZ_CHECK(nextRegister == 0 || nextRegister == 64); // the previous page is whole
            FUZZ_CHECK(static_cast<int>(w.value) == (bank < 0 ? static_cast<int>(firstBank) : bank + 1));
            FUZZ_CHECK(w.value <= 15);
            bank = static_cast<int>(w.value);
            nextRegister = 0;
        } else if (w.address == Registers::Key) {
            FUZZ_CHECK(bank == 15 && nextRegister == 64 && w.value == EncoderCommands::CommandKey);
            keyGiven = true;
        } else if (w.address == Registers::Command) {
            FUZZ_CHECK(keyGiven && w.value == EncoderCommands::SaveToFlash);
            stored = true;
        } else {
            FUZZ_CHECK(bank >= 0 && w.address == nextRegister && nextRegister < 64);
            FUZZ_CHECK(w.value != 0x80); // -128 has no place in a map of -127 to 127
            ++nextRegister;
            ++pageWrites;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzzFile(data, size);
    // The file has at most lineEnds + 1 lines: a line ends in CR, LF or both, the last one may not.
    const auto lineEnds = static_cast<std::size_t>(
        std::count_if(data, data + size, [](uint8_t c) { return c == '\r' || c == '\n'; }));
    for (const uint32_t firmwareMinor : {2u, 3u}) {
        const unsigned pages = firmwareMinor >= 3 ? 8 : 4;
        FakeClock clock;
        Session s(clock);
        s.encoderType = EncoderTypes::Vorkan2;
        s.Signature.FWverMinor = firmwareMinor;
        MapWrites wire;
        wire.firstBank = 16 - pages;
        s.link.ComPort = std::make_unique<WriteOnlyPort>([&wire](const RegisterWrite& w) { wire(w); });
        s.link.ReadTimeoutMs = 1050;
        ScriptedDialogs dialogs;
        ErrorMapView view;
        ErrorMapTools tools{s, dialogs, view};
        const ErrorMapLoadResult result = LoadErrorMap(tools, path);
        if (wire.pageWrites == 0) {
            FUZZ_CHECK(!result.written && result.writtenBanks.empty());
            continue;
        }
        FUZZ_CHECK(lineEnds + 1 >= pages * 64 + 2);
        FUZZ_CHECK(result.written && wire.stored && wire.pageWrites == pages * 64);
        FUZZ_CHECK(result.writtenBanks.size() == pages &&
                   result.writtenBanks.front() == static_cast<int>(16 - pages));
    }
    return 0;
}
