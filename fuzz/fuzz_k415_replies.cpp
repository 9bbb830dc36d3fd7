// The K415 reply judges and reply texts, with any bytes as the interface's reply.
#include "fuzz/FuzzPort.h"
#include "link/K415Protocol.h"

// The input supplies bounded command fields and a reply, and the checks abort whenever a judge
// accepts a reply although the transport failed, or returns data it could not hold.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const unsigned address = input.ConsumeIntegralInRange<unsigned>(0, 127);
    const unsigned count = input.ConsumeIntegralInRange<unsigned>(1, 64);
    const unsigned value = input.ConsumeIntegralInRange<unsigned>(0, 255);
    // The transport code runs from -6 to 1, so negative, zero and positive codes all occur; only
    // zero may pass.
    const int transport = input.ConsumeIntegralInRange<int>(-6, 1);
    // The rest is the reply, of any length, empty included.
    const std::string reply = input.ConsumeRemainingBytesAsString();

    const K415::ReadVerdict read = K415::judgeRead(K415::readCommand(address, count), count, transport, reply);
    if (read.success) {
        // A successful read holds one to count bytes, never more than were asked for.
        FUZZ_CHECK(!read.data.empty() && read.data.size() <= count);
        FUZZ_CHECK(transport == 0);
    } else {
        // A rejected read carries no data.
        FUZZ_CHECK(read.data.empty());
    }
    // count - 1 keeps the buffer index within 0 to 63.
    for (const K415::Verdict& verdict :
         {K415::judgeWriteOne(K415::writeOneCommand(address, value), transport, reply),
          K415::judgeFillBuffer(K415::fillBufferCommand(count - 1, value), transport, reply),
          K415::judgeCommitBuffer(K415::commitBufferCommand(address, count), transport, reply)})
        if (verdict.success) FUZZ_CHECK(transport == 0);

    const std::string trimmed = K415::trimReply(reply);
    FUZZ_CHECK(trimmed.size() <= reply.size());
    // Trimming only shortens, and a non-empty result begins and ends above byte 0x20.
    FUZZ_CHECK(trimmed.empty() || (static_cast<unsigned char>(trimmed.front()) > 0x20 &&
                                   static_cast<unsigned char>(trimmed.back()) > 0x20));
    (void)K415::isInterfaceVersion(reply);
    (void)K415::isOldFaultyVersion(reply);
    (void)K415::masterStatusText(reply);
    (void)K415::isPositionTimeout(reply);
    (void)K415::clockFrequencyText(static_cast<int>(value) - 128);
    return 0;
}
