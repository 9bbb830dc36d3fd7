/*
 * Strips register text down to hyphens, ASCII digits and ASCII letters, taking either characters
 * or raw register bytes read as 8-bit characters.
 */
#include "util/RegisterText.h"

namespace {

bool kept(unsigned char c) {
    return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string filterRegisterText(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    for (const char c : raw)
        if (kept(static_cast<unsigned char>(c))) text += c;
    return text;
}

std::string registerText(std::span<const uint8_t> bytes) {
    return filterRegisterText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
