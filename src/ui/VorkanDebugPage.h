#pragma once

#include "diag/VorkanDebug.h"

#include <QObject>
#include <QStaticText>

class TMainForm;
class QCPLayer;
class QLabel;

// The Vorkan Debug page bound to the debug view's procedures: unlock, the refresh the poll cycle
// runs while the page is shown or the diagnostic recording runs, the fault dump, "Clear", "Max
// update", the code length and the tilt lines. A refresh only reads and decodes; the page is drawn
// from what it left, at once at the normal poll rate and at the screen's pace when the ticks run
// back to back, so drawing never holds the poll back.
class VorkanDebugPage final : public QObject {
    Q_OBJECT

public:
    explicit VorkanDebugPage(TMainForm& form);

    // The view's values, also for the rows of the diagnostic recording.
    VorkanDebugData& data() { return data_; }
    const VorkanDebugData& data() const { return data_; }

    void btnVorkanDebugUnlockClick();
    // One refresh.
    void btnVorkanDebugReadClick();
    // The poll cycle's debug read: the refresh, false when a register access failed (logged).
    bool refresh();
    void btnVorkanReadHardFaultClick();
    void btnDbgOvojnicaResetClick();
    void btnDbgMaxUpdateClick();
    void seDolzinaKodeChange();
    void lblVorkandbg_NaklonSenzorjaClick();

    // Shows the last refresh on the page now.
    void draw();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawWhenDue();
    // Paints the code words over the chart; false for a text other than rows of bits and blanks.
    bool paintCodeWords();

    TMainForm& form_;
    VorkanDebugData data_;
    bool drawPending_ = false;
    QObject* tiltLabel_ = nullptr;
    QCPLayer* sensorLayer_ = nullptr;
    QLabel* codeLabel_ = nullptr;
    QStaticText bitTexts_[2];
    qreal bitAdvances_[2] = {};
    qreal blankAdvance_ = 0;
    qreal codeRowStep_ = 0;
};
