#pragma once

#include "util/Dialogs.h"

#include <functional>
#include <optional>
#include <string>

// The technician's files in one place: every file dialog opens in the same folder, first the start
// folder (asked for once, at the first file dialog), then the folder of the file chosen last, shared
// by all of them (all banks, user memory, error map, chart pictures). A dialog that names its own
// folder keeps it. Every other dialog passes through unchanged.
class FileFolderDialogs final : public Dialogs {
public:
    // startFolder gives the folder of the first dialog; empty leaves it to the system (the folder the
    // program was started from). The folder chosen last is kept for the run only.
    FileFolderDialogs(Dialogs& dialogs, std::function<std::string()> startFolder);

    bool question(const std::string& text) override { return dialogs_.question(text); }
    void message(const std::string& text) override { dialogs_.message(text); }
    void error(const std::string& text) override { dialogs_.error(text); }
    int task(const Task& task) override { return dialogs_.task(task); }
    std::optional<FileChoice> openFile(const FileDialog& dialog) override;
    std::optional<FileChoice> saveFile(const FileDialog& dialog) override;
    void beep() override { dialogs_.beep(); }

    // The folder the next file dialog opens in; empty when none is chosen yet (or the system's).
    std::string folder();

private:
    std::optional<FileChoice> choose(FileDialog dialog, bool save);

    Dialogs& dialogs_;
    std::function<std::string()> startFolder_;
    std::optional<std::string> folder_;
};
