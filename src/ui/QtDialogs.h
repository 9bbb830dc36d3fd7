#pragma once

#include "util/Dialogs.h"

#include <QFileDialog>
#include <QString>

// The dialogs as Qt message boxes and file dialogs, modal to the given window.
class QtDialogs final : public Dialogs {
public:
    QtDialogs(QWidget* parent, QString messageTitle) : parent_(parent), title_(std::move(messageTitle)) {}

    bool question(const std::string& text) override;
    void message(const std::string& text) override;
    void error(const std::string& text) override;
    int task(const Task& task) override;
    std::optional<FileChoice> openFile(const FileDialog& dialog) override;
    std::optional<FileChoice> saveFile(const FileDialog& dialog) override;
    void beep() override;

    void setParent(QWidget* parent) { parent_ = parent; }

private:
    using FileDialogFunction = QString (*)(QWidget*, const QString&, const QString&, const QString&, QString*,
                                           QFileDialog::Options);
    std::optional<FileChoice> chooseFile(const FileDialog& dialog, FileDialogFunction show);

    QWidget* parent_;
    QString title_;
};

// "Description|pattern|..." as Qt's "Description (pattern);;..." list of filters.
QStringList QtFileFilters(const std::string& filter);
