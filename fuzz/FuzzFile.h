#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// The fuzzer's bytes as a file that the loaders open by name; one file per process, rewritten for
// every input. It lives in memory (/dev/shm) where that exists: rewriting a file on a disk file
// system makes the kernel flush it on every close, and those waits cost more than the loading.
inline const std::string& fuzzFile(const uint8_t* data, std::size_t size) {
    static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/quorel-fuzz-" + std::to_string(getpid()) + ".csv";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}
