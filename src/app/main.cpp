/*
 * Builds the clock, event pump, system port opener, device map, session and dialogs, hands them to
 * the main window, and runs the Qt event loop. The QApplication must exist before any other Qt
 * object. Everything lives on main's stack for as long as the loop runs.
 */
#include "app/TerminationSignals.h"
#include "link/SerialDeviceMap.h"
#include "model/Session.h"
#include "ui/Configuration.h"
#include "ui/MainForm.h"
#include "ui/QtDialogs.h"
#include "ui/QtEventPump.h"
#include "util/Clock.h"

#ifdef _WIN32
#include "link/WinSerialPort.h"
using SystemSerialPortOpener = WinSerialPortOpener;
#else
#include "link/PosixSerialPort.h"
using SystemSerialPortOpener = PosixSerialPortOpener;
#endif

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(Configuration::ApplicationTitle));

    SteadyClock clock;
    QtEventPump pump;
    SystemSerialPortOpener opener;
    SystemSerialDeviceMap ports;
    Session session(clock);
    QtDialogs dialogs(nullptr, QString::fromUtf8(Configuration::ApplicationTitle));

    TMainForm window(session, {clock, pump, opener, ports, dialogs, QUOREL_FILE_VERSION});
    // The dialogs are created before the window that needs them, so they get the window as their
    // parent only afterwards.
    dialogs.setParent(&window);
    // Waits inside handlers end at once when the window has gone.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, [&pump] { pump.setShuttingDown(); });
    closeOnTerminationSignals([&window] { window.close(); });
    window.show();
    return QApplication::exec();
}
