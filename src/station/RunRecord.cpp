/*
 * Turns the values of a run record into the text forms the station writes and reads back: verdict
 * names, measured numbers and their limits, random run IDs and UTC timestamps. WorseVerdict leans
 * on the declared order of Verdict, so reordering its enumerators changes which verdict wins.
 * ParseUtcTime reads from the front of a string_view through takeNumber and takeChar, each of
 * which advances the view only when it succeeds, so a parse is one chain of short-circuiting
 * calls. It accepts what UtcTimeText writes and two shorter forms.
 */
#include "station/RunRecord.h"

#include "util/NumberFormat.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>

std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass: return "pass";
    case Verdict::Fail: return "fail";
    case Verdict::Error: return "error";
    }
    // Reached only for a value outside the three enumerators; it is reported as "error".
    return "error";
}

// Matches by way of VerdictName, so each name is spelled in one place. The match is exact: "Pass"
// gives nullopt.
std::optional<Verdict> VerdictFromName(std::string_view name) {
    for (Verdict v : {Verdict::Pass, Verdict::Fail, Verdict::Error})
        if (VerdictName(v) == name) return v;
    return std::nullopt;
}

// Pass < Fail < Error by declaration order, so WorseVerdict(Fail, Error) is Error; equal verdicts
// return b, which is the same value.
Verdict WorseVerdict(Verdict a, Verdict b) {
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

std::string MeasurementNumberText(double value) {
    return generalText(value, 6);
}

std::string MeasurementLimitText(const Measurement& value) {
    const std::string unit = value.unit.empty() ? "" : " " + value.unit;
    // Low 3.5, high 6.5, unit "V" gives "3.5 .. 6.5 V"; the space before the unit is added only
    // when there is a unit.
    if (value.low && value.high)
        return MeasurementNumberText(*value.low) + " .. " + MeasurementNumberText(*value.high) + unit;
    if (value.low) return ">= " + MeasurementNumberText(*value.low) + unit;
    if (value.high) return "<= " + MeasurementNumberText(*value.high) + unit;
    return {};
}

std::string NewRunId() {
    std::random_device device;
    std::array<uint8_t, 16> bytes{};
    // Each 32-bit draw fills four bytes, low byte first; four draws fill all 16.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char Hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits and 4 dashes,
    // the 36 characters reserved.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += Hex[bytes[i] >> 4];
        id += Hex[bytes[i] & 0x0F];
    }
    return id;
}

std::string UtcTimeText(WallClock::time_point time) {
    // Floor rather than truncation keeps times before 1970 on the right day, so the time of day
    // below is never negative; anything below a millisecond is dropped.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(ms)));
    const std::chrono::year_month_day date{days};
    // The remainder after the floored day start lies in [0, 24 h), so hours stay within 00..23.
    const std::chrono::hh_mm_ss clock{std::chrono::milliseconds(ms) - days.time_since_epoch()};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

namespace {

bool takeNumber(std::string_view& text, std::size_t digits, int& out) {
    if (text.size() < digits) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + digits, out);
    if (error != std::errc{} || end != text.data() + digits) return false;
    text.remove_prefix(digits);
    return true;
}

bool takeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

std::optional<WallClock::time_point> ParseUtcTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    if (!takeNumber(text, 4, year) || !takeChar(text, '-') || !takeNumber(text, 2, month) || !takeChar(text, '-') ||
        !takeNumber(text, 2, day))
        return std::nullopt;
    if (!text.empty()) {
        if (!takeChar(text, 'T') || !takeNumber(text, 2, hour) || !takeChar(text, ':') ||
            !takeNumber(text, 2, minute) || !takeChar(text, ':') || !takeNumber(text, 2, second))
            return std::nullopt;
        // Milliseconds are optional, but a '.' must be followed by exactly three digits:
        // "12:34:56.7Z" is refused.
        if (takeChar(text, '.') && !takeNumber(text, 3, millis)) return std::nullopt;
        // The 'Z' is required, and nothing may follow it.
        if (!takeChar(text, 'Z') || !text.empty()) return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // The clock counts nanoseconds in 64 bits: it reaches from 1677 to 2262.
    if (!date.ok() || year < 1700 || year > 2200 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return WallClock::time_point(std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hour) +
                                 std::chrono::minutes(minute) + std::chrono::seconds(second) +
                                 std::chrono::milliseconds(millis));
}
