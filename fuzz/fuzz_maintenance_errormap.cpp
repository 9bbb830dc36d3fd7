// The error-map file: any bytes checked line by line for a map of 4 or 8 pages. A file with
// enough lines for its pages is counted right, and the line numbers reported only grow.
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzPort.h"
#include "maintenance/ErrorMap.h"
#include "util/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzzFile(data, size);
    for (const int pages : {4, 8}) {
        TextLineReader file;
        FUZZ_CHECK(file.open(path));
        int lastLine = 0;
        const ErrorMapFile map = ReadErrorMapFile(file, pages, [&lastLine](int line) {
            FUZZ_CHECK(line > lastLine);
            lastLine = line;
        });
        FUZZ_CHECK(map.lines >= 0);
        if (map.enoughLines) FUZZ_CHECK(map.lines >= pages * 64 + 2);
    }
    return 0;
}
