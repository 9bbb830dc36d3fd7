/*
 * Binds the configuration pages, the presets, the factory reset and the BiSS Registers page to the
 * core's configuration procedures. Each control named in the ConfigRecord is looked up once by
 * objectName. gather copies the widgets' state into record_, a procedure works on that record
 * through ConfigTools with this object as its host, and scatter puts the record back on the
 * widgets. While a procedure runs, the host calls (log, show, progress, the comm lamp) reach back
 * into the window and repaint at once. The BiSS Registers handlers call the register functions
 * directly and do not use the record.
 */
#include "ui/MaintenancePages.h"

#include "maintenance/Presets.h"
#include "ui/MainForm.h"
#include "biss/RegisterAccess.h"
#include "ui/QtText.h"

#include "ui_MainForm.h"
#include "ui_TabBissRegisters.h"
#include "ui_TabCalibration.h"
#include "ui_TabCirvexConfig.h"
#include "ui_TabEncoderIdentification.h"
#include "ui_TabStrendoConfig.h"
#include "ui_TabSystemConfig.h"
#include "ui_TabVorkanConfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

// Calls setEnabled only when the widget's own flag disagrees with the wanted state.
// WA_ForceDisabled set means the widget itself is disabled, so enabled=true with the flag set, or
// enabled=false with it clear, changes it; every other case leaves the widget alone.
void showEnabled(QWidget* widget, bool enabled) {
    if (widget->testAttribute(Qt::WA_ForceDisabled) == enabled) widget->setEnabled(enabled);
}

// These three labels carry the checksum verdict in their panel colour as well as in their text.
bool isChecksumLabel(std::string_view name) {
    return name == "lblCkecksumConfigVorkan" || name == "lblCkecksumConfigCirvex" || name == "lblStrendoChecksum";
}

} // namespace

// A name in the record with no widget of that objectName stays out of controls_, so gather and
// scatter skip it; the first gather then makes record_ match the pages as built.
MaintenancePages::MaintenancePages(TMainForm& form) : form_(form) {
    for (const auto& [name, control] : record_.controls()) {
        (void)control;
        QWidget* widget = form_.findChild<QWidget*>(QString::fromStdString(name));
        if (widget != nullptr) controls_.emplace(name, widget);
    }
    gather();

    auto& f = form_;
    // Binds a button's click to a member handler of this object; the window is the connection's
    // context, so the connection ends with the window.
    const auto on = [&f, this](auto* button, void (MaintenancePages::*handler)()) {
        QObject::connect(button, &QAbstractButton::clicked, &f, [this, handler] { (this->*handler)(); });
    };
    // The three Read buttons go to the window's own handlers, not to this object's.
    QObject::connect(f.vorkanConfig_->btnVorkanconfigRead, &QAbstractButton::clicked, &f,
                     [&f] { f.btnVorkanconfigReadClick(); });
    QObject::connect(f.cirvexConfig_->btnCirvexConfigRead, &QAbstractButton::clicked, &f,
                     [&f] { f.btnCirvexConfigReadClick(); });
    QObject::connect(f.strendoConfig_->btnStrendoReadConfig, &QAbstractButton::clicked, &f,
                     [&f] { f.btnStrendoReadConfigClick(); });
    on(f.vorkanConfig_->btnVorkanconfigWrite, &MaintenancePages::btnVorkanconfigWriteClick);
    on(f.cirvexConfig_->btnCirvexConfigWrite, &MaintenancePages::btnCirvexConfigWriteClick);
    on(f.strendoConfig_->btnStrendoWriteConfig, &MaintenancePages::btnStrendoWriteConfigClick);
    // Vorkan and Cirvex share one handler each for the multiturn preset, the zero and the factory
    // reset; the procedure itself works out which family applies.
    on(f.vorkanConfig_->btnAC_NewMultiturnPreset, &MaintenancePages::btnAC_OC_NewMultiturnClick);
    on(f.cirvexConfig_->btnOC_NewMultiturn, &MaintenancePages::btnAC_OC_NewMultiturnClick);
    on(f.vorkanConfig_->btnVorkanSetZero, &MaintenancePages::btnVorkanCirvexSetZeroClick);
    on(f.cirvexConfig_->btnCirvexZero, &MaintenancePages::btnVorkanCirvexSetZeroClick);
    on(f.strendoConfig_->btnStrendoSetZero, &MaintenancePages::btnStrendoSetZeroClick);
    on(f.vorkanConfig_->btnAC_ResetToFactory, &MaintenancePages::btnResetToFactoryClick);
    on(f.cirvexConfig_->btnOC_ResetToFactory, &MaintenancePages::btnResetToFactoryClick);
    on(f.strendoConfig_->btnStrendoResetFactory, &MaintenancePages::btnResetToFactoryClick);
    on(f.registers_->btn0x48wr, &MaintenancePages::btn0x48wrClick);
    on(f.registers_->btn0x49wr, &MaintenancePages::btn0x49wrClick);
    on(f.registers_->btnBankRead, &MaintenancePages::btnBankReadClick);
    on(f.registers_->btnSaveAllBanks, &MaintenancePages::btnSaveAllBanksClick);
    // Every change of the bank number reads that bank again at once.
    QObject::connect(f.registers_->seBankSelect, &QSpinBox::valueChanged, &f, [this] { seBankSelectChange(); });
}

// ---- record and controls --------------------------------------------------------------------------

void MaintenancePages::gather() {
    for (const auto& [name, widget] : controls_) {
        ConfigControl& c = record_.at(name);
        // The control's own flag: a disabled page or frame around it says nothing about the field.
        c.enabled = !widget->testAttribute(Qt::WA_ForceDisabled);
        switch (c.kind) {
        case ConfigControlKind::Edit:
            // A widget that is not of the class its kind expects leaves the control's previous
            // text in the record.
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) c.text = fromQt(edit->text());
            break;
        case ConfigControlKind::Label:
            if (auto* label = qobject_cast<QLabel*>(widget)) c.text = fromQt(label->text());
            // The label shows the tone it has now: a connect may have given it its look as built.
            if (isChecksumLabel(name)) {
                // The colour is compared exactly, so any colour other than the two checksum
                // colours reads back as Plain.
                const QColor colour = panelColour(widget);
                c.tone = colour == toQColor(ChecksumGood)  ? LabelTone::Good
                         : colour == toQColor(ChecksumBad) ? LabelTone::Bad
                                                           : LabelTone::Plain;
            }
            break;
        case ConfigControlKind::Choice:
            if (auto* box = qobject_cast<QComboBox*>(widget))
                c.text = box->currentIndex() < 0 ? std::string() : std::to_string(box->currentIndex());
            break;
        case ConfigControlKind::Check:
            if (auto* box = qobject_cast<QCheckBox*>(widget)) c.text = box->isChecked() ? "1" : "0";
            break;
        case ConfigControlKind::Caption: break;
        }
    }
}

void MaintenancePages::scatter(const ConfigRecord& record) {
    for (const auto& [name, widget] : controls_) {
        const ConfigControl& c = record.at(name);
        showEnabled(widget, c.enabled);
        switch (c.kind) {
        case ConfigControlKind::Edit:
            // The edit is written only when its text differs from the record's.
            if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && fromQt(edit->text()) != c.text)
                edit->setText(toQt(c.text));
            break;
        case ConfigControlKind::Label:
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                label->setText(displayText(c.text));
                if (isChecksumLabel(name)) {
                    // The Plain tone gives the label the window palette's Button colour, not a
                    // checksum colour.
                    const QColor colour = c.tone == LabelTone::Good  ? toQColor(ChecksumGood)
                                          : c.tone == LabelTone::Bad ? toQColor(ChecksumBad)
                                                                     : form_.palette().color(QPalette::Button);
                    setPanelColour(label, colour);
                }
            }
            break;
        case ConfigControlKind::Choice:
            if (auto* box = qobject_cast<QComboBox*>(widget)) {
                const std::optional<int> index =
                    c.text.empty() ? std::optional<int>(-1) : std::optional<int>(std::atoi(c.text.c_str()));
                // An index outside the list clears the selection: "3" in a box of three items (0
                // to 2) gives -1.
                box->setCurrentIndex(*index >= 0 && *index < box->count() ? *index : -1);
            }
            break;
        case ConfigControlKind::Check:
            // Only the text "1" checks the box; any other text unchecks it.
            if (auto* box = qobject_cast<QCheckBox*>(widget)) box->setChecked(c.text == "1");
            break;
        case ConfigControlKind::Caption: break;
        }
    }
}

// Gathers first, so the procedure starts from what the pages show now. After the procedure
// returns, scatter puts its changes back, and the procedure's result is passed on when it has one.
template <typename Procedure> auto MaintenancePages::run(Procedure procedure) {
    gather();
    ConfigTools tools{form_.session_, form_.services_.clock, form_.services_.pump, form_.services_.dialogs, *this,
                      record_};
    if constexpr (std::is_void_v<decltype(procedure(tools))>) {
        procedure(tools);
        scatter(record_);
    } else {
        auto result = procedure(tools);
        scatter(record_);
        return result;
    }
}

// Applies the field rules to the current screen values but writes back only the enabled states; no
// value on the page changes.
void MaintenancePages::applyFieldRules() {
    gather();
    ApplyFieldRules(record_, form_.session_);
    for (const auto& [name, widget] : controls_)
        showEnabled(widget, record_.at(name).enabled);
}

// ---- ConfigHost -----------------------------------------------------------------------------------

void MaintenancePages::log(std::string_view line) {
    form_.appendLog(line);
}

void MaintenancePages::show(const ConfigRecord& record) {
    scatter(record);
    // repaint draws the checksum and zero-status labels at once, before control returns to the
    // event loop, so they are current while the procedure is still running.
    for (const char* name : {"lblCkecksumConfigVorkan", "lblCkecksumConfigCirvex", "lblStrendoChecksum",
                             "lblVorkanZeroStatus", "lblCirvexZeroStatus", "lblStrendoZeroStatus"})
        if (const auto found = controls_.find(std::string_view(name)); found != controls_.end())
            found->second->repaint();
}

void MaintenancePages::flipCommLamp() {
    form_.flipCommLamp();
    // Repainted at once for the same reason: the lamp must flip visibly during a procedure that
    // keeps the event loop busy.
    form_.ui_->pnlComm->repaint();
}

void MaintenancePages::setBusy(bool busy) {
    busyCursor_.setBusy(busy);
}

void MaintenancePages::switchEncoderPower(bool on) {
    (on ? form_.sys_->rbEncoderPowerOn : form_.sys_->rbEncoderPowerOff)->setChecked(true);
}

ActivePage MaintenancePages::activePage() const {
    // Checked in this order and the first match wins; any other page gives ActivePage::Other.
    if (form_.activePageIs("TabVorkanConfig")) return ActivePage::VorkanConfig;
    if (form_.activePageIs("TabCirvexConfig")) return ActivePage::CirvexConfig;
    if (form_.activePageIs("TabStrendoConfig")) return ActivePage::StrendoConfig;
    if (form_.activePageIs("TabCalibration")) return ActivePage::Calibration;
    return ActivePage::Other;
}

void MaintenancePages::encoderLost() {
    // Clears the connected flag in the fields the window shares with the poll cycle.
    form_.fields_.EncoderConnected = false;
}

void MaintenancePages::readDataSheet() {
    form_.btnReadEDSClick();
}

void MaintenancePages::progress(std::string_view text) {
    // Progress shows on lblSaveAllBanks and is repainted at once, so each step appears while the
    // save is still running.
    form_.registers_->lblSaveAllBanks->setText(toQt(text));
    form_.registers_->lblSaveAllBanks->repaint();
}

// ---- handlers -------------------------------------------------------------------------------------

void MaintenancePages::btnVorkanconfigReadClick() {
    // Each configuration handler is a single run with its procedure; gathering and scattering
    // happen inside run.
    run(ReadVorkanConfig);
}
void MaintenancePages::btnCirvexConfigReadClick() {
    run(ReadCirvexConfig);
}
void MaintenancePages::btnStrendoReadConfigClick() {
    run(ReadStrendoConfig);
}
void MaintenancePages::btnVorkanconfigWriteClick() {
    run(WriteVorkanConfig);
}
void MaintenancePages::btnCirvexConfigWriteClick() {
    run(WriteCirvexConfig);
}
void MaintenancePages::btnStrendoWriteConfigClick() {
    run(WriteStrendoConfig);
}
void MaintenancePages::btnAC_OC_NewMultiturnClick() {
    run(SetMultiturnCounter);
}
void MaintenancePages::btnVorkanCirvexSetZeroClick() {
    run(SetZeroHere);
}
void MaintenancePages::btnStrendoSetZeroClick() {
    run(SetStrendoZeroHere);
}
void MaintenancePages::btnResetToFactoryClick() {
    run(ResetToFactory);
}

void MaintenancePages::btn0x48wrClick() {
    // Sends the raw text of ed0x48 to the Key register; parsing it and reporting bad input are
    // left to WriteRegisterFromText.
    WriteRegisterFromText(form_.session_, form_.services_.dialogs, *this, Registers::Key,
                          fromQt(form_.registers_->ed0x48->text()));
}

void MaintenancePages::btn0x49wrClick() {
    WriteRegisterFromText(form_.session_, form_.services_.dialogs, *this, Registers::Command,
                          fromQt(form_.registers_->ed0x49->text()));
}

void MaintenancePages::btnBankReadClick() {
    QTableWidget* grid = form_.registers_->stgrBank;
    // Sets the grid to 64 rows by 3 columns and clears it before the read, so a failed read leaves
    // an empty grid rather than the previous bank.
    grid->setRowCount(64);
    grid->setColumnCount(3);
    grid->clearContents();
    const auto rows = ReadBankForGrid(form_.session_, *this, static_cast<uint8_t>(form_.registers_->seBankSelect->value()));
    // An empty result means the read failed; nothing is filled in.
    if (!rows) return;
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 3; ++column)
            grid->setItem(row, column, new QTableWidgetItem(toQt((*rows)[row][column])));
}

void MaintenancePages::seBankSelectChange() {
    btnBankReadClick();
}

void MaintenancePages::btnSaveAllBanksClick() {
    // The identification, serial, 0x78 and 0x7E panels are passed to SaveAllBanks together.
    // fileDialogs_ opens its dialog in the technician's folder.
    const AllBanksLabels labels{fromQt(form_.ident_->pnlDravikIdent->text()), fromQt(form_.ident_->pnlDravikSerial->text()),
                                fromQt(form_.registers_->pnl0x78->text()), fromQt(form_.registers_->pnl0x7E->text())};
    SaveAllBanks(form_.session_, form_.fileDialogs_, *this, labels);
}
