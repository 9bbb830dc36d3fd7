// The position reply checks and the frame decoder: ReadPosition over a port that answers with the
// fuzzer's bytes, and the decoder on any word and layout.
#include "biss/PositionFrame.h"
#include "fuzz/FuzzPort.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const unsigned mtLen = input.ConsumeIntegralInRange<unsigned>(0, 70);
    const unsigned stLen = input.ConsumeIntegralInRange<unsigned>(0, 70);
    const uint64_t word = input.ConsumeIntegral<uint64_t>();

    const FrameFields fields = decodeFrame(word, mtLen, stLen);
    FUZZ_CHECK(fields.receivedCrc < 64);
    if (mtLen == 0) FUZZ_CHECK(fields.multiturn == 0);
    if (mtLen + stLen > MaxFrameDataBits) FUZZ_CHECK(fields.crcError && fields.data == 0 && fields.singleturn == 0);
    FUZZ_CHECK(crc6(word, static_cast<unsigned>(word % 65)) < 64);

    FuzzSession fuzz(input);
    Session& s = fuzz.session;
    s.MTlen = static_cast<uint8_t>(mtLen);
    s.STlen = static_cast<uint8_t>(stLen);
    for (int frame = 0; frame < 3; ++frame) {
        s.LastError.clear();
        ReadPosition(s);
        if (s.Position.ErrComm == 0) FUZZ_CHECK(s.LastError.empty() || s.LastError.rfind("; ", 0) == 0);
        else FUZZ_CHECK(!s.LastError.empty());
    }
    if (size >= 16) {
        const std::string digits(reinterpret_cast<const char*>(data), 16);
        (void)frameWordFromHex(digits);
    }
    return 0;
}
