#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One open serial port to the interface. The transport needs only these operations; the adapters
// are the operating system's port (PosixSerialPort, WinSerialPort) and the simulator's
// in-process port. Errors are positive operating-system error codes (errno on Linux).
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Writes the whole buffer; 0 on success, else the error code.
    virtual int write(std::string_view bytes) = 0;
    // Bytes waiting in the input queue, or a negated error code when the port has gone away.
    virtual long bytesWaiting() = 0;
    // Reads at most maxBytes of what is waiting; never blocks.
    virtual std::string read(std::size_t maxBytes) = 0;
    // The same, appended to reply. A port that holds its input in a buffer of its own overrides it
    // to copy straight into the reply, so that an exchange allocates nothing once reply has room.
    virtual void readAppending(std::string& reply, std::size_t maxBytes) { reply += read(maxBytes); }
    // Blocks until input arrives or maxMs pass, whichever is first. Never spins.
    virtual void waitForInput(uint32_t maxMs) = 0;
    // Aborts pending reads and discards the input queue; true when the discard succeeded.
    virtual bool purgeInput() = 0;
};

// Opens ports by device path with exclusive access. A failure leaves a readable reason in error.
class SerialPortOpener {
public:
    virtual ~SerialPortOpener() = default;
    virtual std::unique_ptr<SerialPort> open(const std::string& path, std::string& error) = 0;
};
