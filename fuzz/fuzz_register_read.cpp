// Register operations over a port that answers with the fuzzer's bytes: reads, writes, buffered
// writes, commands and bank reads.
#include "biss/RegisterAccess.h"
#include "fuzz/FuzzPort.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto address = input.ConsumeIntegralInRange<uint8_t>(0, 127);
    const auto count = input.ConsumeIntegralInRange<uint8_t>(1, 64);
    const auto start = input.ConsumeIntegralInRange<unsigned>(0, 60);
    const auto width = input.ConsumeIntegralInRange<unsigned>(1, 4);
    const auto operations = input.ConsumeIntegral<uint16_t>();
    FuzzSession fuzz(input);
    Session& s = fuzz.session;
    for (unsigned k = 0; k < 5; ++k) {
        bool ok = false;
        switch ((operations >> (3 * k)) & 7u) {
        case 0:
        case 5:
        case 6:
            ok = ReadRegisters(s, address, count);
            if (ok)
                for (unsigned i = count; i < s.RxBank.size(); ++i)
                    FUZZ_CHECK(s.RxBank[i] == 0);
            break;
        case 1:
            ok = WriteRegister(s, address, static_cast<uint8_t>(operations));
            break;
        case 2:
            s.TxBank.fill(static_cast<uint8_t>(k));
            ok = WriteRegisters(s, address, count);
            break;
        case 3:
            ok = SendEncoderCommand(s, static_cast<uint8_t>(operations >> 8));
            break;
        default:
            ok = ReadBankRegisters(s, static_cast<uint8_t>(operations), static_cast<uint8_t>(address & 0x3F),
                                   count);
            break;
        }
        // A failure may leave LastError as it was: a read reply of the right length that does not
        // begin "0:00:" fails without a text of its own.
        (void)ok;
        (void)RxBankValue(s, start, width);
        (void)RxBankText(s, start, width);
    }
    return 0;
}
