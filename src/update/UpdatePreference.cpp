#include "update/UpdatePreference.h"

#include <QSettings>
#include <QVariant>

#include <limits>
#include <memory>
#include <optional>

namespace {

std::unique_ptr<QSettings> openStore() {
#ifdef Q_OS_WIN
    auto store = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Dravik"),
                                             QSettings::Registry64Format);
#else
    auto store =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Dravik"));
#endif
    store->setFallbacksEnabled(false);
    return store;
}

// The registry returns a DWORD as a number; a settings file returns the text it holds.
std::optional<int32_t> storedInteger(const QVariant& value) {
    constexpr qlonglong Min = std::numeric_limits<int32_t>::min();
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
        return static_cast<int32_t>(value.toUInt()); // a DWORD holds -1 as 0xFFFFFFFF
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString: {
        bool ok = false;
        const qlonglong number =
            value.typeId() == QMetaType::QString ? value.toString().toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok || number < Min || number > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(number);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

namespace UpdatePreference {

ReadResult read(const std::string& name, int32_t& value) {
    // A key that cannot be opened holds no value.
    const auto store = openStore();
    const QVariant stored = store->value(QString::fromStdString(name));
    if (!stored.isValid()) return ReadResult::Missing;
    const std::optional<int32_t> number = storedInteger(stored);
    if (!number) return ReadResult::Unreadable;
    value = *number;
    return ReadResult::Read;
}

bool write(const std::string& name, int32_t value) {
    const auto store = openStore();
    if (!store->isWritable()) return false;
    store->setValue(QString::fromStdString(name), value);
    store->sync();
    return store->status() == QSettings::NoError;
}

} // namespace UpdatePreference
