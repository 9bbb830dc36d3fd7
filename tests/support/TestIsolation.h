#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace test_isolation {

inline std::string& folder() {
    static std::string path;
    return path;
}

inline void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
}

inline bool bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// A network namespace of the process's own with loopback up; where either step is refused, the
// process stays in the network it had.
inline void enterLoopbackOnlyNetwork() {
#ifdef __linux__
    const int previous = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (previous < 0) return;
    if (::unshare(CLONE_NEWNET) == 0 && !bringLoopbackUp()) ::setns(previous, CLONE_NEWNET);
    ::close(previous);
#endif
}

} // namespace test_isolation

// Keeps a test program or benchmark, and every process it starts, to itself and to this computer.
// Every such program calls this first thing in main, before a thread or a QApplication exists:
// - the update check's version file and probes point at a loopback port where nothing listens, and
//   QUOREL_TEST_RUN makes the check stop the program if any address it would use is not loopback;
// - HOME, the configuration, runtime and temporary folders are in a new folder of the process's own,
//   removed when it exits: the user's stored answers are neither read nor changed, and the
//   preferences, the documents folder and every file a test names in the temporary folder are the
//   process's own;
// - the window records into a folder of the process's own (tests running side by side that record
//   the same encoder in the same second would otherwise write one file);
// - where the system allows it (Linux, as root), the process has a network of its own holding only
//   loopback, so that even an address that slipped past the rest reaches nothing.
// Returns the folder.
inline std::string IsolateTestProcess() {
    namespace fs = std::filesystem;
    std::string& folder = test_isolation::folder();
    if (!folder.empty()) return folder;
    std::string pattern = (fs::temp_directory_path() / "quorel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("no private folder for the test process");
        std::exit(1);
    }
    folder = pattern;
    std::atexit(test_isolation::removeFolder);
    const auto own = [&](const char* variable, const char* name) {
        const std::string path = folder + "/" + name;
        fs::create_directories(path);
        ::setenv(variable, path.c_str(), 1);
    };
    own("HOME", "home");
    own("XDG_CONFIG_HOME", "config");
    own("XDG_RUNTIME_DIR", "runtime");
    ::chmod((folder + "/runtime").c_str(), 0700);
    own("TMPDIR", "tmp");
    own("QUOREL_RECORDING_FOLDER", "recordings");
    ::setenv("QUOREL_MANIFEST_URL", "http://127.0.0.1:9/software-manifest.csv", 1);
    ::setenv("QUOREL_PROBE_HOSTS", "127.0.0.1:9,127.0.0.1:9", 1);
    ::setenv("QUOREL_TEST_RUN", "1", 1);
    test_isolation::enterLoopbackOnlyNetwork();
    return folder;
}
