/*
 * Runs the update check in one pass. It reads the stored answer, asking for one when none is
 * stored, and decides from that answer and today's number whether to go on. Then it probes the
 * internet, downloads the version file and compares the program's row with the build's version.
 * The stored preference is one 32-bit number per program name: -1 unset, 0 never, 1 always, or a
 * YYYYMMDD day number that pauses checks until a later day. Helpers stop the pass by throwing:
 * CheckFailed ends in an error box, and CheckAbandoned ends silently when the application quits
 * during a network wait.
 */
#include "update/SoftwareUpdateCheck.h"

#include "update/UpdatePreference.h"
#include "util/SplitFields.h"

#include <QDate>
#include <QString>

#include <stdexcept>

namespace {

// Ends the check with an error box showing the text.
struct CheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Ends the check without a word: the application quit during a network wait.
struct CheckAbandoned {};

// The question buttons answer FirstTaskButton + k in the order given.
constexpr int Yes = Dialogs::FirstTaskButton;
// NeverConnectAgain has the same value as SkipThisTime because it is the second button of the
// two-button questions shown after a failed probe or download.
constexpr int SkipThisTime = Dialogs::FirstTaskButton + 1;
constexpr int SkipOneWeek = Dialogs::FirstTaskButton + 2;
constexpr int NeverAskAgain = Dialogs::FirstTaskButton + 3;
constexpr int NeverConnectAgain = Dialogs::FirstTaskButton + 1;

constexpr int32_t Undefined = -1;
constexpr int32_t Never = 0;
constexpr int32_t Always = 1;
// Stored dates after this one are pauses that end on a later day; anything else skips.
constexpr int32_t FirstPauseDate = 20260101;

// True when the splitter may have dropped bytes of the row's last field, the download address: the
// row's fields add up to less than the line, and the address is as long as a cut field.
bool addressCut(const std::string& line, const std::vector<std::string>& fields) {
    std::size_t kept = fields.size() - 1; // the separators
    for (const std::string& field : fields)
        kept += field.size();
    // A short sum alone is not enough: the last field must also be at least MinCutFieldLength
    // long, as a cut field would be.
    return fields.back().size() >= MinCutFieldLength && kept < line.size();
}

} // namespace

SoftwareUpdateCheck::SoftwareUpdateCheck(Dialogs& dialogs, UrlOpener openUrl, const std::string& fileVersion,
                                         Setup setup)
    : dialogs_(dialogs), openUrl_(std::move(openUrl)), setup_(std::move(setup)) {
    // Installs the no-op sink, so status() can call UpdateStatus_ unconditionally from the first
    // step on.
    setStatusSink(nullptr);
    if (const std::optional<VersionParts> parts = ParseFileVersion(fileVersion)) {
        ProgramVersionParts_ = *parts;
        ProgramVersion_ = JoinVersion(*parts);
    }
}

void SoftwareUpdateCheck::setStatusSink(StatusSink sink) {
    UpdateStatus_ = sink ? std::move(sink) : [](const std::string&) {};
}

std::string SoftwareUpdateCheck::preferenceName() const {
    return ProgramName_ + "_UpdateAllowed";
}

int32_t LocalDateAsNumber() {
    bool ok = false;
    const int32_t today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toInt(&ok);
    return ok ? today : 999;
}

void SoftwareUpdateCheck::ResetUpdatePreference() {
    WriteUpdatePreference(Undefined);
    status("Update: Setting perferences.");
}

void SoftwareUpdateCheck::CheckForUpdates() {
    // The network waits run the thread's event loop, so the window can call this again while a
    // check is in progress; the nested call returns at once.
    if (running_) return;
    // Clears running_ in its destructor, so the flag is reset even when runCheck leaves by a
    // CheckFailed or CheckAbandoned exception.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(running_);
    try {
        runCheck();
    } catch (const CheckFailed& failure) {
        dialogs_.error(failure.what());
    } catch (const CheckAbandoned&) {
    }
}

void SoftwareUpdateCheck::runCheck() {
    status("Update: Reading perferences...");
    int32_t preference = Undefined;
    // preference starts as Undefined, so a read that leaves it untouched leads to the question
    // below; an unreadable stored value throws instead.
    ReadUpdatePreference(preference);
    if (preference == Undefined) {
        status("Update: perferences not defined");
        switch (AskChoice("Quorel: Software update?", "Check for a new Quorel software version?",
                          "Is it allowed to connect to the internet to check if a new software version is "
                          "available?",
                          Dialogs::Icon::Information,
                          {"Yes, check", "Skip this time", "Skip for 1 week", "Never ask again"})) {
        case Yes:
            preference = Always;
            break;
        case SkipOneWeek:
            // Day numbers compare as plain integers: a day ending in 10 stores one ending in 17,
            // and mayCheck lets checks through again once today's number exceeds it.
            preference = TodayAsNumber() + 7;
            break;
        case NeverAskAgain:
            preference = Never;
            break;
        default: // "Skip this time" or no answer: ask again at the next check
            break;
        }
        // Undefined is -1, so "Skip this time" or a closed dialog writes nothing and the question
        // comes again at the next check.
        if (preference >= 0) WriteUpdatePreference(preference);
    }
    status("");
    if (!mayCheck(preference)) {
        status("Update check skipped.");
        return;
    }

    status("Update: Checking internet connection...");
    if (!reachInternet()) {
        status("Update: No access to the internet!");
        // Only the second button writes Never; "Yes, retry" keeps the stored answer, so the next
        // check probes again.
        if (AskChoice("Quorel: No access to the internet", "Unable to connect to the internet.",
                      "Should we retry next time?", Dialogs::Icon::Warning,
                      {"Yes, retry", "Never connect to the internet again"}) == NeverConnectAgain)
            WriteUpdatePreference(Never);
        return;
    }

    status("Update: Downloading version file...");
    std::vector<std::string> lines;
    if (!DownloadTextLines(setup_.endpoints.manifestUrl, lines)) {
        status("Update: Downloading version file failed!");
        if (AskChoice("Quorel: Internet connection failed", "Unable to load the version file.",
                      "Should we retry next time?", Dialogs::Icon::Warning,
                      {"Yes, retry", "Never connect to the internet again"}) == NeverConnectAgain)
            WriteUpdatePreference(Never);
        return;
    }
    analyse(lines);
}

bool SoftwareUpdateCheck::mayCheck(int32_t preference) {
    // A pause is any stored number above FirstPauseDate. It ends only once today's number is
    // strictly greater, so a pause stored as today's own number blocks until the next day. Values
    // from 2 up to FirstPauseDate never pass, and neither do Never or Undefined.
    return preference == Always || (preference > FirstPauseDate && TodayAsNumber() > preference);
}

bool SoftwareUpdateCheck::reachInternet() {
    for (const std::string& host : setup_.endpoints.probeHosts)
        if (CanReachInternet(host)) return true;
    return false;
}

void SoftwareUpdateCheck::analyse(const std::vector<std::string>& lines) {
    status("Update: Analyzing version file...");
    bool found = false;
    std::vector<std::string> fields;
    for (const std::string& line : lines) {
        SplitFields(line, ';', fields);
        if (fields.size() != 3) {
            status("Update: Wrong file format.");
            continue;
        }
        // The name need only occur somewhere in the first field. Every matching row is handled in
        // turn, and a matching row counts as found even when its version is malformed.
        if (fields[0].find(ProgramName_) == std::string::npos) continue;
        found = true;
        const std::vector<std::string> parts = SplitFields(fields[1], '.');
        if (parts.size() != 4) {
            status("Update: Wrong version format.");
            continue;
        }
        // The next automatic check comes at the first start on a later day.
        WriteUpdatePreference(TodayAsNumber());
        VersionParts published{};
        for (std::size_t i = 0; i < parts.size(); ++i)
            published[i] = VersionPartValue(parts[i]);
        if (published > ProgramVersionParts_)
            offerDownload(fields, addressCut(line, fields));
        else if (published == ProgramVersionParts_)
            status("Update: This is the latest version.");
        else
            status("Update: There is no newer version. Latest published is " + JoinVersion(published));
    }
    if (!found) status("Update: Program name not found on the list.");
}

void SoftwareUpdateCheck::offerDownload(const std::vector<std::string>& fields, bool addressCut) {
    status("Update: Newer software is available");
    // Only a web page is offered: a version file must not make the desktop open a local file or
    // start a program, nor a page whose address lost its end to the field's length limit.
    const std::optional<QUrl> address = addressCut ? std::nullopt : WebAddress(fields[2]);
    if (!address) {
        status("Update: Wrong download address.");
        return;
    }
    const int answer = AskChoice("Quorel: New version found", "New Quorel app version is available.",
                                 "Current: " + ProgramVersion_ + "; Published: " + fields[1] + "\r\n" +
                                     "Do you want to download it?",
                                 Dialogs::Icon::Information,
                                 {"Yes, download", "Skip this time", "Skip for 1 week", "Never ask again"});
    if (answer == Yes) {
        OpenUrl(*address);
        return;
    }
    // "Skip this time" writes nothing here and keeps today's number from analyse, so the next
    // check comes on a later day.
    if (answer == SkipOneWeek) WriteUpdatePreference(TodayAsNumber() + 7);
    if (answer == NeverAskAgain) WriteUpdatePreference(Never);
    status("Update skipped.");
}

void SoftwareUpdateCheck::ReadUpdatePreference(int32_t& preference) {
    if (UpdatePreference::read(preferenceName(), preference) == UpdatePreference::ReadResult::Unreadable)
        throw CheckFailed("Update: The stored preference " + preferenceName() + " is not a 32-bit integer.");
}

void SoftwareUpdateCheck::WriteUpdatePreference(int32_t preference) {
    if (!UpdatePreference::write(preferenceName(), preference))
        dialogs_.message("Update: Failed to create or open the registry key for writing.");
}

int SoftwareUpdateCheck::AskChoice(const std::string& caption, const std::string& title,
                                   const std::string& text, Dialogs::Icon icon,
                                   std::vector<std::string> buttons) {
    return dialogs_.task({caption, title, text, icon, std::move(buttons)});
}

bool SoftwareUpdateCheck::DownloadTextLines(const std::string& address, std::vector<std::string>& lines) {
    const DownloadResult download = DownloadFile(address, setup_.timeouts, setup_.maxManifestBytes);
    // An application quit during the wait unwinds the whole check without a message.
    if (download.outcome == NetworkOutcome::Abandoned) throw CheckAbandoned();
    std::string message = download.message;
    if (download.outcome == NetworkOutcome::Done) {
        if (const std::optional<std::string> text = ManifestText(download.body, message)) {
            lines = TextLines(*text);
            return true;
        }
    }
    status("Update: Download file: " + message);
    return false;
}

bool SoftwareUpdateCheck::CanReachInternet(const std::string& address) {
    const ProbeResult probe = ConnectTcp(address, setup_.timeouts.probeMs);
    if (probe.outcome == NetworkOutcome::Abandoned) throw CheckAbandoned();
    if (probe.outcome == NetworkOutcome::Done) return true;
    status("Update: Check internet: " + probe.message);
    return false;
}

void SoftwareUpdateCheck::OpenUrl(const QUrl& address) {
    if (!openUrl_ || !openUrl_(address)) throw CheckFailed("Update: Could not open the default web browser.");
}
