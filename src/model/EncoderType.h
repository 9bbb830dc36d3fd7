#pragma once

#include <cstdint>
#include <string_view>

// The catalogue of encoder types. The value is stored as an unsigned byte; values outside the
// catalogue are shown as "UNKNOWN".
using EncoderType = uint8_t;

namespace EncoderTypes {
constexpr EncoderType Unknown = 0;
constexpr EncoderType Vorkan2Old = 1;
constexpr EncoderType Vorkan2 = 2;
constexpr EncoderType Vorkan4 = 3;
constexpr EncoderType Cirvex = 4;
constexpr EncoderType CirvexBbm4 = 5;
constexpr EncoderType StrendoRotary = 6;
constexpr EncoderType StrendoLinear = 7;
constexpr EncoderType Telvo = 8;
constexpr EncoderType Quendo = 9;
constexpr EncoderType GenericFw4 = 10;
constexpr EncoderType GenericFw1 = 11;
constexpr EncoderType VorkanHighAccuracy = 12;
constexpr EncoderType VorkanFs = 13;
} // namespace EncoderTypes

enum class EncoderFamily { None, Vorkan, Cirvex, Strendo, Telvo, Quendo };

// The display text of the identification page; any value outside the catalogue is "UNKNOWN".
std::string_view encoderTypeText(unsigned type);
EncoderFamily encoderFamily(EncoderType type);
