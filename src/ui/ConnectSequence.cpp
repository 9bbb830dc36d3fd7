// The connect sequence on the window's pages: the core's ConnectEncoder and RunConnectSequence
// read the encoder and call these steps of the window's ConnectView, which shape the window for the
// encoder's family.
#include "ui/MainForm.h"

#include "biss/ConnectRules.h"
#include "biss/ElectronicDataSheet.h"
#include "biss/EncoderConnect.h"
#include "biss/PositionSettings.h"
#include "biss/RegisterAccess.h"
#include "link/Transport.h"
#include "model/AirGap.h"
#include "ui/MaintenancePages.h"
#include "ui/PageControl.h"
#include "ui/QtText.h"
#include "util/NumberFormat.h"

#include "ui_MainForm.h"
#include "ui_TabBissRegisters.h"
#include "ui_TabCalibration.h"
#include "ui_TabCirvexConfig.h"
#include "ui_TabCirvexStatus.h"
#include "ui_TabEncoderIdentification.h"
#include "ui_TabPosition.h"
#include "ui_TabStrendoStatus.h"
#include "ui_TabTest.h"
#include "ui_TabUserMem.h"
#include "ui_TabVorkanConfig.h"
#include "ui_TabVorkanDebug.h"
#include "ui_TabVorkanStatus.h"

#include <QTimer>

namespace {

// The text and the panel colour both come from the core's checksum label, so a wrong checksum's
// red comes from there.
void showChecksum(QLabel* label, const EdsChecksumLabel& checksum) {
    label->setText(toQt(checksum.text));
    setPanelColour(label, toQColor(checksum.colour));
}

// A fold expression that calls setEnabled on each widget in argument order. Every pointer passed
// must be non-null.
template <typename... Widgets> void enableAll(bool enabled, Widgets*... widgets) {
    (widgets->setEnabled(enabled), ...);
}

// Only the top and height change; x and width stay. A band with top 40 and height 12 makes the
// shape span y 40 to 52.
void placeBand(QWidget* shape, BarBand band) {
    shape->setGeometry(shape->x(), band.top, shape->width(), band.height);
}

} // namespace

void TMainForm::connectConnectSequence() {
    connect(registers_->btnReadDirect, &QPushButton::clicked, this, &TMainForm::btnReadDirectClick);
    connect(ident_->btnReadEDS, &QPushButton::clicked, this, &TMainForm::btnReadEDSClick);
}

void TMainForm::btnReadDirectClick() {
    RunConnectSequence(session_, keptConnection_);
}

// restoreDesignState runs before any label is cleared. On the first connect it captures the design
// state, so the capture sees the pages as built. Because directRegistersRead later dereferences
// designState_, this step must run before it on the first connect.
void TMainForm::sequenceStarting() {
    restoreDesignState();
    for (QLabel* label :
         {registers_->pnl0x40, registers_->pnl0x41, registers_->pnl0x42, registers_->pnl0x44,
          registers_->pnl0x78, registers_->pnl0x7E, ident_->pnlDravikIdent, ident_->pnlDravikSerial,
          ident_->pnlDravikExtSerial, ident_->pnlEncoderFWrev, ident_->pnlEncoderProdParam,
          ident_->lblInstallCoeff, vorkanStatus_->pnlVorkanPosDiff})
        label->clear();
    // The status group gets its built width of 144 back and keeps its current height.
    vorkanStatus_->gbEncoderStatus->resize(144, vorkanStatus_->gbEncoderStatus->height());
    flipCommLamp();
}

// The register texts are shown first because forgetPreviousEncoder builds the encoder's identity
// from the texts of these same panels.
void TMainForm::directRegistersRead(const DirectRegisterTexts& shown) {
    showDirectRegisters(shown);
    forgetPreviousEncoder();

    PageControl* page = ui_->Page;
    page->hide();
    // The loop starts at 1, so the first tab is never hidden here. The page control stays hidden
    // while tabs are switched and is shown once at the end.
    for (int i = 1; i < page->count(); ++i)
        page->setTabVisible(i, false);
    SetPageVisible("TabBissRegisters", true, false);
    SetPageVisible("TabPosition", true, true);
    if (session_.EdsBank != 0xFFFF) SetPageVisible("TabEncoderIdentification", true, true);
    page->show();
}

// The clock is only raised to 64 MHz here. Otherwise it keeps its value, which goes back to the
// design clock only when forgetPreviousEncoder sees another encoder.
void TMainForm::identified() {
    const TEncoderSignature& sig = session_.Signature;
    ident_->pnlEncoderType->setText(toQt(encoderTypeText(session_.encoderType)));
    ident_->pnlDravikSerial->setText(toQt(sig.SerialNumber));
    ident_->pnlDravikIdent->setText(toQt(sig.PartNumber));
    ident_->pnlDravikExtSerial->setText(toQt(sig.ExtendedSerial));
    debug_->seDolzinaKode->setValue(session_.CodeLength);
    if (RunsAt64Mhz(sig.PartNumber)) fields_.EncClockMhz = 64.0f;
}

void TMainForm::warn(const std::string& text) {
    services_.dialogs.message(text);
}

void TMainForm::familyChosen(const PositionUnits& units) {
    const TEncoderSignature& sig = session_.Signature;
    // The panel is shown before selectFamilyPages, so that the types without those fields can hide
    // it again.
    vorkanConfig_->pnlVorkanConfigNonFS->show();
    selectFamilyPages(units);

    ident_->pnlEncoderFWrev->setText(toQt(sig.FWverStr));
    // Three lines joined by CRLF, for example "Part number: P\r\nSerial number: S\r\nFirmware: F".
    // The same text goes to all three status pages.
    const QString serialText = displayText("Part number: " + sig.PartNumber + "\r\n" + "Serial number: " +
                                           sig.SerialNumber + "\r\n" + "Firmware: " + sig.FWverStr);
    for (QLabel* label :
         {vorkanStatus_->lblVorkanSerial, cirvexStatus_->lblCirvexSerial, strendoStatus_->lblStrendoSerial})
        label->setText(serialText);
    // A zero ProdParamVer disables the label and panel and leaves the panel empty, as
    // sequenceStarting cleared it.
    const bool prodParam = sig.ProdParamVer != 0;
    enableAll(prodParam, ident_->lblEncoderProdParam, ident_->pnlEncoderProdParam);
    if (prodParam) ident_->pnlEncoderProdParam->setText(toQt("0x" + hexText(sig.ProdParamVer, 8)));
}

// Another maker's encoder is shown by its direct registers alone: nothing of the previous encoder's
// identification may stay behind to choose its sections, messages or controls.
void TMainForm::foreignEncoder() {
    // Only the type text changes. The pages stay as directRegistersRead set them.
    ident_->pnlEncoderType->setText(toQt(encoderTypeText(EncoderTypes::Unknown)));
}

void TMainForm::sequenceEnded() {
    applyVorkanChecks();
    maintenance_->applyFieldRules();
    followPersistentStatusBox();
}

// The identification or the data sheet failed, or the direct registers could not be read.
void TMainForm::identificationFailed(const std::string& reason) {
    // The failure is logged and shown, and the encoder is marked disconnected. The interface
    // search restarts only when the position's ErrComm says the link was lost.
    appendLog(IdentificationErrorText(reason));
    services_.dialogs.message("Error: " + reason);
    fields_.EncoderConnected = false;
    // The link itself failed: the interface is searched for again.
    if (linkLost(session_.Position.ErrComm)) initTimer_->start();
}

// Every register panel is overwritten on each read, including the 0x43 panel that sequenceStarting
// does not clear.
void TMainForm::showDirectRegisters(const DirectRegisterTexts& shown) {
    registers_->pnl0x40->setText(toQt(shown.bankSelect));
    registers_->pnl0x41->setText(toQt(shown.edsBank));
    registers_->pnl0x42->setText(toQt(shown.profileId));
    registers_->lbl0x42->setText(toQt(shown.profileName));
    registers_->pnl0x43->setText(toQt(shown.scdLength));
    registers_->lbl0x43->setText(toQt(shown.scdLengthText));
    registers_->pnl0x44->setText(toQt(shown.serial));
    registers_->pnl0x78->setText(toQt(shown.deviceId));
    registers_->pnl0x7E->setText(toQt(shown.manufacturer));
    registers_->lblManufIDTxt->setText(toQt(shown.makerName));
}

// Each case hides or shows pages for its types. After the switch, the debug-save checkbox is
// enabled only for Vorkan2Old, Vorkan2 and Vorkan4, and this holds for every type, the default
// case included.
void TMainForm::selectFamilyPages(const PositionUnits& units) {
    using namespace EncoderTypes;
    const EncoderType type = session_.encoderType;
    const TEncoderSignature& sig = session_.Signature;

    switch (type) {
    case Vorkan2Old:
    case Vorkan2:
    case Vorkan4:
    case VorkanHighAccuracy:
    case VorkanFs: {
        // The High Accuracy and FS types have no configuration fields of the older ones.
        const bool fs = type == VorkanHighAccuracy || type == VorkanFs;
        showIdentificationView();
        // A single-turn type of the fs pair gets neither the configuration page nor the
        // calibration page. A multiturn one gets the configuration page only.
        if (!fs || sig.Multiturn) SetPageVisible("TabVorkanConfig", true, false);
        if (fs)
            vorkanConfig_->pnlVorkanConfigNonFS->hide();
        else
            SetPageVisible("TabCalibration", true, false);
        SetPageVisible("TabVorkanStatus", true, true);
        ui_->Page->show();
        applyResolutionDefaults("deg");
        // Appends to the type text set by identified: a type text T becomes "T (extended air
        // gap)".
        if (sig.Deze) ident_->pnlEncoderType->setText(ident_->pnlEncoderType->text() + " (extended air gap)");
        ident_->lblInstallCoeff->setText(
            displayText(installCoefficientsText(session_.InstallK, session_.InstallN)));
        break;
    }
    case Cirvex:
    case CirvexBbm4: {
        showIdentificationView();
        SetPageVisible("TabCirvexConfig", true, false);
        SetPageVisible("TabCirvexStatus", true, true);
        SetPageVisible("TabCalibration", true, false);
        // The three group flags come from the type, part number and firmware SVN together, and
        // each group is shown or hidden by its own flag.
        const CirvexBbmGroups groups = CirvexBbmGroupsFor(type, sig.PartNumber, sig.FWverSVN);
        cirvexStatus_->grpCirvex4BBM->setVisible(groups.bbm4);
        cirvexStatus_->grpCirvex1BBM->setVisible(groups.bbm1);
        cirvexStatus_->grpCirvex1BBM_PVL->setVisible(groups.bbm1Pvl);
        ui_->Page->show();
        sizeCirvexGapBar();
        applyResolutionDefaults("deg");
        // The persistent-status controls are enabled only for CirvexBbm4 and disabled for plain
        // Cirvex.
        enableAll(type == CirvexBbm4, cirvexStatus_->cbCirvex4ShowPersistentStatus,
                  cirvexStatus_->btnCirvex4ClearPersistent);
        break;
    }
    case Telvo: {
        // The BiSS Registers page stays: a Telvo gets no identification view.
        SetPageVisible("TabVorkanConfig", true, false);
        SetPageVisible("TabVorkanStatus", true, true);
        // These types take resolution and unit straight from the data sheet's units instead of the
        // 360-per-revolution defaults.
        setResolution(units.nominator, units.denominator);
        pos_->edUnit->setText(toQt(units.unit));
        break;
    }
    case StrendoLinear: {
        setResolution(units.nominator, units.denominator);
        pos_->edUnit->setText(toQt(units.unit));
        showIdentificationView();
        SetPageVisible("TabStrendoStatus", true, true);
        SetPageVisible("TabStrendoConfig", true, false);
        SetPageVisible("TabCalibration", false, false);
        ui_->Page->show();
        break;
    }
    case StrendoRotary: {
        showIdentificationView();
        SetPageVisible("TabStrendoStatus", true, true);
        SetPageVisible("TabStrendoConfig", true, false);
        // A part number beginning with either prefix gets no calibration page. Any other rotary
        // part gets it.
        const bool noCalibration = sig.PartNumber.starts_with("ZWG") || sig.PartNumber.starts_with("ZXG");
        SetPageVisible("TabCalibration", !noCalibration, false);
        ui_->Page->show();
        // A rotary encoder counts in degrees, also after a linear one was connected.
        applyResolutionDefaults("deg");
        break;
    }
    default:
        // The Quendo and the generic types keep the pages of the direct registers.
        break;
    }
    test_->cbShranjujMeritveDebug->setEnabled(type == Vorkan2Old || type == Vorkan2 || type == Vorkan4);
}

// Every caller in this file shows the page control again once its pages are chosen.
void TMainForm::showIdentificationView() {
    ui_->Page->hide();
    SetPageVisible("TabBissRegisters", false, false);
    SetPageVisible("TabEncoderIdentification", true, false);
}

// 360 units per revolution over the data sheet's counts per revolution.
void TMainForm::applyResolutionDefaults(const char* unit) {
    // The resolution is set first, then both length handlers run, so they see the new resolution.
    setResolution(360, 1);
    sePosMTlenChange();
    sePosSTlenChange();
    pos_->edUnit->setText(QString::fromLatin1(unit));
}

void TMainForm::sizeCirvexGapBar() {
    QWidget* background = cirvexStatus_->shCirvexBG;
    // The background gets its fixed height before the bands are computed from its y, so each band
    // is placed against the final bar.
    background->resize(background->width(), CirvexBarHeight);
    const CirvexGapBar bar = CirvexGapBarFor(background->y(), session_);
    placeBand(cirvexStatus_->shCirvexErrHi, bar.errHi);
    placeBand(cirvexStatus_->shCirvexWrnHi, bar.warnHi);
    placeBand(cirvexStatus_->shCirvexOk, bar.ok);
    placeBand(cirvexStatus_->shCirvexWrnLo, bar.warnLo);
    placeBand(cirvexStatus_->shCirvexErrLo, bar.errLo);
}

// The controls the Vorkan types' firmware has (its warning came with the core's sequence); a Quendo
// takes its frame layout from its chip instead.
void TMainForm::applyVorkanChecks() {
    const EncoderType type = session_.encoderType;
    const TEncoderSignature& sig = session_.Signature;
    // The Quendo type takes its frame lengths from the session. Any type not listed here gets no
    // change.
    if (type == EncoderTypes::Quendo) return setFrameLengths(session_.MTlen, session_.STlen);
    if (type != EncoderTypes::Vorkan2Old && type != EncoderTypes::Vorkan2 && type != EncoderTypes::Vorkan4)
        return;

    // The configuration fields follow the core's rules (MaintenancePages::applyFieldRules).
    const VorkanControls controls = VorkanControlsFor(type, sig, session_.MTlen);
    vorkanConfig_->lblAC_WriteProtect->setVisible(controls.writeProtect);
    vorkanStatus_->cbVorkanShowPersistentStatus->setEnabled(controls.persistentStatus);
    enableAll(controls.extendedSerial, ident_->pnlDravikExtSerial, ident_->lblEncoderExtSerial);
}

// The data sheet as the Encoder identification page shows it. A wrong checksum is shown in red,
// but the part's values are still used.
void TMainForm::btnReadEDSClick() {
    // The flag passed is whether the 0x42 profile label, set by showDirectRegisters, contains
    // "BP3". It is read from the label, not from the session.
    dataSheetRead(ReadEdsForDisplay(session_, registers_->lbl0x42->text().contains(QStringLiteral("BP3"))));
}

void TMainForm::dataSheetRead(const EdsDisplay& shown) {
    // Each part of the display is optional, and only the parts that were set are applied.
    if (shown.commonText) {
        ident_->lblEDS1->setText(displayText(*shown.commonText));
        // repaint paints the text at once instead of at the next event loop pass.
        ident_->lblEDS1->repaint();
    }
    if (shown.commonChecksum) showChecksum(ident_->lblEDS1checksum, *shown.commonChecksum);
    if (shown.userBankRangeSet) {
        // The range is set before the value, because a spin box clamps setValue to its current
        // range. With an old range of 0–3, setting 4 first would leave 3.
        userMem_->seUserMemBankSel->setRange(session_.UserBankFirst, session_.UserBankLast);
        userMem_->seUserMemBankSel->setValue(session_.UserBankFirst);
    }
    if (shown.profileText) ident_->lblEDS2->setText(displayText(*shown.profileText));
    if (shown.profileChecksum) showChecksum(ident_->lblEDS2checksum, *shown.profileChecksum);
    if (shown.frameLengthsSet) setFrameLengths(session_.MTlen, session_.STlen);
    // The data lengths on the position page are those just read, before any page switch.
    pos_->lblEDSreportDataLen->setText(displayText(edsReportDataLenText(session_)));
    // The log lines are appended in the order the core produced them.
    for (const std::string& line : shown.logLines)
        appendLog(line);
}
