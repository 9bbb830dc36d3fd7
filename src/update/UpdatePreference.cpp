/*
 * Reads and writes named 32-bit integers in the current user's settings store. Each call opens its
 * own QSettings, so the calls share no state. On Windows the store is a registry path; elsewhere
 * it is a per-user native settings file. read passes the stored QVariant through StoredInteger
 * with this platform's format, and so tells a missing value apart from one of the wrong kind.
 */
#include "update/UpdatePreference.h"

#include <QSettings>
#include <QVariant>

#include <limits>
#include <memory>

namespace {

std::unique_ptr<QSettings> openStore() {
#ifdef Q_OS_WIN
    auto store = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Dravik"),
                                             QSettings::Registry64Format);
#else
    auto store =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Dravik"));
#endif
    // Without this, a value missing for the user could be answered from the system-wide scope.
    store->setFallbacksEnabled(false);
    return store;
}

#ifdef Q_OS_WIN
constexpr auto StoreFormatHere = UpdatePreference::StoreFormat::Registry;
#else
constexpr auto StoreFormatHere = UpdatePreference::StoreFormat::SettingsFile;
#endif

} // namespace

namespace UpdatePreference {

std::optional<int32_t> StoredInteger(const QVariant& value, StoreFormat format) {
    if (value.typeId() == QMetaType::Int) return value.toInt();
    // The registry keeps types, so a registry string is refused even when it holds digits; only a
    // settings file's text gets parsed.
    if (format == StoreFormat::Registry || value.typeId() != QMetaType::QString) return std::nullopt;
    bool ok = false;
    const qlonglong number = value.toString().toLongLong(&ok);
    // "3000000000" parses as a long long but exceeds 2147483647, so it reads as unreadable rather
    // than truncated.
    if (!ok || number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(number);
}

ReadResult read(const std::string& name, int32_t& value) {
    // A key that cannot be opened holds no value.
    const auto store = openStore();
    const QVariant stored = store->value(QString::fromStdString(name));
    if (!stored.isValid()) return ReadResult::Missing;
    const std::optional<int32_t> number = StoredInteger(stored, StoreFormatHere);
    if (!number) return ReadResult::Unreadable;
    value = *number;
    return ReadResult::Read;
}

bool write(const std::string& name, int32_t value) {
    const auto store = openStore();
    if (!store->isWritable()) return false;
    store->setValue(QString::fromStdString(name), value);
    // The flush comes before the status check, so a failed write shows up in the result.
    store->sync();
    return store->status() == QSettings::NoError;
}

} // namespace UpdatePreference
