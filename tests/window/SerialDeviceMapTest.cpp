/*
 * Tests how serial ports are chosen for the interface search. Table cases check which entries of a
 * device map each platform filter accepts. Further tests check how candidates from the map and
 * from a separator-joined list of extra ports are merged, and how a Linux map is read from a
 * sysfs-style tty class directory built in a temporary folder.
 */
#include "link/SerialDeviceMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Windows takes usbser devices with COM names, Linux cdc_acm ttys with ttyACM names.
TEST(SerialDeviceMap, OnlyUsbSerialPortsAreCandidates) {
    // Each row pairs a platform filter with a driver-and-port entry. The Windows filter matches
    // the device path by case and needs the port name to begin with COM. The Linux filter needs
    // both the cdc_acm driver and a ttyACM name.
    const struct {
        bool (*filter)(const SerialDeviceEntry&);
        SerialDeviceEntry entry;
        bool candidate;
    } cases[] = {
        {IsWindowsUsbSerialPort, {"\\Device\\USBSER000", "COM3"}, true},
        {IsWindowsUsbSerialPort, {"\\Device\\USBSER012", "COM10"}, true},
        {IsWindowsUsbSerialPort, {"\\Device\\USBSER000", "XCOM3"}, false}, // the name must begin with COM
        {IsWindowsUsbSerialPort, {"\\Device\\Serial0", "COM1"}, false},    // a motherboard port
        {IsWindowsUsbSerialPort, {"\\Device\\usbser000", "COM4"}, false},  // matched as written
        {IsLinuxCdcAcmPort, {"cdc_acm", "/dev/ttyACM0"}, true},
        {IsLinuxCdcAcmPort, {"cdc_acm", "/dev/ttyACM12"}, true},
        {IsLinuxCdcAcmPort, {"ftdi_sio", "/dev/ttyUSB0"}, false},
        {IsLinuxCdcAcmPort, {"serial8250", "/dev/ttyS0"}, false},
        {IsLinuxCdcAcmPort, {"cdc_acm", "/dev/ttyUSB1"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.filter(c.entry), c.candidate) << c.entry.deviceName << " " << c.entry.portName;
}

TEST(SerialDeviceMap, CandidatesAreSortedAsTextWithoutDuplicates) {
    const std::vector<SerialDeviceEntry> map = {
        {"cdc_acm", "/dev/ttyACM2"}, {"cdc_acm", "/dev/ttyACM10"}, {"serial8250", "/dev/ttyS0"}};
    // The doubled separator leaves an empty entry and the trailing one ends the list.
    // "/dev/ttyACM2" also comes from the map, so the result must hold it once.
    const std::string extra = std::string("/dev/pts/7") + ExtraPortsSeparator + ExtraPortsSeparator +
                              "/dev/ttyACM2" + ExtraPortsSeparator;
    // The extra port passes unfiltered and the ttyS0 entry drops out. Text order puts "ttyACM10"
    // before "ttyACM2", since '1' < '2'.
    EXPECT_EQ(CandidatePorts(map, extra),
              (std::vector<std::string>{"/dev/pts/7", "/dev/ttyACM10", "/dev/ttyACM2"}));
}

TEST(SerialDeviceMap, NoPortsAtAll) {
    EXPECT_TRUE(CandidatePorts({}, "").empty());
}

struct SysClassTtyFixture : ::testing::Test {
    // The folder name carries the process id, so parallel test runs never share a tree. TearDown
    // removes the whole tree.
    fs::path root = fs::temp_directory_path() / ("quorel-tty-" + std::to_string(::getpid()));

    void SetUp() override { fs::create_directories(root); }
    void TearDown() override { fs::remove_all(root); }

    // Makes root/name/device and, for a non-empty driver, a relative "driver" link whose last
    // component is the driver name. The link's target is never created.
    void tty(const std::string& name, const std::string& driver) {
        fs::create_directories(root / name / "device");
        if (!driver.empty())
            fs::create_directory_symlink("../../../bus/usb/drivers/" + driver,
                                         root / name / "device" / "driver");
    }
};

TEST_F(SysClassTtyFixture, ReadsEachTtyWithItsDriver) {
    tty("ttyACM0", "cdc_acm");
    tty("ttyUSB0", "ftdi_sio");
    // With no driver link the entry is left out of the map, so three folders give two rows.
    tty("tty1", ""); // a virtual terminal: no driver link
    auto map = ReadSysClassTty(root.string());
    // Sorting by port name fixes the order of the rows, since the directory listing gives no
    // guaranteed order.
    std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.portName < b.portName; });
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].deviceName, "cdc_acm");
    EXPECT_EQ(map[0].portName, "/dev/ttyACM0");
    EXPECT_EQ(map[1].deviceName, "ftdi_sio");
    EXPECT_EQ(map[1].portName, "/dev/ttyUSB0");
}

TEST_F(SysClassTtyFixture, MissingClassDirectoryGivesAnEmptyMap) {
    // A class directory that does not exist gives an empty map, not an error.
    EXPECT_TRUE(ReadSysClassTty((root / "absent").string()).empty());
}

} // namespace
