#pragma once

#include <string>
#include <string_view>
#include <vector>

// One entry of the system's map of serial devices.
struct SerialDeviceEntry {
    // Windows: the kernel device ("\Device\USBSER000"); Linux: the tty's driver ("cdc_acm").
    std::string deviceName;
    // Windows: "COM3"; Linux: the device path ("/dev/ttyACM0").
    std::string portName;
};

// Where the interface search finds its candidate ports.
class SerialDeviceMap {
public:
    virtual ~SerialDeviceMap() = default;
    // Port names to try, sorted as text, without duplicates.
    virtual std::vector<std::string> candidatePorts() = 0;
};

// The ports of this machine: the USB CDC serial ports of the system's map plus every port named in
// the environment variable QUOREL_EXTRA_PORTS (the simulator's pseudo-terminal, unusual adapters).
class SystemSerialDeviceMap final : public SerialDeviceMap {
public:
    std::vector<std::string> candidatePorts() override;
};

// The one port named (quorel-cli's --port, the simulator's pseudo-terminal) instead of the machine's map.
class OnePortMap final : public SerialDeviceMap {
public:
    explicit OnePortMap(std::string port) : port_(std::move(port)) {}
    std::vector<std::string> candidatePorts() override { return {port_}; }

private:
    std::string port_;
};

// Separator of QUOREL_EXTRA_PORTS: the system's path-list separator.
#ifdef _WIN32
constexpr char ExtraPortsSeparator = ';';
#else
constexpr char ExtraPortsSeparator = ':';
#endif

// The K415-7C is a USB CDC device: the usbser driver with a COM port name on Windows, the cdc_acm
// driver with a ttyACM name on Linux.
bool IsWindowsUsbSerialPort(const SerialDeviceEntry& entry);
bool IsLinuxCdcAcmPort(const SerialDeviceEntry& entry);
bool IsUsbSerialPort(const SerialDeviceEntry& entry);

// The USB serial ports of map and the extra ports (separated by ExtraPortsSeparator; empty items are
// skipped), sorted as text without duplicates. So COM10 comes before COM3.
std::vector<std::string> CandidatePorts(const std::vector<SerialDeviceEntry>& map,
                                        std::string_view extraPorts);

// The system's map of serial devices: the SERIALCOMM registry key on Windows, /sys/class/tty
// elsewhere. Unreadable parts are skipped; the result may be empty.
std::vector<SerialDeviceEntry> ReadSerialDeviceMap();
// The tty class directory read as the Linux map: each tty whose device has a driver.
std::vector<SerialDeviceEntry> ReadSysClassTty(const std::string& sysClassTty);

// The path a port is opened by: "\\.\" + the name on Windows (so COM10 and above work), the name
// itself elsewhere.
std::string PortDevicePath(const std::string& portName);
