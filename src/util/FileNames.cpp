/*
 * Finds or replaces a file name's extension, counting only a dot after the last path separator.
 */
#include "util/FileNames.h"

namespace {

#ifdef _WIN32
constexpr const char* pathSeparators = "\\/:";
#else
constexpr const char* pathSeparators = "/";
#endif

} // namespace

std::size_t ExtensionDot(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    const std::size_t separator = fileName.find_last_of(pathSeparators);
    // A dot in a folder name is no extension: "a.b/c" has none, so a new one is appended.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return std::string::npos;
    return dot;
}

std::string ReplaceExtension(const std::string& fileName, const std::string& extension) {
    return fileName.substr(0, ExtensionDot(fileName)) + extension;
}
