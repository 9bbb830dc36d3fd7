#ifdef _WIN32
#include "link/SerialDeviceMap.h"

#include <windows.h>

std::vector<SerialDeviceEntry> ReadSerialDeviceMap() {
    std::vector<SerialDeviceEntry> map;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return map;
    for (DWORD index = 0;; ++index) {
        char name[512];
        BYTE data[512];
        DWORD nameLength = sizeof name;
        // One byte is held back so that the terminator can be written at data[dataLength] even
        // when the value fills the buffer without one.
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        const LONG status = RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength);
        // The index still advances, so an oversized value is skipped rather than retried.
        if (status == ERROR_MORE_DATA) continue; // a name or port longer than any real one
        if (status != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        data[dataLength] = 0;
        map.push_back({std::string(name, nameLength), std::string(reinterpret_cast<const char*>(data))});
    }
    RegCloseKey(key);
    return map;
}

std::string PortDevicePath(const std::string& portName) {
    return "\\\\.\\" + portName;
}
#endif
