// The update check's version file as the analysis reads it: text, lines, rows of three fields,
// version parts and the download page. Only http and https pages with a host may come out.
#include "fuzz/FuzzPort.h"
#include "update/UpdateManifest.h"
#include "util/SplitFields.h"

#include <QByteArray>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::string error;
    const std::optional<std::string> text = ManifestText(body, error);
    if (!text) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (const std::string& line : TextLines(*text)) {
        FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
        const std::vector<std::string> fields = SplitFields(line, ';');
        if (fields.size() != 3) continue;
        const std::vector<std::string> parts = SplitFields(fields[1], '.');
        for (const std::string& part : parts)
            (void)VersionPartValue(part);
        (void)ParseFileVersion(fields[1]);
        if (const std::optional<QUrl> page = WebAddress(fields[2])) {
            FUZZ_CHECK(page->isValid());
            FUZZ_CHECK(page->scheme() == QLatin1String("http") || page->scheme() == QLatin1String("https"));
            FUZZ_CHECK(!page->host().isEmpty());
        }
    }
    return 0;
}
