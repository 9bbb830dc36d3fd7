#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The open file of a running recording. Rows are collected in memory and handed to the operating
// system at least once a second (flushIfDue) and when the file is closed, so a recording cut short by
// a crash or a kill keeps every row up to about a second before, and the fastest loop does not pay a
// system call per row. Rows are 8-bit text in the system's code page, each ended by CR LF.
//
// A failed write (a full disk) stops the file: what reached the disk is cut back to its last complete
// row, so the file stays readable and holds exactly the rows that rowsWritten() counts; error() says
// what went wrong, and every later call fails at once.
class RecordingFile {
public:
    static constexpr uint64_t FlushPeriodMs = 1000;

    RecordingFile() = default;
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Creates the file, replacing one of the same name. nowMs starts the flush period.
    bool create(const std::string& path, uint64_t nowMs);
    // Adds one row (without line end); the row is converted to the code page here.
    bool writeRow(std::string_view row);
    // Hands the collected rows to the system when the last flush was FlushPeriodMs or more before.
    bool flushIfDue(uint64_t nowMs);
    bool flush();
    // Flushes and closes; true when every row reached the file. Closing a closed file does nothing.
    bool close();

    bool isOpen() const { return fd_ >= 0; }
    bool failed() const { return !error_.empty(); }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }
    // Rows that reached the file, and rows collected in memory that have not yet.
    uint64_t rowsWritten() const { return rowsWritten_; }
    uint64_t rowsPending() const { return rowsPending_; }

private:
    bool fail(const std::string& what, int systemError);

    int fd_ = -1;
    std::string path_;
    std::string error_;
    std::string buffer_;
    uint64_t lastFlushMs_ = 0;
    uint64_t bytesWritten_ = 0; // complete rows on disk
    uint64_t rowsWritten_ = 0;
    uint64_t rowsPending_ = 0;
};
