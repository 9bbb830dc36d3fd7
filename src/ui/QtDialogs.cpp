/*
 * Maps the core's dialog requests onto Qt message boxes and file dialogs, each opened modal over
 * parent_ and titled with title_ where Qt takes a title. File dialogs turn the core's
 * "Description|pattern|..." filter into Qt's filter list and hand the filter the user left back as
 * a 1-based index, so filterIndex goes in and comes out in the same form. A task box gets one
 * button per caption, and its answer is that button's position counted from FirstTaskButton.
 */
#include "ui/QtDialogs.h"

#include "ui/QtText.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Icon::None and any value outside the enum both fall out of the switch to NoIcon.
QMessageBox::Icon qtIcon(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The filter pair the user left selected, counting from 1.
int filterIndexOf(const QStringList& filters, const QString& selected) {
    // Example: filters {"A (*.a)", "B (*.b)"} with "B (*.b)" selected gives 1 + 1 = 2. A selection
    // not found in the list, including an empty one, counts as the first filter.
    const auto index = filters.indexOf(selected);
    return index < 0 ? 1 : static_cast<int>(index) + 1;
}

// An index outside 1..size gives an empty selection, so the dialog uses its own default filter.
QString preselected(const QStringList& filters, int index) {
    return index >= 1 && index <= filters.size() ? filters[index - 1] : QString();
}

} // namespace

QStringList QtFileFilters(const std::string& filter) {
    const QStringList parts = toQt(filter).split('|');
    QStringList filters;
    // Parts are read in pairs, and a trailing description without a pattern is dropped. Example:
    // "PNG|*.png;*.PNG" becomes "PNG (*.png *.PNG)", because Qt separates the patterns of one
    // filter by spaces.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        // "Comma separated (*.csv)" already names its pattern; "PNG" does not.
        filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + patterns + ")");
    }
    return filters;
}

bool QtDialogs::question(const std::string& text) {
    // No is the default button, so pressing Return alone never answers yes.
    return QMessageBox::question(parent_, title_, toQt(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::message(const std::string& text) {
    QMessageBox::information(parent_, title_, toQt(text));
}

void QtDialogs::error(const std::string& text) {
    QMessageBox::critical(parent_, title_, toQt(text));
}

int QtDialogs::task(const Task& task) {
    // The task's caption becomes the window title, its title the main text and its text the
    // informative text below it.
    QMessageBox box(qtIcon(task.icon), toQt(task.caption), toQt(task.title), QMessageBox::NoButton, parent_);
    box.setInformativeText(toQt(task.text));
    std::vector<QAbstractButton*> buttons;
    // Every button has the accept role, so the answer comes from which button was clicked, not
    // from the role.
    for (const auto& caption : task.buttons)
        buttons.push_back(box.addButton(toQt(caption), QMessageBox::AcceptRole));
    // With no captions the box is never shown and 0 is returned.
    if (buttons.empty()) return 0;
    box.exec();
    for (std::size_t k = 0; k < buttons.size(); ++k)
        if (box.clickedButton() == buttons[k]) return FirstTaskButton + static_cast<int>(k);
    // Closing the box without one of the added buttons being the one clicked.
    return TaskClosed;
}

std::optional<Dialogs::FileChoice> QtDialogs::openFile(const FileDialog& dialog) {
    return chooseFile(dialog, &QFileDialog::getOpenFileName);
}

std::optional<Dialogs::FileChoice> QtDialogs::saveFile(const FileDialog& dialog) {
    return chooseFile(dialog, &QFileDialog::getSaveFileName);
}

std::optional<Dialogs::FileChoice> QtDialogs::chooseFile(const FileDialog& dialog, FileDialogFunction show) {
    const QStringList filters = QtFileFilters(dialog.filter);
    QString selected = preselected(filters, dialog.filterIndex);
    // An empty folder proposes the bare file name; otherwise the name is joined onto the folder.
    const QString proposed =
        dialog.folder.empty() ? toQt(dialog.fileName) : QDir(toQt(dialog.folder)).filePath(toQt(dialog.fileName));
    // selected goes in as the preselected filter, and Qt writes into it the filter the user left.
    const QString path =
        show(parent_, toQt(dialog.title), proposed, filters.join(";;"), &selected, QFileDialog::Options());
    // An empty path means the user cancelled.
    if (path.isEmpty()) return std::nullopt;
    return FileChoice{fromQt(path), filterIndexOf(filters, selected)};
}

void QtDialogs::beep() {
    QApplication::beep();
}
