#pragma once

#include "tests/window/WindowFixture.h"
#include "util/LineEnds.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <sstream>
#include <string>
#include <vector>

// The window with a simulated interface found, and the encoder behind it connected by the poll
// cycle itself.
struct ConnectFixture : WindowFixture {
    k415sim::Device* device = nullptr;
    std::string port;

    // Plugs in an interface with the encoder and finds it; the first poll tick then probes,
    // connects and reads a position. A second call starts over with a fresh window and interface.
    void connectEncoder(const std::string& encoder) {
        if (!devices.empty()) {
            openWindow();
            ports.names.clear();
            dialogs.shown.clear();
        }
        port = "/dev/ttyACM" + std::to_string(devices.size());
        device = &plugInterface(port, encoder);
        search();
        ASSERT_TRUE(pollStarted) << log();
        pollTick();
        ASSERT_TRUE(form->fields().EncoderConnected) << encoder << "\n" << log();
    }

    // A click on the page's tab, as the user selects it.
    void selectPage(const char* name) {
        for (int i = 0; i < page()->count(); ++i)
            if (fromQt(page()->page(i)->objectName()) == name) {
                ASSERT_TRUE(page()->isTabVisible(i)) << name;
                QTest::mouseClick(page(), Qt::LeftButton, {}, page()->tabRect(i).center());
                ASSERT_EQ(activePage(), name);
                timer("LoopTimer")->stop();
                return;
            }
        FAIL() << "no page " << name;
    }

    void fault(const std::string& faultText) {
        std::string error;
        ASSERT_TRUE(device->setFault(faultText, &error)) << faultText << ": " << error;
    }

    // Colours as "#rrggbb", readable in a failure message.
    std::string colour(const char* panel) const { return fromQt(panelColour(find<QWidget>(panel)).name()); }
    static std::string colour(Rgb rgb) { return fromQt(toQColor(rgb).name()); }
    std::string buttonFace() const { return fromQt(form->palette().color(QPalette::Button).name()); }
    int spin(const char* name) const { return find<QSpinBox>(name)->value(); }
    std::string edit(const char* name) const { return fromQt(find<QLineEdit>(name)->text()); }
    bool enabled(const char* name) const { return find<QWidget>(name)->isEnabled(); }
    bool shown(const char* name) const { return !find<QWidget>(name)->isHidden(); }
    void check(const char* name, bool on = true) { find<QCheckBox>(name)->setChecked(on); }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& d : dialogs.shown)
            texts.push_back(d.text);
        return texts;
    }
};

// The commands of a communication log, each "TX:" line. The replies carry live values (the direct
// registers' counters) that differ between two simulated interfaces, so only the commands compare.
inline std::vector<std::string> sentCommands(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(withLineFeeds(log));
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("TX:")) lines.push_back(line);
    return lines;
}
