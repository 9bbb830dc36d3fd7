#pragma once

#include "model/Session.h"
#include "util/Colour.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The Vorkan debug view: bank 223 holds the signed samples of the magnetic sensor array, the two
// code words the encoder decoded, the sensors it decoded them from, its comparator level and, by
// generation, cycle time, sensor reset counter and reference voltage. The encoder shows the bank
// only after the unlock sequence. Everything here is plain C++ on the session; the window draws
// the picture a refresh leaves behind.

// The debug bank and the two fault banks.
namespace DebugBanks {
constexpr uint8_t Sensors = 223;
constexpr uint8_t FaultFirst = 224;
constexpr uint8_t FaultSecond = 225;
constexpr uint8_t OpenDebugData = 0x47; // the command that opens them, after the key(s)
} // namespace DebugBanks

constexpr std::size_t DebugSensorSlots = 56;

struct DebugPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const DebugPoint&, const DebugPoint&) = default;
};

// What the page shows, by control and series name. A refresh replaces what it computes and leaves
// the rest as an earlier refresh set it; a text that no refresh has set yet is empty (nullopt), and
// the control keeps its own.
struct VorkanDebugPicture {
    std::vector<DebugPoint> seriesMIS;
    std::vector<DebugPoint> SeriesMISovojnicaMax; // stair lines: each step centred on its sensor
    std::vector<DebugPoint> SeriesMISovojnicaMin;
    std::vector<DebugPoint> seriesDekodiranje; // the sensors the code was decoded from
    std::vector<DebugPoint> SeriesKomparacija; // joined in this order: band, level, band
    std::vector<DebugPoint> SeriesNaklon1;     // regression line of the maximum envelope
    std::vector<DebugPoint> SeriesNaklon2;     // and of the minimum envelope
    std::optional<std::string> lblKodaNaGrafu;
    std::optional<std::string> lblVorkandbg_dekod;
    std::optional<std::string> lblVorkandbg_cycle;
    std::optional<std::string> lblVorkandbg_resetCnt;
    std::optional<std::string> lblVorkandbg_vref;
    std::optional<std::string> lblVorkandbg_NaklonSenzorja;
    std::optional<Rgb> tiltColour;
    // Heights in pixels of the spectrum bars shLevo, shCenter, shDesno (code length - 1, code
    // length, code length + 1); nullopt until the first refresh.
    std::optional<std::array<int, 3>> spectrum;
    uint64_t revision = 0; // the refresh drawn last
};

// The debug view's values; the recording of diagnostic data writes several of them.
struct VorkanDebugData {
    uint8_t MisSensors = 0; // valid samples of the last read: 56 (Vorkan-4) or 53
    std::array<int8_t, DebugSensorSlots> Vorkandbg_MIS{};
    std::array<int8_t, DebugSensorSlots> MISovojnicaMin{};
    std::array<int8_t, DebugSensorSlots> MISovojnicaMax{};
    std::array<float, DebugSensorSlots> TukeyWindowData{};
    std::string Vorkandbg_k1;
    std::string Vorkandbg_k2;
    uint8_t Vorkandbg_IzbranDekod = 0; // number of the first sensor used for decoding
    int8_t Vorkandbg_komparacijski_nivo = 0;
    uint8_t Vorkandbg_komp_warning = 0;
    int16_t Vorkandbg_Speed = 0;
    uint16_t Vorkandbg_CycleTime = 0; // encoder clock ticks
    uint16_t Vorkandbg_ResetCnt = 0;
    uint16_t Vorkandbg_Vref = 0;
    uint16_t Vorkandbg_Vref2 = 0; // 0: one reference voltage, else Vref is its minimum
    uint64_t refreshes = 0;       // refreshes decoded so far
    VorkanDebugPicture picture;

    VorkanDebugData();
};

// The last ten cycle times, newest at entry 1 (entry 0 unused); 65535 after the interface search.
using CycleSamples = std::array<uint16_t, 11>;

// "Clear": minimum envelopes 127, maximum envelopes -128, all 56 entries.
void ResetEnvelopes(VorkanDebugData& d);

// The code length spin edit: CodeLength := codeLength and the spectrum's window weights for
// N = CodeLength x CodeStep samples. Weights exist for the 56 sample slots only; a longer N has no
// samples past the 56th to weigh.
void SetCodeLength(Session& s, VorkanDebugData& d, int32_t codeLength);

// The unlock sequence: key 0xA7 (and the second key 0x5E, which the Vorkan-4 does without) to
// register 0x48, command 0x47 to 0x49, then bank 223 selected. Stops at the first failed write with
// LastError set.
bool DebugUnlock(Session& s);

// One refresh of the view: the bank read into the fields, the envelopes and the cycle-time history.
// bankSelectedByPage: the page is on display with the persistent status not shown, so the page
// switch has selected bank 223 already; otherwise it is selected first. The picture is drawn
// separately (DrawDebugPicture), as often as it is shown: a refresh at the fastest poll rate costs
// no more than it must.
enum class DebugReadOutcome {
    Refreshed,
    NotSelectable, // the bank select did not read back 223 (the encoder is locked): nothing changed
    Failed,        // a register access failed: LastError says why, nothing changed
};
DebugReadOutcome DebugRead(Session& s, VorkanDebugData& d, bool bankSelectedByPage,
                           CycleSamples& cycleSamples);

// The decoding of one bank 223 as read: the fields, the envelopes and the cycle-time history.
void DecodeDebugBank(const Session& s, const TBiSS_bank& bank, VorkanDebugData& d,
                     CycleSamples& cycleSamples);

// The picture of the last refresh: series, labels, spectrum and tilt. What the last refresh does not
// provide (decoding data of an older generation, a cycle time of 0) keeps its earlier drawing.
void DrawDebugPicture(const Session& s, VorkanDebugData& d, const CycleSamples& cycleSamples,
                      float encClockMhz);

// Pieces of the decoding, for their own tests.
// The low codeLength bits as "0"/"1", each followed by the spacer that puts it over its sensors.
std::string CodeWordsLabel(const std::string& k1, const std::string& k2, int32_t codeStep, bool deze);
std::string CycleTimeLabel(uint16_t minimumTicks, float encClockMhz);
// Bar heights for the frequencies codeLength - 1, codeLength and codeLength + 1 over
// N = codeLength x codeStep samples (at most the 56 there are).
std::array<int, 3> CodeSpectrum(const VorkanDebugData& d, int32_t codeLength, int32_t codeStep);
// Light green below 10, yellow below 20, light red from 20 (by magnitude).
Rgb TiltColour(double tilt);

// "Hard Fault": banks 224 and 225 as "Page 224" and "Page 225", each followed by 16 lines of four
// bytes in hexadecimal.
struct HardFaultDump {
    enum class Outcome {
        Dumped,        // text holds both banks
        NotSelectable, // a bank did not read back: nothing to show
        Failed,        // a register access failed: LastError says why
    };
    Outcome outcome = Outcome::Failed;
    std::string text;
};
HardFaultDump ReadHardFault(Session& s);
