/*
 * Builds the list of ports that the interface search tries. The system's serial map is filtered to
 * USB CDC entries by a per-platform test, and the ports named in the environment's separated list
 * are added. The combined list is sorted and deduplicated. On Linux the map is read from the
 * driver symlinks under /sys/class/tty, and a port is opened by its own name.
 */
#include "link/SerialDeviceMap.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

bool IsWindowsUsbSerialPort(const SerialDeviceEntry& entry) {
    return entry.deviceName.find("USBSER") != std::string::npos && entry.portName.starts_with("COM");
}

bool IsLinuxCdcAcmPort(const SerialDeviceEntry& entry) {
    // Only the last path component is tested, so both /dev/ttyACM0 and a bare ttyACM0 match.
    const std::string name = std::filesystem::path(entry.portName).filename().string();
    return entry.deviceName == "cdc_acm" && name.starts_with("ttyACM");
}

bool IsUsbSerialPort(const SerialDeviceEntry& entry) {
#ifdef _WIN32
    return IsWindowsUsbSerialPort(entry);
#else
    return IsLinuxCdcAcmPort(entry);
#endif
}

std::vector<std::string> CandidatePorts(const std::vector<SerialDeviceEntry>& map,
                                        std::string_view extraPorts) {
    std::vector<std::string> ports;
    for (const auto& entry : map)
        if (IsUsbSerialPort(entry)) ports.push_back(entry.portName);
    while (!extraPorts.empty()) {
        // find gives npos for the last item, and min clamps that to the size. For "a::b" the items
        // are a, an empty one that is skipped, and b.
        const std::size_t end = std::min(extraPorts.find(ExtraPortsSeparator), extraPorts.size());
        if (end > 0) ports.emplace_back(extraPorts.substr(0, end));
        // end + 1 steps past the separator. It is clamped so that the last item empties the view
        // instead of running past it.
        extraPorts.remove_prefix(std::min(end + 1, extraPorts.size()));
    }
    std::sort(ports.begin(), ports.end());
    // unique only merges neighbours, hence the sort first, so a port that is both in the map and
    // in the extra list appears once.
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

std::vector<SerialDeviceEntry> ReadSysClassTty(const std::string& sysClassTty) {
    namespace fs = std::filesystem;
    std::vector<SerialDeviceEntry> map;
    std::error_code error;
    // An error while opening or advancing ends the loop quietly, leaving a partial or empty map.
    for (fs::directory_iterator it(sysClassTty, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        const fs::path driver = fs::read_symlink(it->path() / "device" / "driver", linkError);
        if (linkError) continue; // virtual terminals and the like have no device driver
        // The driver name is the last component of the driver link, such as cdc_acm. The port path
        // is built from the class entry's own name, not from where its symlink points.
        map.push_back({driver.filename().string(), "/dev/" + it->path().filename().string()});
    }
    return map;
}

#ifndef _WIN32
std::vector<SerialDeviceEntry> ReadSerialDeviceMap() {
    return ReadSysClassTty("/sys/class/tty");
}

std::string PortDevicePath(const std::string& portName) {
    return portName;
}
#endif

std::vector<std::string> SystemSerialDeviceMap::candidatePorts() {
    const char* extra = std::getenv("QUOREL_EXTRA_PORTS");
    // An unset variable counts as an empty list.
    return CandidatePorts(ReadSerialDeviceMap(), extra != nullptr ? extra : "");
}
