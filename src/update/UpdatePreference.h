#pragma once

#include <cstdint>
#include <string>

// The one persistent setting of the program: the update preference of the current user, a 32-bit
// integer under the key "Software\Dravik" (the registry's 64-bit view on Windows; the file
// Dravik.conf in the user's configuration folder elsewhere). No system-wide value is consulted.
namespace UpdatePreference {

enum class ReadResult {
    // A key that cannot be opened counts as missing.
    Missing,    // no such value: the caller's value stands
    Read,       // value holds the stored integer
    Unreadable, // the value is not a 32-bit integer
};

ReadResult read(const std::string& name, int32_t& value);

// False when the key cannot be opened or created for writing; nothing is written then.
bool write(const std::string& name, int32_t value);

} // namespace UpdatePreference
