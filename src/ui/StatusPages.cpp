// The status pages: what the poll tick's family sections show, bound to the controls, the persistent
// status boxes and their "Clear status" buttons, and the encoder error log switch.
#include "ui/MainForm.h"

#include "ui/QtText.h"

#include "ui_TabCirvexStatus.h"
#include "ui_TabStrendoStatus.h"
#include "ui_TabSystemConfig.h"
#include "ui_TabVorkanStatus.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

// The three persistent-status boxes share one handler, and so do the three clear buttons. The
// handler reads all three boxes, so toggling any one of them recomputes every clear button and the
// bank selection.
void TMainForm::connectStatusPages() {
    for (QCheckBox* box :
         {vorkanStatus_->cbVorkanShowPersistentStatus, cirvexStatus_->cbCirvex4ShowPersistentStatus,
          strendoStatus_->cbStrendoPersistentStatus})
        connect(box, &QCheckBox::toggled, this, &TMainForm::cbVorkanShowPersistentStatusClick);
    for (QPushButton* button :
         {vorkanStatus_->btnVorkanClearPersistentStatus, cirvexStatus_->btnCirvex4ClearPersistent,
          strendoStatus_->btnStrendoSlearStatus})
        connect(button, &QPushButton::clicked, this, &TMainForm::btnClearPersistentStatusClick);
    connect(sys_->cbLogEncoderErrors, &QCheckBox::toggled, this, &TMainForm::cbLogEncoderErrorsClick);
}

// ---- Binding ---------------------------------------------------------------------------------------

QWidget* TMainForm::statusControl(const std::string& name) {
    // Each name is searched among the child widgets only once, and later calls use the cache.
    // Q_ASSERT_X fires only in debug builds. In other builds an unknown name caches nullptr, and
    // callers must handle that.
    if (const auto known = statusControls_.find(name); known != statusControls_.end()) return known->second;
    auto* control = findChild<QWidget*>(toQt(name));
    Q_ASSERT_X(control != nullptr, "statusControl", name.c_str());
    statusControls_.emplace(name, control);
    return control;
}

void TMainForm::showStatus(const StatusDisplay& display) {
    // The texts are kept for the recording rows before any widget changes, so a row copies what
    // this tick shows.
    keepShownTexts(display);
    for (const auto& [name, colour] : display.colours.entries()) {
        QWidget* panel = statusControl(name);
        const QColor shown(colour.r, colour.g, colour.b);
        // The colour is set only when the panel is not yet filling its background or shows a
        // different colour, so an unchanged colour is not applied again on every tick.
        if (panel != nullptr && (!panel->autoFillBackground() || panelColour(panel) != shown))
            setPanelColour(panel, shown);
    }
    for (const auto& [name, text] : display.texts.entries()) {
        QWidget* control = statusControl(name);
        // A null control fails every cast and is skipped. Controls that are not labels, group
        // boxes or buttons get no text.
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(displayText(text));
        else if (auto* group = qobject_cast<QGroupBox*>(control))
            group->setTitle(displayText(text));
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(displayText(text));
    }
    for (const auto& [name, hint] : display.hints.entries())
        if (QWidget* control = statusControl(name)) control->setToolTip(displayText(hint));
    for (const auto& [name, width] : display.widths.entries())
        if (QWidget* control = statusControl(name)) control->resize(width, control->height());
    for (const std::string& name : display.shown)
        if (QWidget* control = statusControl(name)) control->show();
    for (const std::string& line : display.logLines)
        appendLog(line);
}

// ---- Persistent status and the error log --------------------------------------------------------------

PersistentStatusBoxes TMainForm::persistentStatusBoxes() const {
    // The values are listed in the order Vorkan, Cirvex, Strendo, which must match the field order
    // of PersistentStatusBoxes.
    return {vorkanStatus_->cbVorkanShowPersistentStatus->isChecked(),
            cirvexStatus_->cbCirvex4ShowPersistentStatus->isChecked(),
            strendoStatus_->cbStrendoPersistentStatus->isChecked()};
}

void TMainForm::cbVorkanShowPersistentStatusClick() {
    const PersistentStatusBoxes boxes = persistentStatusBoxes();
    // Which clear buttons are enabled depends on both the encoder type and the box states.
    const PersistentStatusButtons buttons = persistentStatusButtons(session_.encoderType, boxes);
    vorkanStatus_->btnVorkanClearPersistentStatus->setEnabled(buttons.vorkanClearEnabled);
    cirvexStatus_->btnCirvex4ClearPersistent->setEnabled(buttons.cirvex4ClearEnabled);
    strendoStatus_->btnStrendoSlearStatus->setEnabled(buttons.strendoClearEnabled);
    // A failed select shows in the next tick's status reads; the click itself logs nothing.
    SelectPersistentStatusBank(session_, boxes, fields_.EncoderConnected);
}

void TMainForm::followPersistentStatusBox() {
    const PersistentStatusBoxes boxes = persistentStatusBoxes();
    // Only the Vorkan clear button is updated here; the Cirvex and Strendo buttons keep their
    // current state.
    vorkanStatus_->btnVorkanClearPersistentStatus->setEnabled(
        persistentStatusButtons(session_.encoderType, boxes).vorkanClearEnabled);
}

void TMainForm::btnClearPersistentStatusClick() {
    // Only a failed clear writes to the log, with the session's register error line.
    if (!ClearPersistentStatus(session_)) appendLog(registerErrorLine(session_));
}

void TMainForm::cbLogEncoderErrorsClick() {
    // Checking the box empties the log, and unchecking it keeps the log. In both cases the current
    // multiturn and singleturn values become the reference values for comparison.
    if (sys_->cbLogEncoderErrors->isChecked()) sys_->Memo1->clear();
    fields_.TestMtOld = session_.Position.MT_value;
    // The singleturn value is cast to int32_t to fit the stored field.
    fields_.TestStOld = static_cast<int32_t>(session_.Position.ST_value);
}
