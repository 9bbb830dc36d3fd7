#pragma once

#include "tests/support/LoopbackServers.h"
#include "tests/support/ScriptedDialogs.h"
#include "update/SoftwareUpdateCheck.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The folder that stands for the user's configuration folder in this test program.
QString UpdateSettingsFolder();

// The stored preference as the settings file holds it (read without the product's code).
inline std::optional<std::string>
StoredPreference(const std::string& name = "Quorel_for_K415-7C_UpdateAllowed") {
    QSettings file(UpdateSettingsFolder() + "/Dravik.conf", QSettings::IniFormat);
    const QVariant value = file.value(QString::fromStdString(name));
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

inline void StorePreference(const QVariant& value,
                            const std::string& name = "Quorel_for_K415-7C_UpdateAllowed") {
    QSettings file(UpdateSettingsFolder() + "/Dravik.conf", QSettings::IniFormat);
    file.setValue(QString::fromStdString(name), value);
}

inline void ForgetPreferences() {
    QDir(UpdateSettingsFolder() + "/Dravik.conf").removeRecursively(); // a test's unwritable store
    QSettings file(UpdateSettingsFolder() + "/Dravik.conf", QSettings::IniFormat);
    file.clear();
    file.sync();
}

// The check as the window sets it up (version 5.0.0.16), against servers of the test on 127.0.0.1:
// the probe reaches the HTTP server, which also serves the version file. Statuses and opened
// addresses are recorded; today is 10 February 2026 unless a test says otherwise.
struct UpdateFixture : ::testing::Test {
    ScriptedDialogs dialogs;
    std::vector<std::string> statuses;
    std::vector<std::string> opened;
    bool browserOpens = true;
    int32_t today = 20260210;
    LoopbackHttpServer http;
    std::unique_ptr<SoftwareUpdateCheck> check;

    void SetUp() override {
        ForgetPreferences();
        makeCheck("5.0.0.16");
    }
    void TearDown() override { ForgetPreferences(); }

    void makeCheck(const std::string& version) {
        SoftwareUpdateCheck::Setup setup;
        setup.endpoints.manifestUrl = http.url();
        setup.endpoints.probeHosts = {http.address()};
        setup.timeouts = {1000, 1000, 1000};
        setup.today = [this] { return today; };
        check = std::make_unique<SoftwareUpdateCheck>(
            dialogs,
            [this](const QUrl& address) {
                opened.push_back(address.toString(QUrl::FullyEncoded).toStdString());
                return browserOpens;
            },
            version, setup);
        check->setProgramName(SoftwareUpdateCheck::WindowProgramName);
        check->setStatusSink([this](const std::string& text) { statuses.push_back(text); });
        ASSERT_TRUE(check->endpoints().loopbackOnly());
    }
    SoftwareUpdateCheck::Setup& setup() { return check->setup(); }

    void serve(const QByteArray& manifest) { http.response.body = manifest; }
    void answer(std::initializer_list<int> answers) { dialogs.taskAnswers.assign(answers); }

    // The statuses that follow the given one (all of them when it was not reported).
    std::vector<std::string> statusesAfter(const std::string& status) const {
        const auto at = std::find(statuses.begin(), statuses.end(), status);
        return {at == statuses.end() ? statuses.begin() : at + 1, statuses.end()};
    }
    bool reported(const std::string& status) const {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }
    std::vector<std::string> taskTitles() const { return dialogs.texts("task"); }
};
