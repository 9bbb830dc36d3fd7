#pragma once

#include <QSettings>
#include <QString>

// Keeps the update check of a test program on this computer: the version file and the probes point
// at a loopback port where nothing listens, and the per-user preference lives in folder instead of
// the user's own configuration. Every test program whose code may run the check calls this in main
// before any test runs.
inline void KeepUpdateCheckOnLoopback(const QString& folder) {
    qputenv("QUOREL_MANIFEST_URL", "http://127.0.0.1:9/software-manifest.csv");
    qputenv("QUOREL_PROBE_HOSTS", "127.0.0.1:9,127.0.0.1:9");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}
