/*
 * Writes sample service reports to PDF in a temporary folder and reads them back as text and page
 * count with PdfText and PdfPageCount. The tests check that every section row appears uncut and
 * that pages and continued columns come where expected. A second test checks the error text when
 * the target folder does not exist.
 */
#include "certificate/Certificate.h"
#include "tests/certificate/PdfReader.h"
#include "tests/certificate/SampleReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Splits on whitespace, so a row can be found word by word even after wrapping has put its words
// on different lines.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

} // namespace

// Each test gets the folder created in SetUp and removed afterwards, so nothing written by one
// test is seen by the next.
struct ServiceReportFile : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / "service-report";
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// Every line of every section is on the pages: one page while it fits, a second one rather than a
// line lost.
TEST_F(ServiceReportFile, EveryLineIsPrinted) {
    struct Case {
        std::size_t configurationRows;
        bool onePage; // 48 rows fit one page in the smaller font only
    };
    for (const Case& c : {Case{12, true}, Case{48, true}, Case{240, false}}) {
        SCOPED_TRACE(c.configurationRows);
        const ServiceReport report = SampleServiceReport(c.configurationRows);
        const std::string path = (dir / "report.pdf").string();
        std::string error;
        ASSERT_TRUE(WriteServiceReportPdf(report, path, error)) << error;
        // Setting this variable to a folder keeps a copy of each PDF, named by its row count. The
        // file in dir is overwritten by the next case and removed at the end.
        if (const char* keep = std::getenv("QUOREL_KEEP_CERTIFICATES")) // a folder to look at them in
            fs::copy_file(path, fs::path(keep) / ("report " + std::to_string(c.configurationRows) + ".pdf"),
                          fs::copy_options::overwrite_existing);
        const int pages = PdfPageCount(path);
        EXPECT_EQ(pages == 1, c.onePage) << pages;
        const std::string text = PdfText(path);
        for (const char* expected :
             {"Dravik", "Quorel", "Service report", "Vorkan-4", "08-1234-01", "A123456", "X-00042-77", "1.04",
              "Servis Ljubljana – čšž", "Mojca Žagar", "2026-12-13T10:20:30.000Z", "Position noise",
              "Installation: air gap over a turn"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        for (const ReportSection& section : report.sections) {
            EXPECT_NE(text.find(section.title), std::string::npos) << section.title;
            for (const auto& [name, value] : section.rows) // a long one wraps: word by word
                for (const std::string& word : words(name + " " + value))
                    EXPECT_NE(text.find(word), std::string::npos) << word << " of " << name << "\n" << text;
        }
        EXPECT_EQ(text.find("…"), std::string::npos) << "nothing is cut";
        EXPECT_NE(text.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)),
                  std::string::npos);
        // Expected for more than 30 rows, so in the 48-row case too. That report stays on one page
        // but runs on into a second column.
        EXPECT_EQ(text.find("Configuration (continued)") != std::string::npos, c.configurationRows > 30)
            << "a section going on in the next column repeats its title";
    }
}

TEST_F(ServiceReportFile, AMissingFolderIsReported) {
    const std::string path = (dir / "missing" / "report.pdf").string();
    std::string error;
    EXPECT_FALSE(WriteServiceReportPdf(SampleServiceReport(), path, error));
    // The message joins the path with the system's text for the failure, and the writer must not
    // have made the missing folder.
    EXPECT_EQ(error, "Cannot write the service report " + path + ": No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
