/*
 * Runs the debug bank reader against the simulated device to cover the steps a real connection
 * goes through. The DebugOnSimulator fixture identifies the encoder, reads its data sheet, sets
 * the ring magnet size from the part number, runs the code formulas and sets the code length. Each
 * read advances the fake clock by 50 ms and calls DebugRead. The picture is drawn only when the
 * read refreshed, so picture.revision counts successful refreshes. The tests cover a locked bank,
 * the unlock sequences of both generations, samples and envelopes on a turning shaft, an older
 * communication version, a detached encoder and the hard-fault dump.
 */
#include "diag/VorkanDebug.h"

#include "biss/ElectronicDataSheet.h"
#include "biss/Identification.h"
#include "biss/RegisterAccess.h"
#include "model/FamilyFormulas.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "tests/support/FakeClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A catalogue Vorkan on the in-process simulator, identified, with its code formulas run.
struct DebugOnSimulator {
    // Members initialise in declaration order, clock and device before s, so the port and session
    // can both use the clock here.
    explicit DebugOnSimulator(const std::string& name) : device(name) {
        s.link.ComPort = std::make_unique<SimulatedPort>(device, clock);
        s.link.ReadTimeoutMs = 600;
        // ready is false if either step fails; the steps after it still run, so every test asserts
        // ready before relying on the session.
        ready = IdentifyEncoder(s) && ReadEds(s);
        s.Signature.RingMagnetSize = PartNumberDigits(s.Signature.PartNumber, 3, 3, 999);
        VorkanCodeFormulas(s);
        // Fills the window weights in d for the code length the formulas left in the session.
        SetCodeLength(s, d, s.CodeLength);
        // 0xFFFF slots never win the minimum over recent cycle times, so only real reads decide
        // the cycle-time label.
        cycles.fill(0xFFFF);
    }
    DebugReadOutcome read(bool bankSelectedByPage = false) {
        // Moves the simulated shaft between reads, so consecutive reads see different samples.
        clock.advance(50);
        const DebugReadOutcome outcome = DebugRead(s, d, bankSelectedByPage, cycles);
        // Drawing only on Refreshed keeps revision at 0 after locked or failed reads.
        if (outcome == DebugReadOutcome::Refreshed) DrawDebugPicture(s, d, cycles, 72.0f);
        return outcome;
    }

    FakeClock clock;
    k415sim::Device device;
    Session s{clock};
    VorkanDebugData d;
    CycleSamples cycles{};
    bool ready = false;
};

// A locked bank is not an error: no sensors are decoded and LastError stays empty.
TEST(DebugOnSimulator, LockedBankShowsNothing) {
    for (const char* name : {"vorkan-2", "vorkan-4"}) {
        DebugOnSimulator f(name);
        ASSERT_TRUE(f.ready) << name << ": " << f.s.LastError;
        EXPECT_EQ(f.read(), DebugReadOutcome::NotSelectable) << name;
        EXPECT_EQ(f.d.picture.revision, 0u) << name;
        EXPECT_EQ(f.d.MisSensors, 0) << name;
        EXPECT_EQ(f.s.LastError, "") << name;
    }
}

TEST(DebugOnSimulator, OpensOnlyWithTheRightKeys) {
    // A Vorkan-2 wants the second key before the command; the command key alone leaves it locked.
    DebugOnSimulator two("vorkan-2");
    ASSERT_TRUE(two.ready);
    ASSERT_TRUE(WriteRegister(two.s, Registers::Key, 0xA7));
    // Writing the key and command registers directly is not enough to unlock the first device,
    // while DebugUnlock is.
    ASSERT_TRUE(WriteRegister(two.s, Registers::Command, 0x47));
    EXPECT_EQ(two.read(), DebugReadOutcome::NotSelectable);
    ASSERT_TRUE(DebugUnlock(two.s)) << two.s.LastError;
    EXPECT_EQ(two.read(true), DebugReadOutcome::Refreshed) << two.s.LastError;

    // A Vorkan-4 opens with the command key alone.
    DebugOnSimulator four("vorkan-4");
    ASSERT_TRUE(four.ready);
    ASSERT_TRUE(DebugUnlock(four.s)) << four.s.LastError;
    // Repeated reads keep refreshing once the bank is open; this generation reports 56 sensors.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(four.read(true), DebugReadOutcome::Refreshed) << i << ": " << four.s.LastError;
    EXPECT_EQ(four.d.MisSensors, 56);
}

TEST(DebugOnSimulator, SamplesFollowTheTurningShaft) {
    DebugOnSimulator f("vorkan-2");
    ASSERT_TRUE(f.ready);
    // At 3 rpm the shaft turns slowly enough that one read sees a steady signal.
    f.device.setRpm(3);
    ASSERT_TRUE(DebugUnlock(f.s));
    ASSERT_EQ(f.read(), DebugReadOutcome::Refreshed) << f.s.LastError;
    const auto first = f.d.Vorkandbg_MIS;
    const std::string firstCode = f.d.Vorkandbg_k1;
    EXPECT_EQ(f.d.MisSensors, 53);
    EXPECT_EQ(firstCode.size(), static_cast<std::size_t>(f.s.CodeLength));
    // The array sees a strong signal: samples well away from 0 on both sides.
    EXPECT_GT(*std::max_element(first.begin(), first.begin() + 53), 30);
    EXPECT_LT(*std::min_element(first.begin(), first.begin() + 53), -30);

    // 2000 ms at 3 rpm is 0.05 turns per second times 2 seconds, or a tenth of a turn, enough to
    // change every sample pattern.
    f.clock.advance(2000);
    ASSERT_EQ(f.read(), DebugReadOutcome::Refreshed) << f.s.LastError;
    EXPECT_NE(f.d.Vorkandbg_MIS, first);
    // The envelopes hold the extremes of both reads.
    for (std::size_t i = 0; i < 53; ++i) {
        EXPECT_GE(f.d.MISovojnicaMax[i], std::max(first[i], f.d.Vorkandbg_MIS[i])) << i;
        EXPECT_LE(f.d.MISovojnicaMin[i], std::min(first[i], f.d.Vorkandbg_MIS[i])) << i;
    }

    // This Vorkan-2 reports its decoding start, the reference voltage's range and a cycle time.
    const VorkanDebugPicture& p = f.d.picture;
    EXPECT_THAT(p.lblVorkandbg_dekod.value_or(""), StartsWith("Decoding: "));
    EXPECT_THAT(p.lblVorkandbg_vref.value_or(""), StartsWith("Vref MIN: "));
    EXPECT_EQ(p.lblVorkandbg_resetCnt, "Sensor reset counter: 255");
    EXPECT_THAT(p.lblVorkandbg_cycle.value_or(""), StartsWith("Encoder cycle time:\r\n"));
    EXPECT_EQ(p.seriesDekodiranje.size(), static_cast<std::size_t>(f.s.CodeLength));
    // Two refreshes, two redraws.
    EXPECT_EQ(p.revision, 2u);
}

TEST(DebugOnSimulator, OlderCommunicationVersionShowsTheSpeed) {
    DebugOnSimulator f("vorkan-2-svn1400");
    ASSERT_TRUE(f.ready);
    // This simulated device reports communication version 7, which selects the older layout with a
    // speed in place of a decoding start.
    ASSERT_EQ(f.s.Signature.FWverComm, 7u);
    f.device.setRpm(-30);
    ASSERT_TRUE(DebugUnlock(f.s));
    ASSERT_EQ(f.read(), DebugReadOutcome::Refreshed) << f.s.LastError;
    EXPECT_THAT(f.d.picture.lblVorkandbg_dekod.value_or(""), StartsWith("Speed: "));
    // With no decoding start there are no decoding marks, and the reference voltage is read as 0.
    EXPECT_TRUE(f.d.picture.seriesDekodiranje.empty());
    EXPECT_EQ(f.d.picture.lblVorkandbg_vref, "Vref: 0");
}

TEST(DebugOnSimulator, FailedAccessSaysWhy) {
    DebugOnSimulator f("vorkan-4");
    ASSERT_TRUE(f.ready);
    ASSERT_TRUE(DebugUnlock(f.s));
    // Detaching after the unlock makes the next read fail on the link itself, not on a locked
    // bank.
    f.device.detachEncoder();
    EXPECT_EQ(f.read(true), DebugReadOutcome::Failed);
    EXPECT_FALSE(f.s.LastError.empty());
    EXPECT_EQ(f.d.picture.revision, 0u);
    // Once the encoder is gone, unlocking and the hard-fault dump fail too.
    EXPECT_FALSE(DebugUnlock(f.s));
    EXPECT_EQ(ReadHardFault(f.s).outcome, HardFaultDump::Outcome::Failed);
}

TEST(DebugOnSimulator, HardFaultDumpsBothBanks) {
    DebugOnSimulator f("vorkan-2");
    ASSERT_TRUE(f.ready);
    // The hard-fault dump needs the same unlock as the debug bank.
    EXPECT_EQ(ReadHardFault(f.s).outcome, HardFaultDump::Outcome::NotSelectable); // still locked

    ASSERT_TRUE(DebugUnlock(f.s));
    const HardFaultDump dump = ReadHardFault(f.s);
    ASSERT_EQ(dump.outcome, HardFaultDump::Outcome::Dumped) << f.s.LastError;
    // Two pages, 224 and 225, each a header line followed by 16 words of eight uppercase hex
    // digits, all lines ending in CRLF.
    const std::string shape = "Page 224\r\n([0-9A-F]{8}\r\n){16}Page 225\r\n([0-9A-F]{8}\r\n){16}";
    EXPECT_TRUE(std::regex_match(dump.text, std::regex(shape))) << dump.text;
    // The first word of each record is the stacked pointer the simulator leaves there.
    EXPECT_THAT(dump.text, StartsWith("Page 224\r\n20001F40\r\n"));
    EXPECT_THAT(dump.text, HasSubstr("Page 225\r\n20001F40\r\n"));
}

} // namespace
