#pragma once

#ifdef _WIN32

#include "link/SerialPort.h"

#include <windows.h>

#include <memory>
#include <string>

// The interface's port on Windows: a COM port opened without sharing and without overlapped I/O.
// Speed, framing and handshake stay as the driver has them. A wait is a one-byte ReadFile in the
// driver's "return at the first byte or at the time-out" mode, so it neither sleeps nor spins.
class WinSerialPort final : public SerialPort {
public:
    WinSerialPort(HANDLE handle, const COMMTIMEOUTS& original);
    ~WinSerialPort() override;
    WinSerialPort(const WinSerialPort&) = delete;
    WinSerialPort& operator=(const WinSerialPort&) = delete;

    int write(std::string_view bytes) override;
    long bytesWaiting() override;
    std::string read(std::size_t maxBytes) override;
    void waitForInput(uint32_t maxMs) override;
    bool purgeInput() override;

private:
    // Bytes in the driver's input queue, or 0 when the device no longer answers (lostError_ set).
    DWORD queued();

    HANDLE handle_;
    COMMTIMEOUTS original_; // restored at close
    std::string received_;  // taken from the driver by a wait, not yet by read()
    DWORD lostError_ = 0;   // the error with which the device went away; 0 while it is there
};

// Opens "COM3" or "\\.\COM3" exclusively. A failure leaves the system's reason in error.
class WinSerialPortOpener final : public SerialPortOpener {
public:
    std::unique_ptr<SerialPort> open(const std::string& path, std::string& error) override;
};

#endif
