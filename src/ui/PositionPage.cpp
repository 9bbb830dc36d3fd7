// The Encoder Position page: the frame structure and the resolution of the position display.
#include "ui/MainForm.h"

#include "biss/PositionSettings.h"

#include "ui_MainForm.h"
#include "ui_TabPosition.h"

#include <QSignalBlocker>

#include <algorithm>

void TMainForm::connectPositionPage() {
    // The banner's text paints its own background (the banner's colour), so that a new position
    // repaints the text alone and not the frame around it; it keeps clear of the frame's bevel.
    QLabel* banner = ui_->lblPositionUnits;
    banner->setAutoFillBackground(true);
    banner->move(std::max(banner->x(), ui_->pnlPositionUnits->frameWidth()), banner->y());
    connect(pos_->sePosMTlen, &QSpinBox::valueChanged, this, &TMainForm::sePosMTlenChange);
    connect(pos_->sePosSTlen, &QSpinBox::valueChanged, this, &TMainForm::sePosSTlenChange);
    connect(pos_->seNominator, &QSpinBox::valueChanged, this, &TMainForm::seResolutionChange);
    connect(pos_->seDenominator, &QSpinBox::valueChanged, this, &TMainForm::seResolutionChange);
}

void TMainForm::sePosMTlenChange() {
    applyMultiturnLength(session_, static_cast<unsigned>(pos_->sePosMTlen->value()));
}

// The denominator follows the data sheet whatever the user had typed.
void TMainForm::sePosSTlenChange() {
    const uint32_t denominator = applySingleturnLength(
        session_, static_cast<unsigned>(pos_->sePosSTlen->value()), pos_->seNominator->value());
    const QSignalBlocker blocker(pos_->seDenominator);
    pos_->seDenominator->setValue(static_cast<int>(denominator));
}

void TMainForm::seResolutionChange() {
    applyResolution(session_, pos_->seNominator->value(),
                    static_cast<uint32_t>(pos_->seDenominator->value()));
}

// Both spin edits set, then their change handlers run once each, also when a value did not change.
void TMainForm::setFrameLengths(unsigned mtLen, unsigned stLen) {
    {
        const QSignalBlocker mt(pos_->sePosMTlen);
        const QSignalBlocker st(pos_->sePosSTlen);
        pos_->sePosMTlen->setValue(static_cast<int>(mtLen));
        pos_->sePosSTlen->setValue(static_cast<int>(stLen));
    }
    sePosMTlenChange();
    sePosSTlenChange();
}

void TMainForm::setResolution(int32_t nominator, uint32_t denominator) {
    {
        const QSignalBlocker nom(pos_->seNominator);
        const QSignalBlocker den(pos_->seDenominator);
        pos_->seNominator->setValue(nominator);
        pos_->seDenominator->setValue(static_cast<int>(std::min<uint32_t>(denominator, INT32_MAX)));
    }
    seResolutionChange();
}
