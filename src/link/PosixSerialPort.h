#pragma once

#include "link/SerialPort.h"

#include <termios.h>

#include <memory>
#include <string>

// The interface's port on Linux: a tty device (/dev/ttyACM0 for the K415-7C's cdc_acm driver, or a
// pseudo-terminal) in raw mode. Waiting is poll() on the descriptor, so a reply is taken the moment
// it arrives and no CPU is burned in between; the bytes waiting are FIONREAD's count, or what one
// read fetched after poll() reported input. A device that goes away (cable pulled, simulator
// ended) makes bytesWaiting() return a negated errno, which the transport reports as a lost link.
class PosixSerialPort final : public SerialPort {
public:
    // Takes over an open, non-blocking tty descriptor in raw mode, the line settings to restore at
    // close and the lock file taken for it (empty for none); PosixSerialPortOpener makes all three.
    PosixSerialPort(int fd, const termios& original, std::string lockPath);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    int write(std::string_view bytes) override;
    long bytesWaiting() override;
    std::string read(std::size_t maxBytes) override;
    void readAppending(std::string& reply, std::size_t maxBytes) override;
    void waitForInput(uint32_t maxMs) override;
    bool purgeInput() override;

private:
    int fd_;
    termios original_;     // the line settings found at open, restored at close
    std::string lockPath_; // empty when no lock file could be taken
    bool hungUp_ = false;
    bool readable_ = false; // poll() reported input that has not been fetched yet
    std::string received_;  // fetched from the device, not yet taken by read()

    // Reads whatever the device holds into received_, without waiting.
    void fetch();
};

// Opens a tty exclusively: a UUCP lock file LCK..<name> in lockDirectory holding our pid (a lock
// left by a process that no longer runs is taken over), plus the kernel's TIOCEXCL. The one line
// setting made is raw mode; speed, framing and handshake stay as the driver has them.
class PosixSerialPortOpener final : public SerialPortOpener {
public:
    explicit PosixSerialPortOpener(std::string lockDirectory = "/run/lock");
    std::unique_ptr<SerialPort> open(const std::string& path, std::string& error) override;

    // The lock file that guards path: /dev/ttyACM0 -> <dir>/LCK..ttyACM0, /dev/pts/3 -> LCK..pts_3.
    std::string lockFileFor(const std::string& path) const;

private:
    std::string lockDirectory_;
};
