#include "station/ServiceReportData.h"
#include "tests/station/StationFixture.h"

#include <gtest/gtest.h>

namespace {

ServiceReport Gather(Station& station) {
    StationTools tools{station.s, station.clock, station.pump, station.connection};
    return GatherServiceReport(tools, {"bench 1", "Ana"}, station.observer);
}

[[maybe_unused]] const ReportSection* Section(const ServiceReport& report, const std::string& title) {
    for (const ReportSection& section : report.sections)
        if (section.title.rfind(title, 0) == 0) return &section;
    return nullptr;
}

[[maybe_unused]] std::string Row(const ReportSection* section, const std::string& name) {
    if (section == nullptr) return "(no section)";
    for (const auto& [key, value] : section->rows)
        if (key == name) return value;
    return "(no row " + name + ")";
}

TEST(ServiceReport, Explore) {
    for (const char* name : {"vorkan-4", "vorkan-2", "vorkan-ha", "cirvex-bbm4", "cirvex-16", "strendo-rotary", "telvo"}) {
        Station station(name);
        ASSERT_TRUE(station.connected) << name;
        const ServiceReport report = Gather(station);
        std::printf("=== %s\n", name);
        for (const ReportSection& section : report.sections) {
            std::printf("  [%s]\n", section.title.c_str());
            for (const auto& [k, v] : section.rows)
                if (section.title != "Data sheet") std::printf("    %s = %s\n", k.c_str(), v.c_str());
        }
    }
}

} // namespace
