// The steps on the encoder's memory and supply: a text into user memory, and power cycling.
#include "station/StepKinds.h"

#include "diag/PowerCycling.h"
#include "maintenance/UserMemory.h"

namespace {

// Bytes per user memory bank; addresses in a step count continuously across the banks.
constexpr int UserBankSize = 64;

class StepUserMemoryView final : public UserMemoryView {
public:
    explicit StepUserMemoryView(RunObserver& observer) : observer_(observer) {}
    void appendLog(const std::string& line) override { observer_.log(line); }

private:
    RunObserver& observer_;
};

} // namespace

StepResult RunUserMemoryWriteStep(StepContext& c, const PlanStep& step) {
    Session& s = c.session();
    if (!UserMemorySupported(s)) return ErrorResult(NoUserMemoryText);
    const int64_t address = IntegerParameter(step, "address").value_or(-1);
    const std::string text = TextParameter(step, "text").value_or("");
    // Banks first through last are inclusive: banks 2 to 5 give 4 × 64 = 256 bytes.
    const int64_t size = (int64_t{s.UserBankLast} - s.UserBankFirst + 1) * UserBankSize;
    // A missing address reads as -1 and fails here; comparing the text's length with size -
    // address keeps the fit check free of the address + length sum, so with 256 bytes a 6-byte
    // text fits at 250 and a 7-byte one does not.
    if (address < 0 || address > size || static_cast<int64_t>(text.size()) > size - address)
        return ErrorResult("The text at address " + std::to_string(address) + " does not fit the user memory (" +
                           std::to_string(size) + " bytes)");
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) > 0x7F) return ErrorResult("The text is not ASCII");

    StepUserMemoryView view(c.observer);
    UserMemoryTools tools{s, c.pump, c.dialogs, view};
    // Maps the k-th byte to its bank and offset: address 70 with k = 0 lands in bank first + 1 at
    // offset 6.
    const auto place = [&](std::size_t k) {
        const int64_t at = address + static_cast<int64_t>(k);
        return std::pair{static_cast<int>(s.UserBankFirst + at / UserBankSize), static_cast<int>(at % UserBankSize)};
    };
    // The stop request is checked once, before anything is written.
    if (c.stopRequested()) return ErrorResult(StoppedText);
    if (!WriteUserMemoryBytes(tools, static_cast<int>(address), text))
        return ErrorResult("Writing user memory failed at address " + std::to_string(address) + " (" + s.LastError + ")");
    // Read back once everything is stored.
    std::string read;
    // Each byte is read back on its own through the same bank and offset mapping, and the result
    // is compared with the text as a whole.
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto [bank, offset] = place(k);
        const std::optional<uint8_t> byte = ReadUserMemoryByte(tools, bank, offset);
        if (!byte) return ErrorResult("Reading user memory back failed (" + s.LastError + ")");
        read += static_cast<char>(*byte);
    }
    return MeasuredResult({ComparedText("user memory at " + std::to_string(address), read, text, read == text)});
}

StepResult RunPowerCycleStep(StepContext& c, const PlanStep& step) {
    Session& s = c.session();
    const int64_t cycles = IntegerParameter(step, "cycles").value_or(1);
    // By default one cycle is run and the allowed jump is 0, so any change of the multiturn
    // counter across the cycles fails the step.
    const int64_t maxJump = IntegerParameter(step, "max-multiturn-jump").value_or(0);
    std::string failure;
    const std::optional<int32_t> before = ReadMultiturn(c, failure);
    if (!before) return ErrorResult(failure);

    PowerCyclingSettings settings;
    settings.cycles = static_cast<int>(cycles);
    settings.stationary = true;
    const std::function<void(const std::string&)> log = [&c](const std::string& line) { c.log(line); };
    const PowerCyclingResult cycled = RunPowerCycling(s, c.tools.clock, c.pump, settings, log);
    // An unfinished run is reported as stopped only when a stop was requested, else as a failure.
    if (!cycled.completed) return ErrorResult(c.stopRequested() ? StoppedText : "Power cycling did not finish");

    const std::optional<int32_t> after = ReadMultiturn(c, failure);
    if (!after) return ErrorResult("After power cycling: " + failure);
    Limit allowed;
    allowed.max = static_cast<double>(maxJump);
    return MeasuredResult({
        LimitedValue("cycles", static_cast<double>(cycles - cycled.remaining), {}, ""),
        LimitedValue("multiturn jump", static_cast<double>(MultiturnDistance(*before, *after, s.MTlen)), allowed,
                     "turns"),
    });
}
