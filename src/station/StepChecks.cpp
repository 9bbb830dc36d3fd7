// The checks of what the connect sequence read (identification, data sheet) and of the status page.
#include "station/StepKinds.h"

#include "biss/StatusDisplay.h"
#include "util/NumberFormat.h"

#include <algorithm>
#include <charconv>

namespace {

// A part number against a pattern with "*" (any run of characters) and "?" (any one character).
bool GlobMatches(std::string_view pattern, std::string_view text) {
    // Backtracks to the last '*': it remembers where the star stood and where the text was, and on
    // a mismatch lets the star take one more character. Pattern "08-*4" against "08-1234": the
    // star starts at '1', and '4' fails on '1', '2' and '3' until it meets the final '4', ending
    // with both consumed, so it matches. Matching is case-sensitive, and '?' needs exactly one
    // character.
    std::size_t p = 0, t = 0;
    std::size_t starAt = std::string_view::npos, textAtStar = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            textAtStar = t;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            t = ++textAtStar;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "08-*" matches "08-".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// "2.1" as major and minor; a plain "2" is 2.0.
std::optional<std::pair<uint32_t, uint32_t>> FirmwareVersion(std::string_view text) {
    // "2.1" gives (2, 1) and "2" gives (2, 0). "2.", "2.1.3", "v2" and a leading sign or space
    // give nullopt, because from_chars on unsigned digits must reach the end.
    uint32_t major = 0, minor = 0;
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, major);
    if (error != std::errc() || next == text.data()) return std::nullopt;
    if (next != end) {
        if (*next != '.') return std::nullopt;
        const char* minorStart = next + 1;
        const auto [minorEnd, minorError] = std::from_chars(minorStart, end, minor);
        if (minorError != std::errc() || minorEnd == minorStart || minorEnd != end) return std::nullopt;
    }
    return std::pair{major, minor};
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (const std::string& text : texts)
        out += (out.empty() ? "" : std::string(separator)) + text;
    return out;
}

Measurement ChecksumValue(std::string name, const std::optional<EdsChecksumLabel>& label) {
    // An unread checksum fails with the text "not read" against "correct".
    if (!label) return ComparedText(std::move(name), "not read", "correct", false);
    return ComparedText(std::move(name), label->text, "correct", label->valid);
}

} // namespace

StepResult RunIdentifyStep(StepContext& c, const PlanStep& step) {
    const Session& s = c.session();
    const TEncoderSignature& sig = s.Signature;
    std::vector<Measurement> values;
    const std::string type = TypeName(s);
    // When types are listed, the type must equal one of them exactly.
    if (const std::vector<std::string> types = TextsParameter(step, "types"); !types.empty())
        values.push_back(ComparedText("type", type, joined(types, " or "),
                                      std::find(types.begin(), types.end(), type) != types.end()));
    else
        values.push_back(ShownText("type", type));
    if (const auto pattern = TextParameter(step, "part-number"))
        values.push_back(ComparedText("part number", sig.PartNumber, *pattern, GlobMatches(*pattern, sig.PartNumber)));
    else
        values.push_back(ShownText("part number", sig.PartNumber));
    if (const auto minimum = TextParameter(step, "min-firmware")) {
        const auto wanted = FirmwareVersion(*minimum);
        // A malformed minimum errs the whole step before any firmware value is recorded.
        if (!wanted) return ErrorResult("min-firmware \"" + *minimum + "\" is no version major.minor");
        // An encoder without a firmware version (another maker's) meets no minimum.
        const bool meets = !sig.FWverStr.empty() && std::pair{sig.FWverMajor, sig.FWverMinor} >= *wanted;
        values.push_back(ComparedText("firmware", sig.FWverStr, ">= " + *minimum, meets));
    } else {
        values.push_back(ShownText("firmware", sig.FWverStr));
    }
    values.push_back(ShownText("serial number", sig.SerialNumber));
    return MeasuredResult(std::move(values));
}

StepResult RunDataSheetStep(StepContext& c, const PlanStep&) {
    const EdsDisplay& eds = c.tools.connection.dataSheet;
    // The step errs only when neither checksum was read; one unread checksum fails through
    // ChecksumValue.
    if (!eds.commonChecksum && !eds.profileChecksum) return ErrorResult("The data sheet was not read");
    return MeasuredResult({ChecksumValue("common part checksum", eds.commonChecksum),
                           ChecksumValue("profile checksum", eds.profileChecksum)});
}

std::vector<LitPanel> LitPanels(const StatusDisplay& display) {
    std::vector<LitPanel> lit;
    for (const auto& [control, colour] : display.colours.entries()) {
        const std::string_view state = panelStateName(colour);
        // Only panels whose state is "error" or "warning" are listed; every other state is left
        // out.
        if (state == "error" || state == "warning")
            lit.push_back({control, panelCaption(display, control), std::string(state)});
    }
    return lit;
}

StepResult RunStatusStep(StepContext& c, const PlanStep& step) {
    Session& s = c.session();
    StepTickSink sink(c.observer);
    if (auto problem = RunOneTick(c, StatusPageNeeds(s), sink)) return ErrorResult(std::move(*problem));
    if (sink.shown.empty()) return ErrorResult("The " + TypeName(s) + " has no status page");

    const std::vector<std::string> tolerate = TextsParameter(step, "tolerate");
    // A panel is tolerated when either its caption or its control name equals a listed entry
    // exactly.
    const auto tolerated = [&](const LitPanel& panel) {
        return std::find(tolerate.begin(), tolerate.end(), panel.caption) != tolerate.end() ||
               std::find(tolerate.begin(), tolerate.end(), panel.control) != tolerate.end();
    };
    std::vector<Measurement> values;
    values.push_back(ShownText("status word", "0x" + hexText(s.StatusWord, 4)));
    for (const auto& [section, display] : sink.shown)
        for (const LitPanel& panel : LitPanels(display)) {
            const bool allowed = tolerated(panel);
            // A tolerated lit panel passes against "tolerated"; any other lit panel fails against
            // "off". With none lit, only the status word is listed.
            values.push_back(ComparedText(panel.caption + " (" + panel.control + ")", panel.state,
                                          allowed ? "tolerated" : "off", allowed));
        }
    return MeasuredResult(std::move(values));
}
