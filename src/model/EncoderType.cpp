#include "model/EncoderType.h"

#include <array>

std::string_view encoderTypeText(unsigned type) {
    static constexpr std::array<std::string_view, 14> texts = {
        "UNKNOWN",     "Vorkan-2 OLD",   "Vorkan-2",       "Vorkan-4",           "Cirvex",
        "Cirvex BBM 4", "Strendo Rotary", "Strendo Linear", "Telvo",              "Quendo",
        "Generic Dravik FW4", "Generic Dravik FW1", "Vorkan High Accuracy", "Vorkan - FS"};
    return type < texts.size() ? texts[type] : texts[0];
}
