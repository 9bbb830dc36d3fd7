/*
 * Converts UTF-8 strings to and from filesystem paths, and opens, creates and removes files by
 * UTF-8 names. On Windows it goes through wide-character calls; elsewhere it passes the bytes
 * unchanged.
 */
#include "util/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#endif

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::FILE* OpenUtf8File(const std::string& path, FileAccess access) {
    const bool write = access == FileAccess::Write;
#ifdef _WIN32
    return _wfopen(PathFromUtf8(path).c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

int CreateUtf8FileForWriting(const std::string& path) {
#ifdef _WIN32
    int fd = -1;
    // _SH_DENYWR lets others read but not write while the file is open; the returned code is
    // copied into errno, as open would set it.
    const errno_t error = _wsopen_s(&fd, PathFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                                    _SH_DENYWR, _S_IREAD | _S_IWRITE);
    if (error != 0) errno = error;
    return fd;
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
}

bool RemoveUtf8File(const std::string& path) {
    std::error_code error;
    // The error_code overload returns false on failure instead of throwing.
    return std::filesystem::remove(PathFromUtf8(path), error);
}
