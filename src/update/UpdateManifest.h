#pragma once

#include <QByteArray>
#include <QUrl>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pieces of the version file ("software-manifest.csv") and of version numbers. One row per line,
// "program;version;download page", fields split with SplitFields.

// Major, minor, release and build; compared in that order, the first part that differs decides.
using VersionParts = std::array<int32_t, 4>;

// The build's own version "a.b.c.d", each part 0 to 65535; empty for anything else.
std::optional<VersionParts> ParseFileVersion(std::string_view version);

// One part of a published version: a whole number (blanks around it allowed), anything else 0.
int32_t VersionPartValue(std::string_view part);

// The parts joined with ".".
std::string JoinVersion(const VersionParts& parts);

// The version file as text: UTF-8 (invalid bytes become U+FFFD, a leading byte-order mark is
// dropped). Empty, with the reason in error, when it holds a NUL byte: then it is no text file.
std::optional<std::string> ManifestText(const QByteArray& body, std::string& error);

// Lines ending in CR LF, LF or a lone CR; a line end at the very end adds no empty line.
std::vector<std::string> TextLines(std::string_view text);

// A download page the browser may be asked to open: an absolute http or https address with a host,
// printable ASCII only. Everything else (file:, javascript:, a path, a share) is refused.
std::optional<QUrl> WebAddress(std::string_view text);
