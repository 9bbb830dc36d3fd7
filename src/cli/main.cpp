// quorel-cli: the Quorel procedures for scripts and production lines.
#include "cli/Commands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    StopRequest::install();
    return RunCli(std::vector<std::string>(argv + 1, argv + argc));
}
