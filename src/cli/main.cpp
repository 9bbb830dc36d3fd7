// quorel-cli: the Quorel procedures for scripts and production lines.
#include "cli/Commands.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// The arguments in UTF-8, as the program keeps every text and path. Windows hands main() its
// arguments in the ANSI code page, which cannot spell every file name ("Meritve čšž", a user folder
// such as Łukasz), so there they are taken from the UTF-16 command line.
std::vector<std::string> utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count); wide != nullptr) {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i) {
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string argument(bytes > 0 ? static_cast<std::size_t>(bytes) : 1, '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), bytes, nullptr, nullptr);
            argument.pop_back(); // the terminating NUL
            arguments.push_back(std::move(argument));
        }
        LocalFree(wide);
        return arguments;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace

int main(int argc, char** argv) {
    StopRequest::install();
    return RunCli(utf8Arguments(argc, argv));
}
