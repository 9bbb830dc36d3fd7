#include "link/SerialDeviceMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(SerialDeviceMap, WindowsTakesUsbSerEntriesWithComNamesOnly) {
    const struct {
        SerialDeviceEntry entry;
        bool candidate;
    } cases[] = {
        {{"\\Device\\USBSER000", "COM3"}, true},   {{"\\Device\\USBSER012", "COM10"}, true},
        {{"\\Device\\USBSER000", "XCOM3"}, false}, // the port name must begin with COM
        {{"\\Device\\Serial0", "COM1"}, false},    // a motherboard port
        {{"\\Device\\usbser000", "COM4"}, false},  // the driver name is matched as written
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWindowsUsbSerialPort(c.entry), c.candidate)
            << c.entry.deviceName << " " << c.entry.portName;
}

TEST(SerialDeviceMap, LinuxTakesCdcAcmTtyAcmPortsOnly) {
    const struct {
        SerialDeviceEntry entry;
        bool candidate;
    } cases[] = {
        {{"cdc_acm", "/dev/ttyACM0"}, true},   {{"cdc_acm", "/dev/ttyACM12"}, true},
        {{"ftdi_sio", "/dev/ttyUSB0"}, false}, {{"serial8250", "/dev/ttyS0"}, false},
        {{"cdc_acm", "/dev/ttyUSB1"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLinuxCdcAcmPort(c.entry), c.candidate) << c.entry.deviceName << " " << c.entry.portName;
}

TEST(SerialDeviceMap, CandidatesAreSortedAsTextWithoutDuplicates) {
    const std::vector<SerialDeviceEntry> map = {
        {"cdc_acm", "/dev/ttyACM2"}, {"cdc_acm", "/dev/ttyACM10"}, {"serial8250", "/dev/ttyS0"}};
    const std::string extra = std::string("/dev/pts/7") + ExtraPortsSeparator + ExtraPortsSeparator +
                              "/dev/ttyACM2" + ExtraPortsSeparator;
    EXPECT_EQ(CandidatePorts(map, extra),
              (std::vector<std::string>{"/dev/pts/7", "/dev/ttyACM10", "/dev/ttyACM2"}));
}

TEST(SerialDeviceMap, NoPortsAtAll) {
    EXPECT_TRUE(CandidatePorts({}, "").empty());
}

struct SysClassTtyFixture : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("quorel-tty-" + std::to_string(::getpid()));

    void SetUp() override { fs::create_directories(root); }
    void TearDown() override { fs::remove_all(root); }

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
    tty("tty1", ""); // a virtual terminal: no driver link
    auto map = ReadSysClassTty(root.string());
    std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.portName < b.portName; });
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].deviceName, "cdc_acm");
    EXPECT_EQ(map[0].portName, "/dev/ttyACM0");
    EXPECT_EQ(map[1].deviceName, "ftdi_sio");
    EXPECT_EQ(map[1].portName, "/dev/ttyUSB0");
}

TEST_F(SysClassTtyFixture, MissingClassDirectoryGivesAnEmptyMap) {
    EXPECT_TRUE(ReadSysClassTty((root / "absent").string()).empty());
}

} // namespace
