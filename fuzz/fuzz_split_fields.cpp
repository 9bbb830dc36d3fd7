// The field splitter of the CSV files and the update manifest, on any line and separator.
#include "fuzz/FuzzPort.h"
#include "util/SplitFields.h"

#include <algorithm>

namespace {

// True when text is well-formed UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF).
bool validUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The sequence's length and the range of its second byte.
        std::size_t length = 1;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0x80 && lead < 0xC2) return false;
        if (lead >= 0xC2) length = lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : lead <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : low;
        high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : high;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

} // namespace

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
    // The cap never cuts a character in two: well-formed UTF-8 gives well-formed fields.
    if (static_cast<unsigned char>(separator) < 0x80 && validUtf8(text))
        for (const std::string& field : fields)
            FUZZ_CHECK(validUtf8(field));
    // Without quotes or blank separator, the fields put back together are the line unless the cap
    // took bytes; then at least one field is as long as a cut field.
    if (separator != ' ' && text.find('"') == std::string::npos) {
        std::string joined;
        for (std::size_t i = 0; i < fields.size(); ++i)
            joined += (i == 0 ? "" : std::string(1, separator)) + fields[i];
        const bool cut = std::any_of(fields.begin(), fields.end(),
                                     [](const std::string& f) { return f.size() >= MinCutFieldLength; });
        FUZZ_CHECK(joined == text || cut);
    }
    return 0;
}
