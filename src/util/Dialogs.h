#pragma once

#include <optional>
#include <string>
#include <vector>

// Every question, message and file dialog of the program goes through this interface, so that the
// procedures that ask run in the window, in quorel-cli and in tests alike. Texts are UTF-8. The
// window supplies the Qt implementation (QtDialogs), quorel-cli answers from its command line
// (CliDialogs), tests supply a scripted one. Like Clock and EventPump it is a port of the core: the
// procedures depend on it, never on the window.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    // A file dialog: title, filter as "Description|pattern|Description|pattern" (1-based index of the
    // preselected pair), the proposed file name and the folder it opens in (empty: the folder the
    // program was started from).
    struct FileDialog {
        std::string title;
        std::string filter;
        std::string fileName;
        int filterIndex = 1;
        std::string folder = {};
    };

    struct FileChoice {
        std::string path;
        int filterIndex = 1; // the filter pair the user left selected
    };

    // A task dialog: window caption, main instruction, content text and custom buttons only.
    struct Task {
        std::string caption;
        std::string title;
        std::string text;
        Icon icon = Icon::Information;
        std::vector<std::string> buttons;
    };
    // Answers of a task dialog: button k answers FirstTaskButton + k; closing it without a button
    // answers TaskClosed; 0 when it could not be shown.
    static constexpr int FirstTaskButton = 100;
    static constexpr int TaskClosed = -1;

    virtual ~Dialogs() = default;

    // Yes/No question; true only for Yes.
    virtual bool question(const std::string& text) = 0;
    // Plain message with an OK button.
    virtual void message(const std::string& text) = 0;
    // Error message with an OK button.
    virtual void error(const std::string& text) = 0;
    virtual int task(const Task& task) = 0;
    // Empty when the user cancelled. An open dialog offers existing files only; a save dialog asks
    // before overwriting.
    virtual std::optional<FileChoice> openFile(const FileDialog& dialog) = 0;
    virtual std::optional<FileChoice> saveFile(const FileDialog& dialog) = 0;
    // The system's question beep that comes before some file dialogs.
    virtual void beep() = 0;
};
