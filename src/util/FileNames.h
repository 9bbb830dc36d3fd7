#pragma once

#include <cstddef>
#include <string>

// File names as the dialogs return them (UTF-8). On Windows "\", "/" and ":" end a folder or drive
// part, elsewhere "/".

// Position of the extension's dot in the last path part, or npos when it has none.
std::size_t ExtensionDot(const std::string& fileName);

// fileName with its extension (from the last dot of the last path part) replaced, or added when it
// has none: "map.txt" and "map" both give "map.csv" for ".csv".
std::string ReplaceExtension(const std::string& fileName, const std::string& extension);
