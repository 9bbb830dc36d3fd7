// Identification: the signature block, older firmware words, Quendo configuration, part numbers,
// and the whole identification over a port that answers with the fuzzer's bytes.
#include "biss/Identification.h"
#include "fuzz/FuzzPort.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    TBiSS_bank bank{};
    const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(bank.size());
    std::copy(bytes.begin(), bytes.end(), bank.begin());

    TEncoderSignature sig;
    TakeSignatureIdentity(bank, sig);
    const SignatureTail tail = ParseSignatureTail(bank);
    FUZZ_CHECK(tail.checksumOk == BankChecksumOk(bank));
    TakeOlderFirmware(std::span<const uint8_t>(bank.data(), 8), sig);
    (void)IsQuendoDeviceId(std::span<const uint8_t>(bank.data(), 6));
    if (const auto frame = DecodeQuendoConfig(bank[8])) FUZZ_CHECK(frame->STlen <= 32);
    const std::string serial = SerialBase36(static_cast<uint32_t>(BigEndianValue(std::span(bank.data(), 4))));
    FUZZ_CHECK(serial.size() == 6);

    const std::string part = input.ConsumeRandomLengthString(32);
    (void)TypeFromDirectPartNumber(part);
    (void)TypeFromFw4PartNumber(part);
    (void)TypeFromFs1PartNumber(part);
    const auto first = input.ConsumeIntegralInRange<std::size_t>(0, 40);
    const auto count = input.ConsumeIntegralInRange<std::size_t>(0, 12);
    const int32_t digits = PartNumberDigits(part, first, count, -7);
    FUZZ_CHECK(digits >= 0 || digits == -7);

    FuzzSession fuzz(input);
    Session& s = fuzz.session;
    // A failed read may leave no text of its own in LastError (see fuzz_register_read.cpp).
    (void)IdentifyEncoder(s);
    return 0;
}
