// The field splitter of the CSV files and the update manifest, on any line and separator.
#include "fuzz/FuzzPort.h"
#include "util/SplitFields.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const char separator = input.ConsumeBool() ? ';' : static_cast<char>(input.ConsumeIntegral<uint8_t>());
    const std::string text = input.ConsumeRemainingBytesAsString();
    const std::vector<std::string> fields = SplitFields(text, separator);
    FUZZ_CHECK(!fields.empty());
    std::size_t total = 0;
    for (const std::string& field : fields) {
        FUZZ_CHECK(field.size() <= MaxFieldLength);
        total += field.size();
    }
    FUZZ_CHECK(total <= text.size());
    // Without quotes, cap or blank separator, the fields put back together are the line.
    if (separator != ' ' && text.find('"') == std::string::npos &&
        std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return f.size() < MaxFieldLength; })) {
        std::string joined;
        for (std::size_t i = 0; i < fields.size(); ++i)
            joined += (i == 0 ? "" : std::string(1, separator)) + fields[i];
        FUZZ_CHECK(joined == text);
    }
    return 0;
}
