#pragma once

#include "update/UpdateEndpoints.h"
#include "update/UpdateManifest.h"
#include "update/UpdateNetwork.h"
#include "util/Dialogs.h"

#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Today's local date as YYYYMMDD; 999 when it cannot be formed.
int32_t LocalDateAsNumber();

// Where the update check connects, how long it waits, and which day it is (YYYYMMDD).
struct UpdateCheckSetup {
    UpdateEndpoints endpoints = UpdateEndpoints::fromEnvironment();
    NetworkTimeouts timeouts;
    std::function<int32_t()> today = LocalDateAsNumber;
    int64_t maxManifestBytes = 64 * 1024; // a real version file has a few rows
};

// The check for a newer release of the program: asks whether it may use the internet (the answer is
// kept per user), probes the internet, reads the maker's version file, finds the program's row,
// compares versions and offers the download page. It knows nothing of the window: what it has to
// say goes to a status sink, its questions go through Dialogs, and the download page goes to an
// opener. The network waits keep the thread's event loop running (see UpdateNetwork.h).
class SoftwareUpdateCheck {
public:
    using StatusSink = std::function<void(const std::string& text)>;
    // Asks the desktop to open a web address; false when that failed. Only http and https
    // addresses are ever handed to it.
    using UrlOpener = std::function<bool(const QUrl& address)>;

    using Setup = UpdateCheckSetup;

    // The program's name until the window names it; the window's name.
    static constexpr const char* DefaultProgramName = "Quorel";
    static constexpr const char* WindowProgramName = "Quorel_for_K415-7C";

    // fileVersion: the build's "a.b.c.d"; anything else leaves the version empty and its parts 0.
    SoftwareUpdateCheck(Dialogs& dialogs, UrlOpener openUrl, const std::string& fileVersion,
                        Setup setup = {});

    // The prefix of the stored preference's name and the key of the program's row in the version file.
    void setProgramName(std::string name) { ProgramName_ = std::move(name); }
    const std::string& ProgramName() const { return ProgramName_; }
    // The status sink; until one is set, statuses go nowhere.
    void setStatusSink(StatusSink sink);
    void setUrlOpener(UrlOpener openUrl) { openUrl_ = std::move(openUrl); }
    // The opener, for the window's other web addresses: one opener serves them all.
    const UrlOpener& urlOpener() const { return openUrl_; }
    Setup& setup() { return setup_; }
    const UpdateEndpoints& endpoints() const { return setup_.endpoints; }

    const std::string& ProgramVersion() const { return ProgramVersion_; }
    const VersionParts& ProgramVersionParts() const { return ProgramVersionParts_; }
    // ProgramName + "_UpdateAllowed".
    std::string preferenceName() const;

    // The whole check. A call while a check is running (from inside one of its waits) does nothing.
    void CheckForUpdates();
    bool running() const { return running_; }
    // Forgets the stored answer, so that the next check asks again.
    void ResetUpdatePreference();

private:
    void runCheck();
    bool mayCheck(int32_t preference);
    bool reachInternet();
    void analyse(const std::vector<std::string>& lines);
    void offerDownload(const std::vector<std::string>& fields, bool addressCut);

    void ReadUpdatePreference(int32_t& preference);
    void WriteUpdatePreference(int32_t preference);
    int32_t TodayAsNumber() const { return setup_.today(); }
    int AskChoice(const std::string& caption, const std::string& title, const std::string& text,
                  Dialogs::Icon icon, std::vector<std::string> buttons);
    bool DownloadTextLines(const std::string& address, std::vector<std::string>& lines);
    bool CanReachInternet(const std::string& address);
    void OpenUrl(const QUrl& address);
    void status(const std::string& text) { UpdateStatus_(text); }

    Dialogs& dialogs_;
    UrlOpener openUrl_;
    Setup setup_;
    std::string ProgramName_ = DefaultProgramName;
    StatusSink UpdateStatus_;
    VersionParts ProgramVersionParts_{};
    std::string ProgramVersion_;
    bool running_ = false;
};
