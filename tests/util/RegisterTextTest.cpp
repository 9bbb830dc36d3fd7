/*
 * Checks that register text keeps only dashes, ASCII digits and letters, dropping blanks, dots,
 * NULs, control and high bytes.
 */
#include "util/RegisterText.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(RegisterText, KeepsOnlyDashDigitsAndLetters) {
    const struct {
        std::string_view raw;
        const char* kept;
    } cases[] = {
        {"  QH472-06.3 ", "QH472-063"},
        {std::string_view("KT\0V7\0\0", 7), "KTV7"},
        {"\xB5\xE8x_y/z\t\r\n", "xyz"},
        {"", ""},
        {"...", ""},
        {"Ab-9", "Ab-9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterRegisterText(c.raw), c.kept);
}

TEST(RegisterText, BuiltFromRegisterBytes) {
    // Eight raw bytes, with a blank, a NUL and 0xFF among them, are filtered by the same rule.
    const std::array<uint8_t, 8> bytes = {'1', '2', ' ', 0x00, 'A', 0xFF, '-', 'z'};
    EXPECT_EQ(registerText(bytes), "12A-z");
}

} // namespace
