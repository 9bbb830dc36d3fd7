/*
 * Converts text between the program's UTF-8 and the system code page, and reads and writes
 * line-based text files with that conversion. TextLineReader pulls 64 KiB blocks into its buffer
 * and cuts them into lines, carrying a trailing CR across refills so that a CR LF split between
 * blocks is still one line end. TextFileWriter collects converted lines with CR LF in a string and
 * writes it unbuffered once it reaches 64 KiB, on flush() and on close(). Both keep the first
 * failure's message in error_, and after a write failure the writer drops further lines.
 */
#include "util/TextFile.h"

#include "util/FileSystem.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

// TextFileWriter hands its lines to the system in pieces of about this size.
constexpr std::size_t BufferBytes = 64 * 1024;

#ifdef _WIN32
bool ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}
#endif

#ifdef _WIN32
// Converts by way of UTF-16: the first call of each pair only sizes the result and the second
// fills it. When either sizing fails, the input comes back unchanged rather than empty. Because
// the length is passed explicitly, no terminating NUL is counted or written.
std::string convert(std::string_view text, UINT from, UINT to) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(from, 0, text.data(), size, nullptr, 0);
    if (wide <= 0) return std::string(text);
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(from, 0, text.data(), size, w.data(), wide);
    const int bytes = WideCharToMultiByte(to, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string(text);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(to, 0, w.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}
#endif

} // namespace

// On other systems the bytes always pass unchanged; on Windows, ASCII text skips both conversion
// passes.
std::string ToSystemCodePage(std::string_view utf8) {
#ifdef _WIN32
    if (!ascii(utf8)) return convert(utf8, CP_UTF8, CP_ACP);
#endif
    return std::string(utf8);
}

void AppendInSystemCodePage(std::string& out, std::string_view utf8) {
#ifdef _WIN32
    if (!ascii(utf8)) {
        out += ToSystemCodePage(utf8);
        return;
    }
#endif
    out += utf8;
}

std::string FromSystemCodePage(std::string_view bytes) {
#ifdef _WIN32
    if (!ascii(bytes)) return convert(bytes, CP_ACP, CP_UTF8);
#endif
    return std::string(bytes);
}

// ---- TextLineReader ---------------------------------------------------------------------------

TextLineReader::TextLineReader(std::size_t maxLineLength) : max_(maxLineLength), buffer_(64 * 1024) {}

TextLineReader::~TextLineReader() {
    close();
}

// The same reader can be reopened: the old file is closed and every position and flag is reset, so
// nothing of the previous file carries into the new one.
bool TextLineReader::open(const std::string& path) {
    close();
    path_ = path;
    error_.clear();
    position_ = end_ = 0;
    eof_ = cut_ = afterCr_ = false;
    std::error_code code;
    // The folder test comes first so that a folder gets its own message; the error_code form keeps
    // the call from throwing.
    if (std::filesystem::is_directory(PathFromUtf8(path), code)) {
        error_ = "Cannot read \"" + path + "\": it is a folder, not a file.";
        return false;
    }
    // Cleared so that a stale errno from an earlier call is not reported; EIO is used when the
    // open sets none.
    errno = 0;
    file_ = OpenUtf8File(path, FileAccess::Read);
    if (file_ == nullptr) {
        error_ = "Cannot read \"" + path + "\": " + systemMessage(errno != 0 ? errno : EIO) + ".";
        return false;
    }
    return true;
}

// Loads the next block and restarts position_ at 0. Once a read returns nothing, eof_ stays set
// and later calls read no more; only a stream error, not a plain end, puts text into error_.
bool TextLineReader::fill() {
    if (eof_ || file_ == nullptr) return false;
    errno = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    position_ = 0;
    if (end_ == 0) {
        eof_ = true;
        if (std::ferror(file_))
            error_ = "Error reading \"" + path_ + "\": " + systemMessage(errno != 0 ? errno : EIO) + ".";
        return false;
    }
    return true;
}

// Bytes are gathered raw and converted once the line is complete. For "a\r\nb", the first call
// stops at the CR and returns "a" with afterCr_ set; the second skips the LF, copies "b", reaches
// the end and returns "b"; the third returns false. A lone "\n" gives one empty line.
bool TextLineReader::readLine(std::string& line) {
    line.clear();
    cut_ = false;
    bool any = false; // a line exists once a byte or its line end was seen
    for (;;) {
        // At the end of the data, a last line without a line end still counts; a read error
        // returns false even when bytes were gathered.
        if (position_ == end_ && !fill()) {
            if (!error_.empty()) return false;
            if (any) line = FromSystemCodePage(line);
            return any;
        }
        // Checked before any is set, so the LF of a CR LF split across two blocks does not start a
        // line of its own.
        if (afterCr_) {
            afterCr_ = false;
            if (buffer_[position_] == '\n') {
                ++position_;
                continue;
            }
        }
        any = true;
        // Copy up to the next line end in one go.
        const char* start = buffer_.data() + position_;
        const char* stop = buffer_.data() + end_;
        const char* p = start;
        // The scan runs to the line end even when the line is already full, so the bytes past the
        // cap are consumed and dropped.
        while (p != stop && *p != '\n' && *p != '\r')
            ++p;
        const std::size_t length = static_cast<std::size_t>(p - start);
        // With max_ = 10 and 8 bytes already in line, room is 2: a 5-byte run sets cut_ and
        // appends 2 bytes, and later runs of the same line append nothing.
        const std::size_t room = line.size() < max_ ? max_ - line.size() : 0;
        if (length > room) cut_ = true;
        line.append(start, length < room ? length : room);
        position_ += length;
        // p stopped at a CR or LF, which is consumed here; a CR records that an LF right after it
        // belongs to the same line end.
        if (p != stop) {
            afterCr_ = *p == '\r';
            ++position_;
            line = FromSystemCodePage(line);
            return true;
        }
    }
}

void TextLineReader::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

// ---- TextFileWriter ---------------------------------------------------------------------------

TextFileWriter::~TextFileWriter() {
    // Only closes the handle: lines still in buffer_ reach the file through flush() or close(), so
    // a writer destroyed without close() loses them.
    if (file_ != nullptr) std::fclose(file_);
}

bool TextFileWriter::create(const std::string& path) {
    path_ = path;
    error_.clear();
    reason_.clear();
    errno = 0;
    file_ = OpenUtf8File(path, FileAccess::Write);
    if (file_ == nullptr) {
        // Only a failed open asks whether the path is a folder: a save costs no extra system call.
        const int openError = errno;
        std::error_code code;
        // is_directory may change errno, so the open's value is saved first and restored for
        // fail().
        if (std::filesystem::is_directory(PathFromUtf8(path), code)) {
            reason_ = "it is a folder, not a file";
            error_ = "Cannot write \"" + path + "\": " + reason_ + ".";
            return false;
        }
        errno = openError;
        fail("Cannot write");
        return false;
    }
    // The lines are collected here already: each piece goes to the system in one write, not
    // through the stream's own smaller buffer.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.reserve(BufferBytes);
    return true;
}

// Keeps only the first failure: later calls return at once, so error() and reason() describe what
// went wrong first.
void TextFileWriter::fail(const char* what) {
    if (!error_.empty()) return;
    reason_ = systemMessage(errno != 0 ? errno : EIO);
    error_ = std::string(what) + " \"" + path_ + "\": " + reason_ + ".";
}

// The buffer is emptied even when nothing is written, so lines collected after a failure are
// discarded rather than retried.
void TextFileWriter::writeBuffer() {
    if (buffer_.empty() || file_ == nullptr) return;
    errno = 0;
    if (error_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
        fail("Error writing");
    buffer_.clear();
}

// After a failure, further lines are ignored and memory stops growing. The buffer is written only
// once it reaches BufferBytes, so one piece can exceed 64 KiB by up to one line.
void TextFileWriter::writeLine(std::string_view utf8Line) {
    if (file_ == nullptr || !error_.empty()) return;
    AppendInSystemCodePage(buffer_, utf8Line);
    buffer_ += "\r\n";
    if (buffer_.size() >= BufferBytes) writeBuffer();
}

// Unlike writeLine, no CR LF is added; the text must already carry its own line ends.
void TextFileWriter::writeLines(std::string_view utf8Lines) {
    if (file_ == nullptr || !error_.empty()) return;
    AppendInSystemCodePage(buffer_, utf8Lines);
    if (buffer_.size() >= BufferBytes) writeBuffer();
}

bool TextFileWriter::flush() {
    if (file_ == nullptr) return false;
    writeBuffer();
    errno = 0;
    if (error_.empty() && std::fflush(file_) != 0) fail("Error writing");
    return error_.empty();
}

// A second close() returns the earlier result without touching the file. fclose runs even after a
// failed flush, and file_ is cleared whatever fclose returns.
bool TextFileWriter::close() {
    if (file_ == nullptr) return error_.empty();
    flush();
    errno = 0;
    if (std::fclose(file_) != 0) fail("Error closing");
    file_ = nullptr;
    return error_.empty();
}
