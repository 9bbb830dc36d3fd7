/*
 * Checks GatherServiceReport on the Station fixture. A connected encoder gives six sections in a
 * fixed order and one noise histogram. Parts that cannot be read keep their section, with a row
 * that says why.
 */
#include "station/ServiceReportData.h"
#include "tests/station/StationFixture.h"

#include <gtest/gtest.h>

namespace {

// Passes the same tools, and the same station and operator, as Station::run.
ServiceReport Gather(Station& station) {
    StationTools tools{station.s, station.clock, station.pump, station.connection};
    return GatherServiceReport(tools, {"bench 1", "Ana"}, station.observer);
}

// Titles match by prefix, so "Position noise" finds "Position noise (500 samples)" and "Air gap"
// finds "Air gap and signal level".
const ReportSection* Section(const ServiceReport& report, const std::string& title) {
    for (const ReportSection& section : report.sections)
        if (section.title.rfind(title, 0) == 0) return &section;
    return nullptr;
}

// Returns a marker text instead of failing, so a failed comparison prints which section or row was
// missing.
std::string Row(const ReportSection* section, const std::string& name) {
    if (section == nullptr) return "(no section)";
    for (const auto& [key, value] : section->rows)
        if (key == name) return value;
    return "(no row " + name + ")";
}

std::vector<std::string> Titles(const ServiceReport& report) {
    std::vector<std::string> titles;
    for (const ReportSection& section : report.sections)
        titles.push_back(section.title);
    return titles;
}

TEST(ServiceReport, GathersEveryPartOfAConnectedEncoder) {
    Station station("vorkan-4");
    station.device.setNoise(2);
    const ServiceReport report = Gather(station);
    EXPECT_EQ(Titles(report), (std::vector<std::string>{"Identification", "Data sheet", "Status", "Configuration",
                                                         "Air gap and signal level", "Position noise (500 samples)"}));
    EXPECT_EQ(report.station, "bench 1");
    EXPECT_EQ(report.operatorName, "Ana");
    EXPECT_EQ(report.encoder.type, "Vorkan-4");
    EXPECT_EQ(report.encoder.serialNumber, station.s.Signature.SerialNumber);
    EXPECT_EQ(Row(Section(report, "Identification"), "Part number"), station.s.Signature.PartNumber);
    EXPECT_EQ(Row(Section(report, "Data sheet"), "Common part").ends_with("(correct)"), true);
    EXPECT_EQ(Row(Section(report, "Data sheet"), "EDS ver"), "1");
    // Status in words, as a screen reader says them.
    EXPECT_EQ(Row(Section(report, "Status"), "Signal Low"), "inactive");
    EXPECT_EQ(Row(Section(report, "Configuration"), "Pos Filter Value (edAC_PosFiltVal)"), "8");
    EXPECT_EQ(Row(Section(report, "Air gap"), "air gap ch1").ends_with(" µm"), true);
    // The noise of 2 set before gathering makes the spread differ from 0.
    EXPECT_NE(Row(Section(report, "Position noise"), "spread"), "0");
    ASSERT_EQ(report.charts.size(), 1u);
    double counted = 0;
    // The single chart is the noise histogram, and its counts add up to the 500 samples.
    for (const auto& [centre, count] : report.charts[0].points)
        counted += count;
    EXPECT_EQ(counted, 500.0);
}

TEST(ServiceReport, SaysWhatItCouldNotRead) {
    {
        Station station("telvo");
        const ServiceReport report = Gather(station);
        EXPECT_EQ(Row(Section(report, "Status"), "Status"), "The Telvo has no status page");
        EXPECT_EQ(Row(Section(report, "Configuration"), "Not read"), "The Telvo has no configuration page");
        EXPECT_EQ(Row(Section(report, "Air gap"), "Not measured"), "The Telvo reads no signal level or air gap");
        // The Telvo still gets its noise histogram, although its status, configuration and signal
        // are not read.
        EXPECT_EQ(report.charts.size(), 1u);
    }
    {
        Station station("cirvex-bbm4");
        // The simulator's time is brought up to the fake clock before the link fault is set, after
        // the connect has already succeeded.
        station.device.setNow(station.clock.tickMs());
        ASSERT_TRUE(station.device.setFault("noreply"));
        const ServiceReport report = Gather(station);
        // All six sections are still present when the link stops answering after the connect.
        EXPECT_EQ(Titles(report).size(), 6u);
        // Identification comes from the connect, so it survives the fault.
        EXPECT_EQ(Row(Section(report, "Identification"), "Type"), "Cirvex BBM 4");
        EXPECT_EQ(Row(Section(report, "Status"), "Not read").rfind("No connection to the encoder.", 0), 0u);
        EXPECT_EQ(Row(Section(report, "Configuration"), "Not read").rfind("The configuration could not be read", 0), 0u);
        EXPECT_EQ(Row(Section(report, "Position noise"), "Not measured").rfind("The encoder stopped answering", 0), 0u);
        // No noise samples were taken, so there is no histogram.
        EXPECT_TRUE(report.charts.empty());
    }
}

} // namespace
