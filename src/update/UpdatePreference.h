#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QVariant;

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

// How the store keeps a value: the registry keeps its type (Qt reads a DWORD as an int, a QWORD as
// a 64-bit integer, a string as text); a settings file keeps text only.
enum class StoreFormat { Registry, SettingsFile };

// The stored value as a 32-bit integer, or nothing when it is another kind of value: in the
// registry anything but a DWORD (digits in a string, a QWORD, binary data); in a settings file
// anything but a whole decimal number from -2147483648 to 2147483647.
std::optional<int32_t> StoredInteger(const QVariant& value, StoreFormat format);

// False when the key cannot be opened or created for writing; nothing is written then.
bool write(const std::string& name, int32_t value);

} // namespace UpdatePreference
