#pragma once

#include "util/Dialogs.h"

#include <deque>
#include <string>
#include <vector>

// Dialogs for tests: records every dialog shown and answers from prepared answers, never blocking.
// Without a prepared answer a question is answered No, a task dialog is closed and a file dialog
// cancelled.
class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        std::string kind; // "question", "message", "error", "task", "open", "save"
        std::string text; // the text, or the title of a task or file dialog
    };

    std::vector<Shown> shown;
    std::vector<FileDialog> fileDialogs; // every open and save dialog as it was asked
    std::vector<Task> tasks;             // every task dialog as it was asked
    std::deque<bool> questionAnswers;
    std::deque<int> taskAnswers;
    std::deque<std::optional<FileChoice>> fileAnswers;
    int beeps = 0;

    bool question(const std::string& text) override {
        shown.push_back({"question", text});
        return take(questionAnswers, false);
    }
    void message(const std::string& text) override { shown.push_back({"message", text}); }
    void error(const std::string& text) override { shown.push_back({"error", text}); }
    int task(const Task& task) override {
        shown.push_back({"task", task.title});
        tasks.push_back(task);
        return take(taskAnswers, TaskClosed);
    }
    std::optional<FileChoice> openFile(const FileDialog& dialog) override {
        shown.push_back({"open", dialog.title});
        fileDialogs.push_back(dialog);
        return take(fileAnswers, std::optional<FileChoice>());
    }
    std::optional<FileChoice> saveFile(const FileDialog& dialog) override {
        shown.push_back({"save", dialog.title});
        fileDialogs.push_back(dialog);
        return take(fileAnswers, std::optional<FileChoice>());
    }
    void beep() override { ++beeps; }

    // The texts of the dialogs of one kind, in the order shown.
    std::vector<std::string> texts(const std::string& kind) const {
        std::vector<std::string> found;
        for (const Shown& dialog : shown)
            if (dialog.kind == kind) found.push_back(dialog.text);
        return found;
    }

private:
    template <typename T> static T take(std::deque<T>& answers, T fallback) {
        if (answers.empty()) return fallback;
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};
