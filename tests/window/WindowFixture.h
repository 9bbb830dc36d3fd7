#pragma once

#include "link/SerialDeviceMap.h"
#include "model/Session.h"
#include "sim/Device.h"
#include "sim/SimulatedPort.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedDialogs.h"
#include "ui/MainForm.h"
#include "ui/PageControl.h"
#include "ui/QtText.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A Delay in tests: posted events are delivered and the fake clock jumps, so waits cost nothing.
// Timers are not run: each test calls the timer handlers itself.
class FakeClockPump final : public EventPump {
public:
    explicit FakeClockPump(FakeClock& clock) : clock_(clock) {}
    void processEventsFor(uint32_t maxMs) override {
        QCoreApplication::sendPostedEvents();
        clock_.advance(maxMs);
    }
    bool shuttingDown() const override { return false; }

private:
    FakeClock& clock_;
};

// The ports a test plugs in, listed as the system map would list them.
class TestPorts final : public SerialDeviceMap {
public:
    std::vector<std::string> names;
    std::vector<std::string> candidatePorts() override {
        std::string joined;
        for (const auto& name : names)
            joined += name + ExtraPortsSeparator;
        return CandidatePorts({}, joined);
    }
};

// The real main window on a fake clock, with simulated interfaces behind simulated ports.
struct WindowFixture : ::testing::Test {
    FakeClock clock;
    FakeClockPump pump{clock};
    SimulatedPortOpener opener{clock};
    TestPorts ports;
    ScriptedDialogs dialogs;
    Session session{clock};
    std::unique_ptr<TMainForm> form;

    void openWindow(std::string fileVersion = "0.1.0.0") {
        form = std::make_unique<TMainForm>(
            session, TMainForm::Services{clock, pump, opener, ports, dialogs, std::move(fileVersion)});
    }

    void SetUp() override { openWindow(); }

    // An interface with an encoder, plugged in at path.
    k415sim::Device& plugInterface(const std::string& path, const std::string& encoder = "vorkan-4") {
        devices.push_back(std::make_unique<k415sim::Device>(encoder));
        opener.addDevice(path, *devices.back());
        ports.names.push_back(path);
        return *devices.back();
    }
    void plugPort(const std::string& path) { ports.names.push_back(path); }

    template <typename T = QWidget> T* find(const char* name) const {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    std::string text(const char* name) const { return fromQt(find<QLabel>(name)->text()); }
    QTimer* timer(const char* name) const { return find<QTimer>(name); }
    PageControl* page() const { return find<PageControl>("Page"); }
    std::vector<std::string> visibleTabs() const {
        std::vector<std::string> tabs;
        for (int i = 0; i < page()->count(); ++i)
            if (page()->isTabVisible(i)) tabs.push_back(fromQt(page()->page(i)->objectName()));
        return tabs;
    }
    std::string activePage() const { return fromQt(page()->currentPage()->objectName()); }
    std::string log() const { return fromQt(find<QPlainTextEdit>("Memo1")->toPlainText()); }

    // One search; the poll timer it may start is stopped again, so that no tick runs behind the test.
    void search() {
        form->initTimerTimer();
        pollStarted = timer("LoopTimer")->isActive();
        timer("LoopTimer")->stop();
    }
    bool pollStarted = false;

    // One poll tick, stopped again afterwards like search(); pollStarted says whether it re-armed.
    void pollTick() {
        form->LoopTimerTimer();
        pollStarted = timer("LoopTimer")->isActive();
        timer("LoopTimer")->stop();
    }

    std::vector<std::unique_ptr<k415sim::Device>> devices;
};
