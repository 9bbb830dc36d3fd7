/*
 * Implements RecordingFile on a raw file descriptor, over a thin layer of the POSIX and Windows
 * write, truncate and close calls. Rows gather in buffer_ until a flush, which loops over partial
 * writes; rows move from pending to written only once their bytes reach the file. A failed write
 * truncates the file back to its last complete row and closes it through fail(). A negative fd_
 * marks a file that is closed or has failed, and every public call checks it first.
 */
#include "diag/RecordingFile.h"

#include "util/FileSystem.h"
#include "util/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Rows waiting in memory beyond this are written at once, whatever the period.
constexpr std::size_t MaxBufferedBytes = 1 << 20;

#ifdef _WIN32
// _write takes an unsigned count, so one call hands over at most 1 GiB; flush loops for the rest.
long long writeSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int truncateTo(int fd, uint64_t size) {
    // _chsize_s returns 0 on success; the result is mapped to the POSIX convention of 0 or -1.
    return _chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : -1;
}
int closeFile(int fd) {
    return _close(fd);
}
#else
long long writeSome(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}
int truncateTo(int fd, uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size));
}
int closeFile(int fd) {
    return ::close(fd);
}
#endif

std::string systemErrorText(int error) {
    return std::strerror(error);
}

} // namespace

RecordingFile::~RecordingFile() {
    close();
}

bool RecordingFile::create(const std::string& path, uint64_t nowMs) {
    // Closing first flushes any previous file, and the reset counters let one object be reused for
    // a new recording.
    close();
    path_ = path;
    error_.clear();
    buffer_.clear();
    bytesWritten_ = rowsWritten_ = rowsPending_ = 0;
    lastFlushMs_ = nowMs;
    fd_ = CreateUtf8FileForWriting(path);
    // errno is read right after the failed create, before any other call can change it.
    if (fd_ < 0) return fail("Cannot create the recording file " + path, errno);
    return true;
}

bool RecordingFile::writeRow(std::string_view row) {
    if (fd_ < 0) return false;
    AppendInSystemCodePage(buffer_, row);
    buffer_ += "\r\n";
    ++rowsPending_;
    // Past 1 MiB (1 << 20) the rows are written at once, whatever the period.
    if (buffer_.size() >= MaxBufferedBytes) return flush();
    return true;
}

bool RecordingFile::flushIfDue(uint64_t nowMs) {
    if (fd_ < 0) return false;
    // A clock that starts again from 0 (the super-fast loop's stopwatch) starts a new period.
    if (nowMs < lastFlushMs_) lastFlushMs_ = nowMs;
    // The reset above keeps the unsigned subtraction from wrapping: last flush at 2500 and now
    // 3400 gives 900, under 1000, so nothing is written.
    if (nowMs - lastFlushMs_ < FlushPeriodMs) return true;
    lastFlushMs_ = nowMs;
    return flush();
}

bool RecordingFile::flush() {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const long long wrote = writeSome(fd_, buffer_.data() + done, buffer_.size() - done);
        // A write interrupted by a signal is simply tried again.
        if (wrote < 0 && errno == EINTR) continue;
        // A write that returns 0 is treated as a full disk (ENOSPC), so the loop cannot spin.
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : ENOSPC;
            // What reached the disk ends with the last complete row; a torn row is cut off.
            const std::size_t kept = [&] {
                // Example: buffer "a\r\nbb\r\nccc" with 8 bytes written searches back from index
                // 7, finds the "\n" at 6 and keeps 7 bytes (two rows); the truncate then removes
                // the torn "c".
                const std::size_t lineEnd = buffer_.rfind('\n', done == 0 ? std::string::npos : done - 1);
                return done == 0 || lineEnd == std::string::npos ? std::size_t{0} : lineEnd + 1;
            }();
            rowsWritten_ += static_cast<uint64_t>(std::count(buffer_.begin(), buffer_.begin() + kept, '\n'));
            bytesWritten_ += kept;
            if (kept != done) truncateTo(fd_, bytesWritten_);
            // Rows still in memory are dropped, and fail() closes the descriptor so every later
            // call fails at once.
            buffer_.clear();
            rowsPending_ = 0;
            return fail("Cannot write the recording file " + path_, error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    bytesWritten_ += buffer_.size();
    rowsWritten_ += rowsPending_;
    rowsPending_ = 0;
    buffer_.clear();
    return true;
}

bool RecordingFile::close() {
    // For a file already closed the result says only whether an earlier step failed.
    if (fd_ < 0) return !failed();
    const bool flushed = flush();
    const int fd = fd_;
    fd_ = -1;
    // A close error is recorded only after a good flush, so a flush's own message stays in error_.
    if (closeFile(fd) != 0 && flushed) {
        error_ = "Cannot close the recording file " + path_ + " (" + systemErrorText(errno) + ")";
        return false;
    }
    return flushed;
}

bool RecordingFile::fail(const std::string& what, int systemError) {
    error_ = what + " (" + systemErrorText(systemError) + ")";
    if (fd_ >= 0) {
        closeFile(fd_);
        fd_ = -1;
    }
    return false;
}
