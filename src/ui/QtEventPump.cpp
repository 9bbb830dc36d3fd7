/*
 * Lets the window keep handling events during a Delay. A wait of 0 ms runs one pass over the
 * pending events; any longer wait runs a nested event loop that a precise single-shot timer quits
 * after maxMs.
 */
#include "ui/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void QtEventPump::processEventsFor(uint32_t maxMs) {
    if (shuttingDown()) return;
    if (maxMs == 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(static_cast<int>(maxMs));
    loop.exec();
}

bool QtEventPump::shuttingDown() const {
    return shuttingDown_ || QCoreApplication::closingDown();
}
