// The Vorkan Debug page.
#include "ui/VorkanDebugPage.h"

#include "biss/RegisterAccess.h"
#include "biss/StatusSections.h"
#include "ui/MainForm.h"
#include "ui/QtText.h"

#include "ui_TabSystemConfig.h"
#include "ui_TabVorkanDebug.h"
#include "ui_TabVorkanStatus.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <qcustomplot.h>

namespace {

// Back to back, the page follows the refreshes 25 times a second, like the position banner.
constexpr int DrawPeriodMs = 40;

template <typename Series> void setPoints(Series* series, const std::vector<DebugPoint>& points) {
    QVector<double> keys, values;
    keys.reserve(static_cast<qsizetype>(points.size()));
    values.reserve(static_cast<qsizetype>(points.size()));
    for (const DebugPoint& p : points) {
        keys.push_back(p.x);
        values.push_back(p.y);
    }
    series->setData(keys, values);
}

void setText(QLabel* label, const std::optional<std::string>& text) {
    if (text) label->setText(displayText(*text));
}

} // namespace

VorkanDebugPage::VorkanDebugPage(TMainForm& form) : QObject(&form), form_(form) {
    setObjectName(QStringLiteral("VorkanDebugPage"));
    Ui::TabVorkanDebug& page = *form_.debug_;
    connect(page.btnVorkanDebugUnlock, &QPushButton::clicked, this,
            &VorkanDebugPage::btnVorkanDebugUnlockClick);
    connect(page.btnVorkanDebugRead, &QPushButton::clicked, this, &VorkanDebugPage::btnVorkanDebugReadClick);
    connect(page.btnVorkanReadHardFault, &QPushButton::clicked, this,
            &VorkanDebugPage::btnVorkanReadHardFaultClick);
    connect(page.btnDbgOvojnicaReset, &QPushButton::clicked, this,
            &VorkanDebugPage::btnDbgOvojnicaResetClick);
    connect(page.btnDbgMaxUpdate, &QPushButton::clicked, this, &VorkanDebugPage::btnDbgMaxUpdateClick);
    connect(page.seDolzinaKode, &QSpinBox::valueChanged, this, &VorkanDebugPage::seDolzinaKodeChange);
    tiltLabel_ = page.lblVorkandbg_NaklonSenzorja;
    tiltLabel_->installEventFilter(this);
    // Nothing is known before the first refresh.
    for (QLabel* label : {page.lblVorkandbg_dekod, page.lblVorkandbg_cycle, page.lblVorkandbg_resetCnt,
                          page.lblVorkandbg_vref, page.lblVorkandbg_NaklonSenzorja})
        label->clear();
    // Redrawn live: the series have a paint buffer of their own, so that a new refresh redraws them
    // alone over the axes and grid, and their polylines are drawn in one go. Their layer is the top
    // one and the chart's overlay (unused: the chart takes no mouse selection) shares the buffer of
    // the layers below, so that a repaint lays two buffers on the screen rather than four.
    const DebugChart& c = form_.debugChart_;
    c.chart->setPlottingHint(QCP::phFastPolylines, true);
    c.chart->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    c.chart->addLayer(QStringLiteral("sensors"), c.chart->layer(QStringLiteral("overlay")),
                      QCustomPlot::limAbove);
    sensorLayer_ = c.chart->layer(QStringLiteral("sensors"));
    sensorLayer_->setMode(QCPLayer::lmBuffered);
    // The chart fills its whole area: the page behind it need not be painted first.
    c.chart->setAttribute(Qt::WA_OpaquePaintEvent);
    for (QCPAbstractPlottable* series : std::initializer_list<QCPAbstractPlottable*>{
             c.seriesMIS, c.SeriesMISovojnicaMax, c.SeriesMISovojnicaMin, c.seriesDekodiranje,
             c.SeriesKomparacija, c.SeriesNaklon1, c.SeriesNaklon2})
        series->setLayer(sensorLayer_);
    // The envelopes' steps and the comparator's bands are level and upright lines: smoothing only
    // blurs them over two pixels, at a cost paid in every redraw.
    for (QCPAbstractPlottable* level : std::initializer_list<QCPAbstractPlottable*>{
             c.SeriesMISovojnicaMax, c.SeriesMISovojnicaMin, c.SeriesKomparacija})
        level->setAntialiased(false);
    // The code words stand over the chart in a 15-pixel face.
    QFont code = page.lblKodaNaGrafu->font();
    code.setPixelSize(15);
    page.lblKodaNaGrafu->setFont(code);
    page.lblKodaNaGrafu->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The code words change with every frame and are a few hundred characters, mostly blanks: laid
    // out whole they were shaped afresh in every redraw. Each bit is drawn instead from one of two
    // texts laid out once, at the place the whole text gives it.
    codeLabel_ = page.lblKodaNaGrafu;
    const QFontMetricsF metrics(code);
    for (const int bit : {0, 1}) {
        const QChar digit(u'0' + bit);
        bitTexts_[bit].setText(QString(digit));
        bitTexts_[bit].setTextFormat(Qt::PlainText);
        bitTexts_[bit].prepare(QTransform(), code);
        bitAdvances_[bit] = metrics.horizontalAdvance(digit);
    }
    blankAdvance_ = metrics.horizontalAdvance(QChar(u' '));
    // Rows from the top left, as far apart as the label's own layout of two lines puts them.
    const auto laidOutHeight = [&metrics](const QString& text) {
        return metrics.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text).height();
    };
    codeRowStep_ = laidOutHeight(QStringLiteral("0\n0")) - laidOutHeight(QStringLiteral("0"));
    codeLabel_->installEventFilter(this);
}

bool VorkanDebugPage::eventFilter(QObject* watched, QEvent* event) {
    // The window's pages go before their children while it closes: the label is known by address.
    if (event->type() == QEvent::MouseButtonRelease && watched == tiltLabel_ &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblVorkandbg_NaklonSenzorjaClick();
        return true;
    }
    if (event->type() == QEvent::Paint && watched == codeLabel_) return paintCodeWords();
    return QObject::eventFilter(watched, event);
}

void VorkanDebugPage::btnVorkanDebugUnlockClick() {
    const bool unlocked = DebugUnlock(form_.session_);
    if (!unlocked) form_.appendLog(registerErrorLine(form_.session_));
    form_.debug_->btnVorkanDebugUnlock->hide();
    if (unlocked) form_.PageChange();
}

void VorkanDebugPage::btnVorkanDebugReadClick() {
    refresh();
}

bool VorkanDebugPage::refresh() {
    // On its own page the page switch has selected the bank, unless the persistent status took it.
    const bool bankSelected = form_.activeTickPage() == TickPages::VorkanDebug &&
                              !form_.vorkanStatus_->cbVorkanShowPersistentStatus->isChecked();
    switch (DebugRead(form_.session_, data_, bankSelected, form_.fields_.EncCycSample)) {
    case DebugReadOutcome::Refreshed:
        drawWhenDue();
        return true;
    case DebugReadOutcome::Failed:
        form_.appendLog(registerErrorLine(form_.session_));
        return false;
    case DebugReadOutcome::NotSelectable:
        return true;
    }
    return true;
}

void VorkanDebugPage::btnVorkanReadHardFaultClick() {
    const HardFaultDump dump = ReadHardFault(form_.session_);
    switch (dump.outcome) {
    case HardFaultDump::Outcome::Dumped:
        form_.sys_->cbLogEncoderErrors->setChecked(false);
        form_.sys_->Memo1->clear();
        form_.sys_->Memo1->setPlainText(displayText(dump.text));
        // The dump leaves a fault bank selected; the live view on this page relies on the bank the
        // page switch selected, so that one is selected again.
        if (form_.activePageIs("TabVorkanDebug") &&
            !form_.vorkanStatus_->cbVorkanShowPersistentStatus->isChecked())
            WriteRegister(form_.session_, Registers::BankSelect, DebugBanks::Sensors);
        return;
    case HardFaultDump::Outcome::Failed:
        form_.appendLog(registerErrorLine(form_.session_));
        form_.fields_.EncoderConnected = false;
        return;
    case HardFaultDump::Outcome::NotSelectable:
        return;
    }
}

void VorkanDebugPage::btnDbgOvojnicaResetClick() {
    ResetEnvelopes(data_);
}

// The fastest clock and the shortest poll interval; the next page switch puts the interval back.
void VorkanDebugPage::btnDbgMaxUpdateClick() {
    form_.sys_->seFrequency->setValue(2);
    form_.sys_->seFrekvencaBranja->setValue(1);
}

void VorkanDebugPage::seDolzinaKodeChange() {
    SetCodeLength(form_.session_, data_, form_.debug_->seDolzinaKode->value());
}

void VorkanDebugPage::lblVorkandbg_NaklonSenzorjaClick() {
    form_.debugChart_.SeriesNaklon1->setVisible(true);
    form_.debugChart_.SeriesNaklon2->setVisible(true);
    form_.debugChart_.chart->replot(QCustomPlot::rpQueuedReplot);
}

bool VorkanDebugPage::paintCodeWords() {
    const QString text = codeLabel_->text();
    for (const QChar c : text)
        if (c != u'0' && c != u'1' && c != u' ' && c != u'\r' && c != u'\n') return false;
    const QRectF area = codeLabel_->contentsRect();
    QPainter painter(codeLabel_);
    painter.setFont(codeLabel_->font());
    painter.setPen(codeLabel_->palette().color(codeLabel_->foregroundRole()));
    QPointF at = area.topLeft();
    for (const QChar c : text) {
        if (c == u'\n') {
            at = QPointF(area.left(), at.y() + codeRowStep_);
        } else if (c == u' ') {
            at.rx() += blankAdvance_;
        } else if (c != u'\r') {
            const int bit = c == u'1' ? 1 : 0;
            painter.drawStaticText(at, bitTexts_[bit]);
            at.rx() += bitAdvances_[bit];
        }
    }
    return true;
}

void VorkanDebugPage::drawWhenDue() {
    if (!form_.backToBack()) return draw();
    if (drawPending_) return;
    drawPending_ = true;
    QTimer::singleShot(DrawPeriodMs, Qt::PreciseTimer, this, [this] {
        if (drawPending_) draw();
    });
}

void VorkanDebugPage::draw() {
    drawPending_ = false;
    DrawDebugPicture(form_.session_, data_, form_.fields_.EncCycSample, form_.fields_.EncClockMhz);
    const VorkanDebugPicture& p = data_.picture;
    const DebugChart& c = form_.debugChart_;
    setPoints(c.seriesMIS, p.seriesMIS);
    setPoints(c.SeriesMISovojnicaMax, p.SeriesMISovojnicaMax);
    setPoints(c.SeriesMISovojnicaMin, p.SeriesMISovojnicaMin);
    setPoints(c.seriesDekodiranje, p.seriesDekodiranje);
    setPoints(c.SeriesKomparacija, p.SeriesKomparacija);
    setPoints(c.SeriesNaklon1, p.SeriesNaklon1);
    setPoints(c.SeriesNaklon2, p.SeriesNaklon2);
    // The axes change only with the number of sensors; otherwise the series alone are redrawn.
    const QCPRange shown = c.chart->xAxis->range();
    c.chart->xAxis->rescale(true);
    if (c.chart->xAxis->range() != shown)
        c.chart->replot(QCustomPlot::rpQueuedReplot);
    else
        sensorLayer_->replot();

    Ui::TabVorkanDebug& page = *form_.debug_;
    setText(page.lblKodaNaGrafu, p.lblKodaNaGrafu);
    setText(page.lblVorkandbg_dekod, p.lblVorkandbg_dekod);
    setText(page.lblVorkandbg_cycle, p.lblVorkandbg_cycle);
    setText(page.lblVorkandbg_resetCnt, p.lblVorkandbg_resetCnt);
    setText(page.lblVorkandbg_vref, p.lblVorkandbg_vref);
    setText(page.lblVorkandbg_NaklonSenzorja, p.lblVorkandbg_NaklonSenzorja);
    if (p.tiltColour && panelColour(page.lblVorkandbg_NaklonSenzorja) != toQColor(*p.tiltColour))
        setPanelColour(page.lblVorkandbg_NaklonSenzorja, toQColor(*p.tiltColour));
    if (p.spectrum) {
        // The bars stand on the background's bottom edge.
        const QRect background = page.shBgFFT->geometry();
        QFrame* bars[3] = {page.shLevo, page.shCenter, page.shDesno};
        for (std::size_t i = 0; i < 3; ++i) {
            const int height = (*p.spectrum)[i];
            bars[i]->setGeometry(bars[i]->x(), background.y() + background.height() - height,
                                 bars[i]->width(), height);
        }
    }
}

// ---- The window's handlers that belong to this page ---------------------------------------------

// The debug view's window weights follow the code length.
void TMainForm::seDolzinaKodeChange() {
    if (debugPage_ != nullptr) debugPage_->seDolzinaKodeChange();
}

void TMainForm::btnDbgOvojnicaResetClick() {
    if (debugPage_ != nullptr) debugPage_->btnDbgOvojnicaResetClick();
}
