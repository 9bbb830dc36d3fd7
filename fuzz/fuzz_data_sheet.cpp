// The electronic data sheet: the common part and the profile texts from any bank, and both
// readers over a port that answers with the fuzzer's bytes.
#include "biss/ElectronicDataSheet.h"
#include "fuzz/FuzzPort.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    TBiSS_bank bank{};
    const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(bank.size());
    std::copy(bytes.begin(), bytes.end(), bank.begin());

    const std::vector<std::string> common = EdsCommonLines(bank);
    const std::vector<std::string> profile = EdsProfileLines(bank);
    FUZZ_CHECK(!EdsCommonText(bank).empty() || common.empty());
    FUZZ_CHECK(!EdsProfileText(bank).empty() || profile.empty());
    const EdsChecksumLabel label = EdsChecksumLabelFor(bank);
    FUZZ_CHECK(label.text.rfind("Checksum: ", 0) == 0);

    const bool bp3 = input.ConsumeBool();
    const bool display = input.ConsumeBool();
    FuzzSession fuzz(input);
    Session& s = fuzz.session;
    if (display) {
        const EdsDisplay shown = ReadEdsForDisplay(s, bp3);
        (void)shown;
    } else if (ReadEds(s)) {
        FUZZ_CHECK(s.EdsCommonValid);
    }
    return 0;
}
