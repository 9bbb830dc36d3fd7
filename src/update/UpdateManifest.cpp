/*
 * Parses and formats version numbers, and turns the downloaded version file into lines and a
 * checked download address. Parsing is strict for the build's own version and for web addresses,
 * and lenient for published version parts, which fall back to 0.
 */
#include "update/UpdateManifest.h"

#include "util/SplitFields.h"

#include <QString>

#include <charconv>

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A whole decimal number with an optional sign, in range of T.
template <typename T> std::optional<T> wholeNumber(std::string_view text) {
    // std::from_chars accepts a leading '-' but not '+', so a '+' is stripped here; trailing text
    // such as "3x" fails the end check.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<VersionParts> ParseFileVersion(std::string_view version) {
    const std::vector<std::string> parts = SplitFields(version, '.');
    if (parts.size() != 4) return std::nullopt;
    VersionParts result{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Signs are refused here because wholeNumber would accept them: "1.2.3.+4" and "1.2.-3.4"
        // are not build versions.
        if (parts[i].empty() || parts[i].front() == '+' || parts[i].front() == '-') return std::nullopt;
        const std::optional<int32_t> value = wholeNumber<int32_t>(parts[i]);
        if (!value || *value > 65535) return std::nullopt;
        result[i] = *value;
    }
    return result;
}

int32_t VersionPartValue(std::string_view part) {
    return wholeNumber<int32_t>(trimmed(part)).value_or(0);
}

std::string JoinVersion(const VersionParts& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : ".") + std::to_string(parts[i]);
    return text;
}

std::optional<std::string> ManifestText(const QByteArray& body, std::string& error) {
    if (body.contains('\0')) {
        error = "The version file is not a text file";
        return std::nullopt;
    }
    QString text = QString::fromUtf8(body);
    // QString::fromUtf8 keeps a leading byte-order mark as U+FEFF, so it is removed before the
    // first field is compared with the program name.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text.toStdString();
}

std::vector<std::string> TextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one line end: "a\r\nb\rc\n" gives "a", "b", "c", while "a\n\nb" keeps
        // the empty middle line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::optional<QUrl> WebAddress(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Refuses spaces, control bytes and every non-ASCII byte before the text is parsed as a URL.
    for (const unsigned char c : text)
        if (c <= ' ' || c > '~') return std::nullopt;
    const QUrl url(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return std::nullopt;
    return url;
}
