// The air gap while an encoder is mounted: the installation chart of the Vorkan status page with
// its buttons, zero on touch, and the marker of the Cirvex air-gap bar.
#include "ui/MainForm.h"

#include "ui/InstallChart.h"
#include "ui/PageControl.h"
#include "ui/QtText.h"

#include "ui_MainForm.h"
#include "ui_TabCirvexStatus.h"
#include "ui_TabEncoderIdentification.h"
#include "ui_TabVorkanStatus.h"

#include <qcustomplot.h>

void TMainForm::connectAirGapPage() {
    connect(vorkanStatus_->cbAinstallDraw, &QCheckBox::toggled, this, &TMainForm::cbAinstallDrawClick);
    connect(vorkanStatus_->cbAinstallMultiple, &QCheckBox::toggled, this,
            &TMainForm::cbAinstallMultipleClick);
    connect(vorkanStatus_->btnAinstallClear, &QPushButton::clicked, this, &TMainForm::btnAinstallClearClick);
    connect(vorkanStatus_->btnACopyClipboard, &QPushButton::clicked, this,
            &TMainForm::btnACopyClipboardClick);
}

// The chart is replotted only when its data changed since it was last drawn.
void TMainForm::drawInstallChart() {
    if (installChart_.revision() == drawnChartRevision_) return;
    ShowInstallationChart(installChart_, airGapChart_);
    airGapChart_.chart->replot();
    drawnChartRevision_ = installChart_.revision();
}

void TMainForm::cbAinstallDrawClick() {
    installChart_.drawClick(vorkanStatus_->cbAinstallDraw->isChecked(), session_);
    drawInstallChart();
}

void TMainForm::cbAinstallMultipleClick() {
    installChart_.multipleClick(vorkanStatus_->cbAinstallMultiple->isChecked());
    drawInstallChart();
}

void TMainForm::btnAinstallClearClick() {
    installChart_.clearClick(session_);
    drawInstallChart();
}

void TMainForm::btnACopyClipboardClick() {
    CopyTextToClipboard(installChart_.copyDataText(session_.Signature));
}

void TMainForm::lblVorkanairGapDblClick() {
    ZeroAirGapOnTouch(session_);
    if (ui_->Page->isTabVisible(pageIndex("TabTest")))
        services_.dialogs.message(zeroOnTouchMessage(session_.InstallN));
    ident_->lblInstallCoeff->setText(
        displayText(installCoefficientsText(session_.InstallK, session_.InstallN)));
}

void TMainForm::placeCirvexMarker() {
    const QFrame* bar = cirvexStatus_->shCirvexBG;
    QFrame* marker = cirvexStatus_->shCirvexAcual;
    marker->move(marker->x(), cirvexMarkerTop(session_.AirGap, bar->y(), bar->height()));
}
