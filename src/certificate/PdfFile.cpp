/*
 * Writes a document's bytes to a path so that a file already there is only ever replaced by a
 * complete copy. The bytes go into a randomly named file in the same folder, are flushed and
 * synced, and that file is then renamed over the target. writeAndClose does the writing both for
 * this route and for the direct one used for devices and pipes, which cannot be renamed over. A
 * symbolic link is followed, so the file it points to is replaced while the link itself remains.
 */
#include "certificate/PdfFile.h"

#include "util/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Writes every byte and hands them to the disk; the system's reason when it could not.
std::string writeAndClose(std::FILE* file, const std::string& bytes, bool toDisk) {
    errno = 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
#ifndef _WIN32
    if (written && toDisk) written = ::fsync(fileno(file)) == 0;
#else
    (void)toDisk;
#endif
    // errno is saved before fclose, which may change it; when both the write and the close fail,
    // the write's reason is the one reported.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return {};
    const int reason = !written ? writeError : errno;
    return reason != 0 ? std::strerror(reason) : "the write failed";
}

std::string temporaryNameBeside(const fs::path& target) {
    std::random_device random;
    char suffix[16];
    // A random suffix makes a clash with another temporary file beside the same target unlikely.
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    return Utf8FromPath(target) + suffix;
}

} // namespace

bool WriteDocumentFile(const std::string& bytes, const std::string& path, const std::string& what,
                       std::string& error) {
    const auto fail = [&](const std::string& reason) {
        error = "Cannot write " + what + " " + path + ": " + reason;
        return false;
    };
    if (path.empty()) return fail("no file name was given");
    fs::path target = PathFromUtf8(path);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status)) return fail("it is a folder");
    if (fs::exists(status) && !fs::is_regular_file(status)) { // a device or a pipe: nothing to replace
        std::FILE* file = OpenUtf8File(path, FileAccess::Write);
        if (!file) return fail(std::strerror(errno));
        const std::string reason = writeAndClose(file, bytes, false);
        return reason.empty() || fail(reason);
    }
    if (fs::exists(status) && fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path linked = fs::canonical(target, ec); // the link stays, its file gets the document
        if (!ec) target = linked;
    }

    // The temporary sits beside the resolved target, so the rename below stays within one file
    // system.
    const std::string temporary = temporaryNameBeside(target);
    std::FILE* file = OpenUtf8File(temporary, FileAccess::Write);
    if (!file) return fail(std::strerror(errno));
    const std::string reason = writeAndClose(file, bytes, true);
    if (!reason.empty()) {
        // Only the partial temporary is removed; the target has not been touched yet.
        RemoveUtf8File(temporary);
        return fail(reason);
    }
    fs::rename(PathFromUtf8(temporary), target, ec);
    if (ec) {
        RemoveUtf8File(temporary);
        return fail(ec.message());
    }
    return true;
}
