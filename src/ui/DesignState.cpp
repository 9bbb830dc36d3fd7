// The window's displays given back to their look as built, at every connect; and what belongs to
// one encoder (its position settings, its installation chart, its clock) forgotten when another
// one is connected.
#include "ui/DesignState.h"

#include "ui/MainForm.h"
#include "ui/PageControl.h"
#include "ui/QtText.h"

#include "ui_MainForm.h"
#include "ui_TabBissRegisters.h"
#include "ui_TabCirvexConfig.h"
#include "ui_TabCirvexStatus.h"
#include "ui_TabEncoderIdentification.h"
#include "ui_TabPosition.h"
#include "ui_TabStrendoConfig.h"
#include "ui_TabStrendoStatus.h"
#include "ui_TabTest.h"
#include "ui_TabUserMem.h"
#include "ui_TabVorkanConfig.h"
#include "ui_TabVorkanDebug.h"
#include "ui_TabVorkanErrorMap.h"
#include "ui_TabVorkanStatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// The encoder clock until a part number says otherwise.
constexpr float DesignEncoderClockMhz = 72.0f;

bool isDisplay(const QWidget* widget) {
    return qobject_cast<const QFrame*>(widget) != nullptr || qobject_cast<const QGroupBox*>(widget) != nullptr;
}

bool holdsValue(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) != nullptr || qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr;
}

bool named(const QWidget* widget) {
    return !widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_"));
}

QString textOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    return {};
}

void setTextOf(QWidget* widget, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text() != text) label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        if (group->title() != text) group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (edit->text() != text) edit->setText(text);
    }
}

} // namespace

// ---- DesignState ------------------------------------------------------------------------------------

void DesignState::add(QWidget* widget, Look::Kind kind, When when) {
    Look look;
    look.widget = widget;
    look.kind = kind;
    look.when = when;
    look.hidden = widget->isHidden();
    // The control's own flag: a disabled frame around it says nothing about the control.
    look.enabled = !widget->testAttribute(Qt::WA_ForceDisabled);
    look.text = textOf(widget);
    if (const auto* list = qobject_cast<const QComboBox*>(widget)) look.index = list->currentIndex();
    if (const auto* box = qobject_cast<const QCheckBox*>(widget)) look.checked = box->isChecked();
    look.hint = widget->toolTip();
    look.geometry = widget->geometry();
    look.autoFill = widget->autoFillBackground();
    look.palette = widget->palette();
    looks_.push_back(std::move(look));
}

void DesignState::captureDisplays(QWidget* root, When when) {
    if (isDisplay(root)) add(root, Look::Kind::Whole, when);
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (isDisplay(widget) && named(widget)) add(widget, Look::Kind::Whole, when);
}

void DesignState::captureState(QWidget* control, When when) {
    add(control, Look::Kind::State, when);
}

void DesignState::captureValues(QWidget* root, When when) {
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (holdsValue(widget) && named(widget)) add(widget, Look::Kind::Values, when);
}

void DesignState::captureValue(QCheckBox* box, When when) {
    add(box, Look::Kind::Values, when);
}

void DesignState::leaveVisibility(const QWidget* control) {
    for (Look& look : looks_)
        if (look.widget == control) look.keepVisibility = true;
}

void DesignState::captureChart(QCustomPlot* chart, When when) {
    ChartLook look{chart, when, {}};
    for (QCPAxisRect* rect : chart->axisRects())
        for (QCPAxis* axis : rect->axes())
            look.ranges.emplace_back(axis, axis->range());
    charts_.push_back(std::move(look));
}

void DesignState::restore(When when) const {
    for (const Look& look : looks_)
        if (look.widget && look.when == when) restoreLook(look);
    for (const ChartLook& look : charts_)
        if (look.chart && look.when == when) restoreChart(look);
}

void DesignState::restoreChart(const ChartLook& look) {
    QCustomPlot* chart = look.chart;
    bool changed = false;
    for (int i = 0; i < chart->plottableCount(); ++i) {
        QCPAbstractPlottable* series = chart->plottable(i);
        if (auto* graph = qobject_cast<QCPGraph*>(series); graph != nullptr && !graph->data()->isEmpty()) {
            graph->data()->clear();
            changed = true;
        } else if (auto* curve = qobject_cast<QCPCurve*>(series); curve != nullptr && !curve->data()->isEmpty()) {
            curve->data()->clear();
            changed = true;
        }
    }
    for (const auto& [axis, range] : look.ranges)
        if (axis && axis->range() != range) {
            axis->setRange(range);
            changed = true;
        }
    if (changed) chart->replot();
}

void DesignState::restoreLook(const Look& look) {
    QWidget* widget = look.widget;
    if (look.kind != Look::Kind::State) {
        // Giving back a value is no edit of the user's: it runs none of the control's handlers.
        const QSignalBlocker quiet(widget);
        setTextOf(widget, look.text);
        if (auto* list = qobject_cast<QComboBox*>(widget); list != nullptr && list->currentIndex() != look.index)
            list->setCurrentIndex(look.index);
        if (auto* box = qobject_cast<QCheckBox*>(widget); box != nullptr && box->isChecked() != look.checked)
            box->setChecked(look.checked);
        const QColor designColour = look.palette.color(QPalette::Window);
        if (look.autoFill) {
            // Through the panel colour, so that the panel's described state follows it.
            if (!widget->autoFillBackground() || panelColour(widget) != designColour)
                setPanelColour(widget, designColour);
        } else if (widget->autoFillBackground()) {
            widget->setAutoFillBackground(false);
            widget->setPalette(look.palette);
        }
    }
    if (look.kind == Look::Kind::Values) {
        if (widget->testAttribute(Qt::WA_ForceDisabled) == look.enabled) widget->setEnabled(look.enabled);
        return;
    }
    if (look.kind == Look::Kind::Whole) {
        if (widget->toolTip() != look.hint) widget->setToolTip(look.hint);
        if (widget->geometry() != look.geometry) widget->setGeometry(look.geometry);
    }
    if (!look.keepVisibility && widget->isHidden() != look.hidden) widget->setVisible(!look.hidden);
    if (widget->testAttribute(Qt::WA_ForceDisabled) == look.enabled) widget->setEnabled(look.enabled);
}

// ---- The window --------------------------------------------------------------------------------------

// Captured once, from the pages as built, at the first connect (nothing before it touches them): the
// displays that the connect sequence and the status sections fill per family, and the controls
// they enable or show for some types only.
void TMainForm::captureDesignState() {
    designState_ = new DesignState(this);
    DesignState& design = *designState_;
    const auto page = [this](std::string_view name) { return ui_->Page->page(pageIndex(name)); };
    for (const char* name : {"TabEncoderIdentification", "TabVorkanStatus", "TabCirvexStatus", "TabStrendoStatus"})
        design.captureDisplays(page(name));
    design.captureDisplays(userMem_->grpDiagnosticData);
    // What the configuration reads and the calibration monitor show of the encoder connected last.
    for (const char* name : {"TabVorkanConfig", "TabCirvexConfig", "TabStrendoConfig", "TabCalibration"})
        design.captureValues(page(name));
    design.captureValue(strendoConfig_->cbStrendoCountDir);
    // The error map, the sensor samples and the bank read last, by the user, of that encoder.
    for (const char* name : {"TabVorkanErrorMap", "TabVorkanDebug", "TabUserMem"})
        design.captureValues(page(name));
    design.captureChart(errorMap_->ChartErrMap);
    design.captureChart(debug_->ChartDebug);
    // Advanced mode shows the installation coefficients; that stays the user's choice.
    design.leaveVisibility(ident_->grpInstallCoeff);

    for (QWidget* control : std::initializer_list<QWidget*>{
             vorkanConfig_->pnlVorkanConfigNonFS, vorkanConfig_->edAC_WriteProtect,
             vorkanConfig_->lbl_edAC_WriteProtect, vorkanConfig_->lblAC_WriteProtect, vorkanConfig_->edAC_MTarc,
             vorkanConfig_->lblAC_MtErrArc, vorkanConfig_->lblAC_MTarc, vorkanConfig_->lblAC_NewMultiturnPreset,
             vorkanConfig_->btnAC_NewMultiturnPreset, vorkanConfig_->edAC_NewMultiturnPreset,
             vorkanConfig_->edAC_PosFiltSpeed, vorkanConfig_->lblAC_PosFiltSpeed,
             vorkanStatus_->cbVorkanShowPersistentStatus, cirvexStatus_->cbCirvex4ShowPersistentStatus,
             cirvexStatus_->btnCirvex4ClearPersistent, cirvexConfig_->lblBBM4maxAccel,
             cirvexConfig_->ddBBM4maxAcceleration, test_->cbShranjujMeritveDebug})
        design.captureState(control);

    design.codeLength = debug_->seDolzinaKode->value();
    design.position = {pos_->sePosMTlen->value(), pos_->sePosSTlen->value(), pos_->seNominator->value(),
                       pos_->seDenominator->value(), pos_->edUnit->text()};
}

// The start of every connect: whatever the previous encoder's connect and status runs set is given
// back, and the new encoder's connect sets its own again.
void TMainForm::restoreDesignState() {
    if (designState_ == nullptr) return captureDesignState();
    designState_->restore(DesignState::When::EveryConnect);
    debug_->seDolzinaKode->setValue(designState_->codeLength);
}

// After the direct registers are read: when they name another encoder than the one connected last,
// what the user and the window had set up for that one is forgotten: the position's frame
// structure, resolution and unit (a reconnect of the same encoder keeps them), the configuration
// and calibration values, the installation chart with its threshold lines, the error map, the
// sensor samples and envelopes of the debug view, the bank read last and the encoder clock.
void TMainForm::forgetPreviousEncoder() {
    const QString identity = registers_->pnl0x41->text() + '|' + registers_->pnl0x42->text() + '|' +
                             registers_->pnl0x43->text() + '|' + registers_->pnl0x44->text() + '|' +
                             registers_->pnl0x78->text() + '|' + registers_->pnl0x7E->text();
    if (identity == connectedIdentity_) return;
    connectedIdentity_ = identity;

    designState_->restore(DesignState::When::AnotherEncoder);
    const DesignState::PositionSettings& design = designState_->position;
    setFrameLengths(static_cast<unsigned>(design.mtLen), static_cast<unsigned>(design.stLen));
    setResolution(design.nominator, static_cast<uint32_t>(design.denominator));
    pos_->edUnit->setText(design.unit);
    installChart_.forgetEncoder();
    drawInstallChart();
    registers_->stgrBank->clearContents();
    btnDbgOvojnicaResetClick();
    fields_.EncClockMhz = DesignEncoderClockMhz;
}
