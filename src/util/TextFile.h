#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The program's CSV files: 8-bit text in the system code page, lines ending in CR LF. Paths and
// texts are UTF-8 in the program; the conversion to and from the system code page happens here
// (on systems whose code page is UTF-8 the bytes pass unchanged).

std::string ToSystemCodePage(std::string_view utf8);
// The same, appended to out: ASCII text (every row of numbers) is copied as it is.
void AppendInSystemCodePage(std::string& out, std::string_view utf8);
std::string FromSystemCodePage(std::string_view bytes);

// Reads a text file line by line. A line ends at CR LF, LF or a lone CR; the last line needs no
// line end. Memory stays bounded whatever the file holds: a line keeps at most maxLineLength bytes
// and the rest of it is dropped (lineCut() says so).
class TextLineReader {
public:
    static constexpr std::size_t DefaultMaxLineLength = 64 * 1024;

    explicit TextLineReader(std::size_t maxLineLength = DefaultMaxLineLength);
    ~TextLineReader();
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    // False when the file cannot be read (a folder, missing, no permission); error() says why.
    bool open(const std::string& path);
    // The next line without its line end, converted to UTF-8. False at the end of the file, and on
    // a read error, after which error() is not empty.
    bool readLine(std::string& line);
    bool lineCut() const { return cut_; }
    const std::string& error() const { return error_; }
    void close();

private:
    bool fill();

    std::size_t max_;
    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<char> buffer_;
    std::size_t position_ = 0, end_ = 0;
    bool eof_ = false;
    bool cut_ = false;
    bool afterCr_ = false; // the last line ended in CR: a LF right after it belongs to it
    std::string error_;
};

// Creates or overwrites a text file. Lines are collected and handed to the system in large pieces
// and at close(); a failed write (a full disk, a vanished drive) is remembered and reported by close().
class TextFileWriter {
public:
    TextFileWriter() = default;
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // False when the file cannot be created; error() says why.
    bool create(const std::string& path);
    // The line, converted to the system code page, and CR LF.
    void writeLine(std::string_view utf8Line);
    // Several lines at once, each already ending in CR LF, converted to the system code page.
    void writeLines(std::string_view utf8Lines);
    // Hands every line so far to the system, so that a full disk shows now rather than at close();
    // false when this or any earlier write failed.
    bool flush();
    // Flushes and closes; false when any write failed, error() says why.
    bool close();
    const std::string& error() const { return error_; }
    // The system's words for the first failure alone ("No space left on device"), taken when it failed.
    const std::string& reason() const { return reason_; }

private:
    void fail(const char* what);
    void writeBuffer();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string buffer_; // lines not yet handed to the system
    std::string error_;
    std::string reason_;
};
