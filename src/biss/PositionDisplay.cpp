/*
 * Turns one decoded position frame into what the banner and page show: flag text, a colour by
 * severity, and a signed count scaled into user units by TakePositionCount.
 */
#include "biss/PositionDisplay.h"

#include "util/NumberFormat.h"

std::string FrameStatusText(const TEncoderPosition& p) {
    std::string text;
    if (p.ErrBit) text += "Error bit ";
    if (p.WarnBit) text += "Warning bit ";
    if (p.ErrCRC) text += "CRC error ";
    return text;
}

std::optional<Rgb> BannerColour(const TEncoderPosition& p) {
    // The CRC error is tested first, so it wins over the status bits when several are set.
    if (p.ErrCRC) return Colours::Red;
    if (p.ErrBit) return Colours::LightRed;
    if (p.WarnBit) return Colours::Yellow;
    return std::nullopt;
}

int64_t PositionCount(EncoderType type, const TEncoderPosition& p) {
    const auto range = static_cast<int64_t>(p.STmaxCount);
    const auto singleturn = static_cast<int64_t>(p.ST_value);
    if (type == EncoderTypes::StrendoLinear)
        return static_cast<double>(singleturn) > 0.8 * static_cast<double>(range) ? singleturn - range
                                                                                  : singleturn;
    // Taken in 64 bits: multiturn 2, range 4096, singleturn 10 gives 8202; a negative multiturn
    // gives a negative count.
    return int64_t{p.MT_value} * range + singleturn;
}

void TakePositionCount(EncoderType type, TEncoderPosition& p) {
    p.Position_cnt = PositionCount(type, p);
    p.Position_unit = static_cast<double>(p.Position_cnt) * p.Resolution_unit;
}

std::string PositionBannerText(double positionUnit, std::string_view unit) {
    std::string text;
    AppendPositionBannerText(text, positionUnit, unit);
    return text;
}

void AppendPositionBannerText(std::string& out, double positionUnit, std::string_view unit) {
    appendFfNumber(out, positionUnit, 15, 4);
    out += ' ';
    out += unit;
}
