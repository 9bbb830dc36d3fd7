#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Files by their UTF-8 names. The program keeps every path in UTF-8; Windows reads a narrow name in
// the ANSI code page, which cannot spell every folder ("Meritve čšž", C:\Users\Łukasz), so every
// file the program opens, removes or probes is reached through these, which hand the name to
// Windows in UTF-16. Elsewhere the bytes pass unchanged.

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

enum class FileAccess {
    Read,  // an existing file
    Write, // created, or emptied when it exists
};

// A binary stdio stream; nullptr with errno set when the file cannot be opened.
std::FILE* OpenUtf8File(const std::string& path, FileAccess access);

// A descriptor created (or emptied) for writing, which other programs may read but not write while
// it is open; -1 with errno set when it cannot be made.
int CreateUtf8FileForWriting(const std::string& path);

// Removes the file (a link itself, not what it points to); false when nothing was removed.
bool RemoveUtf8File(const std::string& path);
