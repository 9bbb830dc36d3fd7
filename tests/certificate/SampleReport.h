/*
 * Builds a ServiceReport with six titled sections of name and value rows and the two sample
 * charts. Everything is fixed except the number of Configuration rows.
 */
#pragma once

// A service report built by hand, as the service-report gatherer fills it.

#include "certificate/Certificate.h"
#include "tests/support/SampleRuns.h"

inline ServiceReport SampleServiceReport(std::size_t configurationRows = 12) {
    ServiceReport report;
    report.made = At("2026-12-13T10:20:30.000Z");
    report.station = "Servis Ljubljana – čšž";
    report.operatorName = "Mojca Žagar";
    report.encoder = {"Vorkan-4", "08-1234-01", "A123456", "X-00042-77", "1.04"};
    report.sections = {
        {"Identification", {{"Type", "Vorkan-4"}, {"Device ID", "VK4"}, {"Manufacturer", "Dravik"}}},
        {"Data sheet", {{"Checksum 1", "correct"}, {"Checksum 2", "correct"}, {"Resolution", "2^22 counts"}}},
        {"Status",
         {{"Error", "none"},
          {"Warning", "Temperature above 85 °C"},
          {"Sensor temperature history (edAC_TempHistory)",
           "above 85 °C since 2026-12-01 on sensor 2 (91 °C) and sensor 3 (88 °C), below it on sensors 1 and "
           "4"}}},
        {"Configuration", {}},
        {"Air gap", {{"Channel 1", "118.5 µm"}, {"Channel 2", "121.25 µm"}}},
        {"Noise", {{"Samples", "500"}, {"Spread", "3 counts"}, {"6 sigma", "0.0125°"}}},
    };
    // sections[3] is Configuration, empty until here. It gets rows edAC_Field1 to edAC_FieldN with
    // values "value 1" onward, so 12 gives edAC_Field1 through edAC_Field12 and 0 leaves the
    // section without rows.
    for (std::size_t i = 1; i <= configurationRows; ++i)
        report.sections[3].rows.push_back({"edAC_Field" + std::to_string(i), "value " + std::to_string(i)});
    report.charts = {NoiseHistogram(), AirGapCurve()};
    return report;
}
