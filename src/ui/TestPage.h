#pragma once

#include "diag/PowerCycling.h"
#include "diag/Recording.h"
#include "diag/RecordingFile.h"
#include "diag/TimedRecording.h"

#include <QObject>

class QCheckBox;
class QTimer;

// What the Test page keeps between its handlers: the running recording and the box that runs it,
// the panel texts the rows copy, the power-cycling run. A child of the window.
class TestPageState final : public QObject {
public:
    explicit TestPageState(QObject* parent) : QObject(parent) {}

    TimedRecording recording;
    QCheckBox* recordingBox = nullptr; // the timer-driven box whose file is open
    ShownTexts panels;
    PowerCyclingTest powerCycling;
    QTimer* flushTimer = nullptr; // rows reach the disk once a second also when ticks are slow
    bool superFastRuns = false;
};
