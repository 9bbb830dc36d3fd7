#pragma once

#include "station/RunRecord.h"

#include <optional>
#include <string>
#include <vector>

// PDF documents of an encoder, drawn with cairo (vector text and charts, no window toolkit) in
// DejaVu Sans: the one-page certificate of a test-plan run and the service report of a connected
// encoder. Both are made whole in memory and then written beside the target and renamed into place.

// "QUOREL_<serial>_<YYYYMMDD-HHMMSS>_<run ID's first 8 characters>.pdf": the name of a run's
// certificate, the time the run started in UTC; the run ID keeps two runs of one encoder within a
// second from sharing a name. Safe on every file system: characters outside ASCII letters, digits,
// '-' and '_' become '_' (one per character), the serial is cut after 40 characters, and an empty
// one reads "no-serial".
std::string CertificateFileName(const RunRecord& run);

// Writes the run's certificate: the encoder's identity, the plan and its version, each step with its
// values, limits and verdict, the charts the steps measured, station, operator, time and run ID, and
// the verdict. Always one page: a long run is set in a smaller font, then rows of passing steps are
// left out (the failing steps' rows go last) with a line that counts them. False with error set when
// the file could not be written (nothing half-written is left under path, nor beside it).
bool WriteCertificatePdf(const RunRecord& run, const std::string& path, std::string& error);

// A section of the service report: a title and its lines ("name", "value") in reading order.
struct ReportSection {
    std::string title;
    std::vector<std::pair<std::string, std::string>> rows;
};

// The service report of a connected encoder without a plan: identification, data sheet, status in
// words, configuration, air gap and a noise measurement, gathered by the core (GatherServiceReport in
// the station library) and drawn here.
struct ServiceReport {
    WallClock::time_point made;
    std::string station;
    std::string operatorName;
    EncoderIdentity encoder;
    std::vector<ReportSection> sections;
    std::vector<StepChart> charts; // the noise histogram, the installation chart where measured
};
// The sections flow in two columns: one page when they fit it (in a smaller font if need be), else
// further pages, so that no line is lost; a value longer than twelve lines is cut with "…".
bool WriteServiceReportPdf(const ServiceReport& report, const std::string& path, std::string& error);
