/*
 * Wraps another Dialogs so that open and save dialogs share one folder. choose fills an empty
 * folder from folder(), passes the dialog to the wrapped dialogs, and after a choice keeps the
 * chosen file's parent folder for the next dialog.
 */
#include "ui/FileFolderDialogs.h"

#include "util/FileSystem.h"

#include <utility>

FileFolderDialogs::FileFolderDialogs(Dialogs& dialogs, std::function<std::string()> startFolder)
    : dialogs_(dialogs), startFolder_(std::move(startFolder)) {}

std::optional<Dialogs::FileChoice> FileFolderDialogs::openFile(const FileDialog& dialog) {
    return choose(dialog, false);
}

std::optional<Dialogs::FileChoice> FileFolderDialogs::saveFile(const FileDialog& dialog) {
    return choose(dialog, true);
}

std::string FileFolderDialogs::folder() {
    // The start folder callback runs at most once. A null callback stores an empty folder, so
    // later calls never ask again.
    if (!folder_) folder_ = startFolder_ ? startFolder_() : std::string();
    return *folder_;
}

std::optional<Dialogs::FileChoice> FileFolderDialogs::choose(FileDialog dialog, bool save) {
    if (dialog.folder.empty()) dialog.folder = folder();
    auto choice = save ? dialogs_.saveFile(dialog) : dialogs_.openFile(dialog);
    if (!choice) return choice;
    const std::string chosenFolder = Utf8FromPath(PathFromUtf8(choice->path).parent_path());
    // A path with no parent folder keeps the folder used before.
    if (!chosenFolder.empty()) folder_ = chosenFolder;
    return choice;
}
