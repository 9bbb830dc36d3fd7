#pragma once

#include "ui/Dialogs.h"

#include <optional>
#include <string>
#include <vector>

// Dialogs for a window that runs by itself: every question is answered No, every task dialog is
// closed, every file dialog cancelled, and each text shown is kept for the test to read.
class SilentDialogs final : public Dialogs {
public:
    std::vector<std::string> texts;
    bool question(const std::string& text) override {
        texts.push_back(text);
        return false;
    }
    void message(const std::string& text) override { texts.push_back(text); }
    void error(const std::string& text) override { texts.push_back(text); }
    int task(const Task& task) override {
        texts.push_back(task.text);
        return TaskClosed;
    }
    std::optional<FileChoice> openFile(const FileDialog&) override { return std::nullopt; }
    std::optional<FileChoice> saveFile(const FileDialog&) override { return std::nullopt; }
    void beep() override {}
};
