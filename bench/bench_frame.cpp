// Cost of taking one position reply apart: the 16 hexadecimal digits to a word, the fields and
// the CRC-6 check. Compare with the exchange itself (tens of microseconds over the link). With
// --load a CPU-bound process runs on another core throughout.
#include "bench/CompetingLoad.h"
#include "biss/PositionFrame.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// A cheap stream of varied words, so no branch learns one frame.
uint64_t nextWord(uint64_t word) {
    return word * 6364136223846793005ull + 1442695040888963407ull;
}

// Replies of a 16-bit multiturn, 17-bit singleturn encoder at different positions (the CRC of
// some is wrong; the decoder does the same work either way).
std::array<std::string, 64> replies() {
    std::array<std::string, 64> out;
    uint64_t word = 0x0123456789ABCDEFull;
    for (auto& reply : out) {
        word = nextWord(word);
        char text[17];
        std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(word));
        reply = text;
    }
    return out;
}

void DecodeReply(benchmark::State& state) {
    const auto texts = replies();
    std::size_t i = 0;
    for (auto _ : state) {
        const FrameFields f = decodeFrame(frameWordFromHex(texts[i++ & 63]), 16, 17);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(DecodeReply);

void DecodeWord(benchmark::State& state) {
    uint64_t word = 0x0123456789ABCDEFull;
    for (auto _ : state) {
        word = nextWord(word);
        const FrameFields f = decodeFrame(word, 16, 17);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(DecodeWord);

void Crc6Over35Bits(benchmark::State& state) {
    uint64_t bits = 0x0123456789ull;
    for (auto _ : state) {
        bits = nextWord(bits);
        benchmark::DoNotOptimize(crc6(bits & 0x7FFFFFFFFull, 35));
    }
}
BENCHMARK(Crc6Over35Bits);

} // namespace

int main(int argc, char** argv) {
    CompetingLoad load(CompetingLoad::requested(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    load.start();
    std::printf("bench_frame: %s\n", load.mode());
    benchmark::RunSpecifiedBenchmarks();
    load.stop();
    benchmark::Shutdown();
    return 0;
}
