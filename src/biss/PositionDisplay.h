#pragma once

#include "link/InterfaceSearch.h"
#include "model/EncoderRecords.h"
#include "model/EncoderType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the poll cycle makes of one position frame for the banner and the Encoder Position page.

inline constexpr const char* EncoderDisconnected = "ENCODER DISCONNECTED";

// "Error bit ", "Warning bit ", "CRC error " for the flags the frame has, in this order; empty for a
// clean frame. It is the "Error" column of the recording rows.
std::string FrameStatusText(const TEncoderPosition& p);

// The banner's colour for the frame: red for a CRC error, else light red for the error bit, else
// yellow for the warning bit; none (the button face) for a clean frame.
std::optional<Rgb> BannerColour(const TEncoderPosition& p);

// The frame as one signed count. A Strendo Linear counts both ways from its zero with the
// singleturn field alone: values above 0.8 of the range are the negative side.
int64_t PositionCount(EncoderType type, const TEncoderPosition& p);
// Position_cnt and Position_unit (user units: the count × Resolution_unit) of the frame in p.
void TakePositionCount(EncoderType type, TEncoderPosition& p);

// The banner text: "1'260.0000 deg".
std::string PositionBannerText(double positionUnit, std::string_view unit);
// The same, appended to out.
void AppendPositionBannerText(std::string& out, double positionUnit, std::string_view unit);
