/*
 * Turns a fault text such as "late=1500@R*2" into a Fault and keeps the faults in force.
 * parseFault reads the text from the right: first the count after the last '*', then the command
 * prefix after the last '@'. It then splits name and value at the first '=', finds the name in the
 * kinds table, and checks the value or fills in a default for that kind. FaultSet hands out faults
 * by kind and command. A counted fault that reaches 0 stays stored, but it no longer applies, no
 * longer counts as active and no longer appears in faultTexts.
 */
#include "sim/Faults.h"

#include <algorithm>
#include <charconv>

namespace k415sim {

namespace {

// Accepts only a whole unsigned decimal number: "", "12x", a sign, or a value past the uint32_t
// range all give false.
bool parseNumber(std::string_view text, uint32_t& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// "\r", "\n", "\t", "\\" and "\xNN" in an extra= text.
bool unescape(std::string_view in, std::string& out) {
    // Appends to out rather than replacing it; a lone trailing backslash or an unknown escape such
    // as "\q" makes the whole text fail.
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i >= in.size()) return false;
        switch (in[i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x': {
            // Both hex digits must exist: for "\x4" at the end, i + 2 reaches the size and the
            // escape fails. After a good escape, i += 2 plus the loop's ++i steps past both
            // digits.
            if (i + 2 >= in.size()) return false;
            unsigned v = 0;
            auto [end, ec] = std::from_chars(in.data() + i + 1, in.data() + i + 3, v, 16);
            if (ec != std::errc() || end != in.data() + i + 3) return false;
            out += static_cast<char>(v);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

struct KindName {
    std::string_view name;
    Fault::Kind kind;
    bool needsValue;
};

// Only badsum must have a value; the other kinds either take none or fall back to a default in
// parseFault.
constexpr KindName kinds[] = {
    {"noreply", Fault::Kind::NoReply, false},     {"late", Fault::Kind::Late, false},
    {"split", Fault::Kind::Split, false},         {"extra", Fault::Kind::Extra, false},
    {"garbage", Fault::Kind::Garbage, false},     {"crc", Fault::Kind::Crc, false},
    {"error", Fault::Kind::ErrorBit, false},      {"warning", Fault::Kind::WarningBit, false},
    {"timeout", Fault::Kind::BissTimeout, false}, {"oldversion", Fault::Kind::OldVersion, false},
    {"badsum", Fault::Kind::BadChecksum, true},   {"vanish", Fault::Kind::Vanish, false},
    {"mtjump", Fault::Kind::MultiturnJump, false}, {"nosupply", Fault::Kind::SupplyLost, false},
    {"pulled", Fault::Kind::Pulled, false},
};

} // namespace

// A used-up fault (remaining 0) never applies, while -1 means unlimited. An empty scope matches
// every command, and a command shorter than the scope never matches, because substr then returns
// the whole command.
bool Fault::appliesTo(std::string_view command) const {
    return remaining != 0 && command.substr(0, scope.size()) == scope;
}

std::optional<Fault> parseFault(const std::string& faultText, std::string& error) {
    std::string_view rest = faultText;
    Fault f{};
    f.faultText = faultText;

    // The count and the scope come last: "late=1500@R*2". A text value may hold '@' or '*' only
    // when written as \x40 or \x2A.
    if (auto star = rest.rfind('*'); star != std::string_view::npos) {
        uint32_t count = 0;
        if (!parseNumber(rest.substr(star + 1), count) || count == 0) {
            error =
                "bad count in fault \"" + faultText + "\" (after * comes a number of commands, 1 or more)";
            return std::nullopt;
        }
        f.remaining = static_cast<int>(count);
        rest = rest.substr(0, star);
    }
    // The count is cut off first, so the prefix must come before it: "late@R*2" gives scope "R"
    // and count 2, but "late*2@R" fails because "2@R" is not a number.
    if (auto at = rest.rfind('@'); at != std::string_view::npos) {
        f.scope = std::string(rest.substr(at + 1));
        if (f.scope.empty()) {
            error = "empty command prefix in fault \"" + faultText + "\"";
            return std::nullopt;
        }
        rest = rest.substr(0, at);
    }
    std::string_view name = rest, value;
    bool hasValue = false;
    // The first '=' splits, so a text value may itself hold '='.
    if (auto eq = rest.find('='); eq != std::string_view::npos) {
        name = rest.substr(0, eq);
        value = rest.substr(eq + 1);
        hasValue = true;
    }
    const auto* k =
        std::find_if(std::begin(kinds), std::end(kinds), [&](const KindName& n) { return n.name == name; });
    if (k == std::end(kinds)) {
        error = "unknown fault \"" + std::string(name) +
                "\" (known: noreply, late=MS, split=N:MS, extra=TEXT, garbage, crc, error, warning, timeout, "
                "oldversion, badsum=BANK, vanish, mtjump=TURNS, nosupply, pulled)";
        return std::nullopt;
    }
    f.kind = k->kind;
    if (k->needsValue && !hasValue) {
        error = "fault \"" + std::string(name) + "\" needs a value";
        return std::nullopt;
    }
    auto bad = [&](const char* what) {
        error = "bad value in fault \"" + faultText + "\": " + what;
        return std::nullopt;
    };
    switch (f.kind) {
    case Fault::Kind::Late:
        // Without a value the delay is 1200 ms.
        f.value = 1200;
        if (hasValue && (!parseNumber(value, f.value) || f.value > 600000))
            return bad("milliseconds, 0 to 600000");
        break;
    case Fault::Kind::Split: {
        // The defaults are 3 pieces and 20 ms; "split=5" keeps the 20 ms pause, since substr up to
        // npos takes the whole value as the piece count.
        f.value = 3;
        f.value2 = 20;
        if (hasValue) {
            auto colon = value.find(':');
            std::string_view n = value.substr(0, colon);
            if (!parseNumber(n, f.value) || f.value < 2 || f.value > 64) return bad("pieces, 2 to 64");
            if (colon != std::string_view::npos &&
                (!parseNumber(value.substr(colon + 1), f.value2) || f.value2 > 600000))
                return bad("pause in milliseconds, 0 to 600000");
        }
        break;
    }
    case Fault::Kind::Extra:
        // Without a value the extra text is "#0:00\r"; "extra=" unescapes to nothing and is
        // refused.
        if (!hasValue)
            f.text = "#0:00\r";
        else if (!unescape(value, f.text) || f.text.empty())
            return bad("a text (\\r, \\n, \\xNN allowed)");
        break;
    case Fault::Kind::BadChecksum:
        // The 255 limit lets corruptedBanks narrow the value to uint8_t without loss.
        if (!parseNumber(value, f.value) || f.value > 255) return bad("a bank number, 0 to 255");
        break;
    case Fault::Kind::MultiturnJump:
        f.value = 1;
        if (hasValue && (!parseNumber(value, f.value) || f.value == 0 || f.value > 32767))
            return bad("turns, 1 to 32767");
        break;
    default:
        // Kinds with no case of their own refuse any value, even an empty one as in "noreply=".
        if (hasValue) return bad("this fault takes no value");
        break;
    }
    return f;
}

// Returns the first matching fault in the order added and uses up one of its count unless it is
// unlimited. The pointer refers into the vector, so a later add() or clear() may invalidate it.
const Fault* FaultSet::take(Fault::Kind kind, std::string_view command) {
    for (Fault& f : faults_) {
        if (f.kind != kind || !f.appliesTo(command)) continue;
        if (f.remaining > 0) --f.remaining;
        return &f;
    }
    return nullptr;
}

// Looks only at the kind and the count, not at the command prefix.
bool FaultSet::active(Fault::Kind kind) const {
    return std::any_of(faults_.begin(), faults_.end(),
                       [&](const Fault& f) { return f.kind == kind && f.remaining != 0; });
}

// Lists every badsum bank regardless of scope or remaining count, duplicates included.
std::vector<uint8_t> FaultSet::corruptedBanks() const {
    std::vector<uint8_t> banks;
    for (const Fault& f : faults_)
        if (f.kind == Fault::Kind::BadChecksum) banks.push_back(static_cast<uint8_t>(f.value));
    return banks;
}

// Gives the texts as given, leaving out the ones whose count has run out.
std::vector<std::string> FaultSet::faultTexts() const {
    std::vector<std::string> out;
    for (const Fault& f : faults_)
        if (f.remaining != 0) out.push_back(f.faultText);
    return out;
}

} // namespace k415sim
