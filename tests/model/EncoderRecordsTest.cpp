/*
 * Checks the encoder-type lookup tables and the start state of a Session. The name table and the
 * family mapping are walked by type number across all fourteen known types and a few out-of-range
 * numbers, and a freshly built Session is read field by field against its defaults.
 */
#include "model/EncoderType.h"
#include "model/Session.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

TEST(EncoderType, CatalogueTexts) {
    // Entry t is the text expected for type number t, so the order here must follow the type
    // numbering.
    const char* texts[] = {"UNKNOWN",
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
    for (unsigned t = 0; t < 14; ++t)
        EXPECT_EQ(encoderTypeText(t), texts[t]) << t;
    // Any number past the last entry, including values too large for a byte, falls back to the
    // text of type 0.
    for (unsigned t : {14u, 99u, 255u, 256u, 100000u})
        EXPECT_EQ(encoderTypeText(t), "UNKNOWN") << t;
}

TEST(EncoderType, Families) {
    using namespace EncoderTypes;
    // Unknown and both generic types belong to no family; raw numbers 14 and 255 are accepted as
    // types and also map to None.
    const struct {
        EncoderType type;
        EncoderFamily family;
    } cases[] = {
        {Unknown, EncoderFamily::None},
        {Vorkan2Old, EncoderFamily::Vorkan},
        {Vorkan2, EncoderFamily::Vorkan},
        {Vorkan4, EncoderFamily::Vorkan},
        {Cirvex, EncoderFamily::Cirvex},
        {CirvexBbm4, EncoderFamily::Cirvex},
        {StrendoRotary, EncoderFamily::Strendo},
        {StrendoLinear, EncoderFamily::Strendo},
        {Telvo, EncoderFamily::Telvo},
        {Quendo, EncoderFamily::Quendo},
        {GenericFw4, EncoderFamily::None},
        {GenericFw1, EncoderFamily::None},
        {VorkanHighAccuracy, EncoderFamily::Vorkan},
        {VorkanFs, EncoderFamily::Vorkan},
        {14, EncoderFamily::None},
        {255, EncoderFamily::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoderFamily(c.type), c.family) << int(c.type);
}

TEST(Session, StartValues) {
    FakeClock clock;
    // Nothing is set after construction, so each value checked below is the default the
    // constructor gives.
    const Session s{clock};
    EXPECT_EQ(s.encoderType, 0);
    EXPECT_EQ(s.CodeScale, 1.0f);
    EXPECT_EQ(s.CodeStep, 1);
    EXPECT_EQ(s.CodeLength, 1);
    EXPECT_EQ(s.InstallK, 0.0f);
    EXPECT_EQ(s.InstallN, 0.0f);
    // EdsBank starts at all ones, unlike the other integer fields, which start at 0 or 1.
    EXPECT_EQ(s.EdsBank, 0xFFFF);
    EXPECT_EQ(s.Position.Resolution_unit, 0.0);
    EXPECT_EQ(s.Position.ErrComm, 0);
    EXPECT_FALSE(s.Signature.Multiturn);
    EXPECT_TRUE(s.Signature.PartNumber.empty());
}

} // namespace
