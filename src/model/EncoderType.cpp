/*
 * Gives each numeric encoder type its display name and groups the types into families. Both
 * functions follow the EncoderTypes numbering, so the name table and the switch must change
 * together when a type is added.
 */
#include "model/EncoderType.h"

#include <array>

std::string_view encoderTypeText(unsigned type) {
    // Entry i names EncoderTypes value i, from 0 to 13; a new type needs its name at the matching
    // index and a larger array size.
    static constexpr std::array<std::string_view, 14> texts = {"UNKNOWN",
                                                               "Vorkan-2 OLD",
                                                               "Vorkan-2",
                                                               "Vorkan-4",
                                                               "Cirvex",
                                                               "Cirvex BBM 4",
                                                               "Strendo Rotary",
                                                               "Strendo Linear",
                                                               "Telvo",
                                                               "Quendo",
                                                               "Generic Dravik FW4",
                                                               "Generic Dravik FW1",
                                                               "Vorkan High Accuracy",
                                                               "Vorkan - FS"};
    // Any value from 14 up, including values beyond a byte since the parameter is unsigned, gets
    // the first entry.
    return type < texts.size() ? texts[type] : texts[0];
}

EncoderFamily encoderFamily(EncoderType type) {
    using namespace EncoderTypes;
    switch (type) {
    case Vorkan2Old:
    case Vorkan2:
    case Vorkan4:
    case VorkanHighAccuracy:
    case VorkanFs:
        return EncoderFamily::Vorkan;
    case Cirvex:
    case CirvexBbm4:
        return EncoderFamily::Cirvex;
    case StrendoRotary:
    case StrendoLinear:
        return EncoderFamily::Strendo;
    case Telvo:
        return EncoderFamily::Telvo;
    case Quendo:
        return EncoderFamily::Quendo;
    // Unknown, GenericFw4, GenericFw1 and values outside the catalogue have no family.
    default:
        return EncoderFamily::None;
    }
}
