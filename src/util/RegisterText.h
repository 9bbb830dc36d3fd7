#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Texts stored in encoder registers (serial and part numbers) keep only "-", the digits and the
// letters A to Z and a to z: padding blanks, dots and NUL bytes anywhere in the field vanish.
std::string filterRegisterText(std::string_view raw);

// The register bytes read as 8-bit characters, filtered as above.
std::string registerText(std::span<const uint8_t> bytes);
