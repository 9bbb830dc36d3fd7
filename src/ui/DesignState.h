#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <qcustomplot.h>

#include <utility>
#include <vector>

class QCheckBox;

// The look of the encoder's displays as the window was built: captions, texts, hints, colours,
// sizes, visibility and enabled states. A connect gives it back before it shows the new encoder, so
// that whatever one family's connect or status run changed and the next encoder's does not set
// again shows as in a freshly started window.
class DesignState : public QObject {
public:
    explicit DesignState(QObject* parent) : QObject(parent) {}

    // Displays go back at every connect; values the user may be editing only when another encoder
    // than the last one is connected.
    enum class When { EveryConnect, AnotherEncoder };

    // Every panel, label, group and shape of the tree under root (root included), whole.
    void captureDisplays(QWidget* root, When when = When::EveryConnect);
    // Only whether the control is shown and enabled (input controls keep the user's values).
    void captureState(QWidget* control, When when = When::EveryConnect);
    // The values read from an encoder under root: texts and colours of labels, texts of edits,
    // choices of lists, and whether each is enabled (visibility and places stay as they are).
    void captureValues(QWidget* root, When when = When::AnotherEncoder);
    // A check box that shows a value read from the encoder.
    void captureValue(QCheckBox* box, When when = When::AnotherEncoder);
    // A chart of values read from the encoder: it is emptied and its axes take their ranges as
    // built (which series are shown stays).
    void captureChart(QCustomPlot* chart, When when = When::AnotherEncoder);
    // Leaves the visibility of a captured control to the user (advanced mode shows it).
    void leaveVisibility(const QWidget* control);

    void restore(When when) const;

    // The Encoder Position page and the debug view's code length as built; the window gives them
    // back itself, through their change handlers.
    struct PositionSettings {
        int mtLen = 0;
        int stLen = 0;
        int nominator = 0;
        int denominator = 1;
        QString unit;
    };
    PositionSettings position;
    int codeLength = 0;

private:
    struct Look {
        QPointer<QWidget> widget;
        enum class Kind { State, Values, Whole } kind = Kind::State;
        When when = When::EveryConnect;
        bool hidden = false;
        bool keepVisibility = false;
        bool enabled = true;
        QString text;
        int index = -1; // the choice of a list
        bool checked = false;
        QString hint;
        QRect geometry;
        bool autoFill = false;
        QPalette palette;
    };
    void add(QWidget* widget, Look::Kind kind, When when);
    static void restoreLook(const Look& look);

    std::vector<Look> looks_;

    struct ChartLook {
        QPointer<QCustomPlot> chart;
        When when = When::AnotherEncoder;
        std::vector<std::pair<QPointer<QCPAxis>, QCPRange>> ranges;
    };
    static void restoreChart(const ChartLook& look);
    std::vector<ChartLook> charts_;
};
