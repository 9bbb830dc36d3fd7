/*
 * Implements the Windows port over a synchronous handle. Bytes come in two ways: waitForInput
 * pulls at most one byte into received_ with a timed ReadFile, and read hands out received_ first,
 * then asks the driver for no more than ClearCommError reports queued. The first failing system
 * call stores its error in lostError_. From then on queued reports 0 and waits return at once, and
 * once received_ is drained bytesWaiting turns negative, which the transport treats as a lost
 * link. The destructor restores the time-outs found at open before closing the handle.
 */
#ifdef _WIN32

#include "link/WinSerialPort.h"

#include <algorithm>

namespace {

std::string systemMessage(DWORD error) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // System texts end in a period and a line break; these are trimmed so the text can be followed
    // by more words on the error line.
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(error) : message;
}

} // namespace

WinSerialPort::WinSerialPort(HANDLE handle, const COMMTIMEOUTS& original)
    : handle_(handle), original_(original) {}

WinSerialPort::~WinSerialPort() {
    SetCommTimeouts(handle_, &original_);
    CloseHandle(handle_);
}

int WinSerialPort::write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD done = 0;
        // A view longer than a DWORD can count is written in MAXDWORD-sized pieces, and the loop
        // picks up the rest.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
        if (!WriteFile(handle_, bytes.data(), chunk, &done, nullptr)) return static_cast<int>(GetLastError());
        // Nothing taken within the driver's write time-out: the device is not accepting data.
        if (done == 0) return ERROR_TIMEOUT;
        bytes.remove_prefix(done);
    }
    return 0;
}

DWORD WinSerialPort::queued() {
    if (lostError_ != 0) return 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status)) {
        lostError_ = GetLastError();
        return 0;
    }
    return status.cbInQue;
}

long WinSerialPort::bytesWaiting() {
    const DWORD inDriver = queued();
    // Bytes already taken are delivered before the loss is reported, so a reply that arrived just
    // before the device went away still reaches the transport.
    if (received_.empty() && lostError_ != 0) return -static_cast<long>(lostError_);
    return static_cast<long>(received_.size() + inDriver);
}

std::string WinSerialPort::read(std::size_t maxBytes) {
    std::string bytes = received_.substr(0, maxBytes);
    received_.erase(0, bytes.size());
    // Ask the driver for no more than it holds, so that ReadFile returns at once.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(maxBytes - bytes.size(), queued()));
    if (want == 0) return bytes;
    std::string chunk(want, '\0');
    DWORD got = 0;
    if (ReadFile(handle_, chunk.data(), want, &got, nullptr))
        bytes.append(chunk, 0, got);
    else
        lostError_ = GetLastError();
    return bytes;
}

void WinSerialPort::waitForInput(uint32_t maxMs) {
    // A held byte or a lost device makes the wait return at once, so the transport's next count is
    // taken without delay.
    if (!received_.empty() || lostError_ != 0) return;
    // Both MAXDWORD with a constant between them: ReadFile returns as soon as one byte is there,
    // or after the constant with nothing. The write time-outs stay as the driver had them.
    COMMTIMEOUTS wait = original_;
    wait.ReadIntervalTimeout = MAXDWORD;
    wait.ReadTotalTimeoutMultiplier = MAXDWORD;
    // This mode holds only for a constant above 0 and below MAXDWORD, hence the clamp; a wait of 0
    // ms becomes 1 ms.
    wait.ReadTotalTimeoutConstant = std::clamp<DWORD>(maxMs, 1, MAXDWORD - 1);
    if (!SetCommTimeouts(handle_, &wait)) {
        lostError_ = GetLastError();
        return;
    }
    char byte = 0;
    DWORD got = 0;
    // A timed-out ReadFile succeeds with got 0, which leaves received_ empty and is not taken as a
    // loss.
    if (!ReadFile(handle_, &byte, 1, &got, nullptr))
        lostError_ = GetLastError();
    else if (got == 1)
        received_ += byte;
}

bool WinSerialPort::purgeInput() {
    // The byte a wait took belongs to the input being discarded, so it goes as well.
    received_.clear();
    return PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR) != 0;
}

std::unique_ptr<SerialPort> WinSerialPortOpener::open(const std::string& path, std::string& error) {
    // Both COM3 and \\.\COM3 are accepted; the prefix is added only when it is missing.
    const std::string device = path.rfind("\\\\.\\", 0) == 0 ? path : "\\\\.\\" + path;
    // Share mode 0: no other program can open the port while we hold it.
    const HANDLE handle =
        CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        error =
            path + ": " + systemMessage(e) + (e == ERROR_ACCESS_DENIED ? " (in use by another program)" : "");
        return nullptr;
    }
    COMMTIMEOUTS original{};
    // GetCommTimeouts fails on handles that are not communication devices, so it also serves as
    // the serial-port check. The values it reads are kept for the destructor to restore.
    if (!GetCommTimeouts(handle, &original)) {
        error = path + " is not a serial port (" + systemMessage(GetLastError()) + ")";
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<WinSerialPort>(handle, original);
}

#endif
