/*
 * Gives a Qt window's widgets accessible names and descriptions, so a screen reader can speak what
 * only layout, nearby labels or colours show. describeForAccessibility runs over the window once.
 * It applies the Explicit table by object name, gives each unnamed value control the text of its
 * caption label, gives each empty reading label its caption as description, and names the tab
 * pages. The caption it finds is kept in a dynamic property. describePanelState reads that
 * property at each recolour and joins it with colourStateText's words, so describeForAccessibility
 * must run before the first recolour for captions to appear.
 */
#include "ui/Accessibility.h"

#include "biss/ElectronicDataSheet.h"
#include "biss/StatusDisplay.h"
#include "link/InterfaceSearch.h"
#include "ui/PageControl.h"
#include "util/Colour.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWidget>

#include <array>
#include <utility>

namespace {

// The caption a value label or panel got at start; its description begins with it.
constexpr const char* CaptionProperty = "quorelAccessibleCaption";
// Set on a label that tells the state of the panel it sits on (the banner's text).
constexpr const char* FollowsPanelProperty = "quorelFollowsPanelState";

// One entry of the Explicit table; an empty name or description leaves that attribute as it is.
struct Named {
    const char* object;
    const char* name;
    const char* description; // may be empty
};

// Controls whose purpose no label beside them tells (or tells well enough).
constexpr std::array Explicit{
    Named{"pnlPositionUnits", "Position banner", ""},
    Named{"lblPositionUnits", "", "Position banner; double-click for large digits"},
    Named{"pnlComm", "Communication lamp", "Changes colour at every exchange with the interface"},
    Named{"Image1", "Maker's logo", "Click to resume reading; double-click to open the maker's web site"},
    Named{"Memo1", "Diagnostic log", "Status and error lines of the tool, newest last"},
    Named{"lblComSearch", "", "Interface search log"},
    Named{"mmShranjujIme", "Recording files", "Names of the files being recorded"},
    Named{"chartAinstall", "Installation chart", "Signal level against air gap; double-click to save it as a picture"},
    Named{"ChartDebug", "Sensor signals chart", "Double-click to save it as a picture"},
    Named{"ChartErrMap", "Error map chart", "Double-click to save it as a picture"},
    Named{"shCirvexBG", "Air gap bar", "The marker's band shows whether the air gap is good"},
    Named{"shCirvexErrHi", "Air gap bar: error band, gap too large", ""},
    Named{"shCirvexWrnHi", "Air gap bar: warning band, gap large", ""},
    Named{"shCirvexOk", "Air gap bar: good band", ""},
    Named{"shCirvexWrnLo", "Air gap bar: warning band, gap small", ""},
    Named{"shCirvexErrLo", "Air gap bar: error band, gap too small", ""},
    Named{"shCirvexAcual", "Air gap marker", "The measured air gap on the bar"},
    Named{"shBgFFT", "Sensor tilt indicator", ""},
    Named{"shLevo", "Sensor tilt indicator: left", ""},
    Named{"shCenter", "Sensor tilt indicator: centre", ""},
    Named{"shDesno", "Sensor tilt indicator: right", ""},
    Named{"progBarCal", "Calibration progress", ""},
    Named{"pbTestUserMem", "User memory test progress", ""},
    Named{"stgrBank", "Bank registers", "The 64 registers of the bank read last"},
    Named{"seFrequency", "Clock frequency", "Clock divider setting of the interface"},
    Named{"seNominator", "Encoder resolution numerator", ""},
    Named{"seDenominator", "Encoder resolution denominator", ""},
    Named{"edUnit", "Position unit", ""},
    Named{"seIzklopDelayMin", "Delay minimum (ms)", ""},
    Named{"seIzklopDelayMax", "Delay maximum (ms)", ""},
    Named{"pnlVorkanConfigNonFS", "Vorkan configuration", ""},
};

// Reduces a label's text to a spoken caption: "&Offset: " becomes "Offset". Every '&' goes, since
// Qt uses it to mark a shortcut letter, and so does any number of trailing colons.
QString captionOf(const QLabel& label) {
    QString text = label.text().trimmed();
    text.remove(QLatin1Char('&'));
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// The caption label of a control: the nearest label with a text on its left on the same row, else
// one right above it.
QLabel* captionLabel(const QWidget& control) {
    // Only labels with the same parent are searched, because geometry() is in the parent's
    // coordinates and labels of other parents would mix coordinate systems.
    const QWidget* parent = control.parentWidget();
    if (parent == nullptr) return nullptr;
    const QRect area = control.geometry();
    QLabel* best = nullptr;
    int bestDistance = 0;
    for (QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label == &control || captionOf(*label).isEmpty()) continue;
        const QRect at = label->geometry();
        // Same row means the centres differ by no more than half the control's height plus 2 px:
        // for a control 20 px high centred at y = 50, labels centred from 38 to 62 qualify.
        const bool sameRow = std::abs(at.center().y() - area.center().y()) <= area.height() / 2 + 2;
        // The label's right edge may overlap the control's left by up to 3 px, so distance can be
        // slightly negative; the nearest such label wins.
        if (sameRow && at.right() < area.left() + 4) {
            const int distance = area.left() - at.right();
            if (best == nullptr || distance < bestDistance) {
                best = label;
                bestDistance = distance;
            }
        }
    }
    if (best != nullptr) return best;
    // The fallback takes the first label found, not the closest, whose bottom is 0 to 14 px above
    // the control and whose left edge lies within the control's width, with 4 px of slack on the
    // left.
    for (QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label == &control || captionOf(*label).isEmpty()) continue;
        const QRect at = label->geometry();
        const int gap = area.top() - at.bottom();
        if (gap >= 0 && gap <= 14 && at.left() >= area.left() - 4 && at.left() <= area.right()) return label;
    }
    return nullptr;
}

// Widgets whose accessible name comes from a caption beside them; labels are handled separately,
// as readings.
bool takesValue(const QWidget& widget) {
    return qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QProgressBar*>(&widget) != nullptr ||
           qobject_cast<const QAbstractItemView*>(&widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(&widget) != nullptr;
}

void setDescription(QWidget* widget, const QString& description) {
    // describePanelState calls this at each recolour, so a text that has not changed is not set
    // again.
    if (widget->accessibleDescription() != description) widget->setAccessibleDescription(description);
}

} // namespace

// Channels are cut to bytes and matched exactly, so a colour off by one in any channel reads as no
// state.
QString colourStateText(const QColor& colour) {
    const Rgb rgb{static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()),
                  static_cast<uint8_t>(colour.blue())};
    // The status-panel meanings are tried first; the table below is consulted only when
    // panelStateSpoken gives an empty text.
    if (const std::string_view panelState = panelStateSpoken(rgb); !panelState.empty())
        return QString::fromLatin1(panelState.data(), static_cast<qsizetype>(panelState.size()));
    // The lamps' and labels' colours that are no status panel's.
    static const std::array<std::pair<Rgb, const char*>, 4> states{{
        {Colours::DisconnectedPink, "encoder disconnected"},
        {SearchColours::SkyBlue, "searching for the interface"},
        {SearchColours::MoneyGreen, "interface found"},
        {EdsColours::ChecksumGood, "valid"},
    }};
    for (const auto& [known, text] : states)
        if (known == rgb) return QString::fromLatin1(text);
    return {};
}

// The caption comes from the property set in describeForAccessibility, so a panel that never
// passed through it gets only the state.
void describePanelState(QWidget* panel, const QColor& colour) {
    const QString caption = panel->property(CaptionProperty).toString();
    const QString state = colourStateText(colour);
    // Caption and state are joined with a comma, e.g. "Offset" and "error" give "Offset, error".
    // Either one alone is used as it is, and both empty clear the description.
    const QString description =
        caption.isEmpty() ? state : state.isEmpty() ? caption : caption + QStringLiteral(", ") + state;
    setDescription(panel, description);
    // Direct child labels flagged to follow the panel get the same colour's state, each with its
    // own caption, so the banner's text label speaks the banner's state.
    for (QLabel* label : panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->property(FollowsPanelProperty).toBool()) describePanelState(label, colour);
}

void describeForAccessibility(QWidget* window) {
    for (const Named& named : Explicit) {
        auto* widget = window->findChild<QWidget*>(QLatin1String(named.object));
        if (widget == nullptr) continue;
        // A name set from the table also keeps the loop below from replacing it, since that loop
        // skips named widgets.
        if (*named.name != '\0') widget->setAccessibleName(QString::fromUtf8(named.name));
        if (*named.description != '\0') {
            widget->setAccessibleDescription(QString::fromUtf8(named.description));
            // The description doubles as the caption, so later state descriptions of these widgets
            // begin with it.
            widget->setProperty(CaptionProperty, QString::fromUtf8(named.description));
        }
    }
    // The banner's text reads its state with it.
    if (auto* banner = window->findChild<QLabel*>(QStringLiteral("lblPositionUnits")))
        banner->setProperty(FollowsPanelProperty, true);

    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Any widget that already has an accessible name keeps it.
        if (!widget->accessibleName().isEmpty()) continue;
        if (takesValue(*widget)) {
            if (QLabel* caption = captionLabel(*widget)) {
                widget->setAccessibleName(captionOf(*caption));
                // The caption label becomes the buddy only if it has none, so its shortcut letter
                // moves focus to the control and an existing buddy is kept.
                if (caption->buddy() == nullptr) caption->setBuddy(widget);
            }
            continue;
        }
        // A label that shows a reading: its name is the reading, its caption the description.
        auto* label = qobject_cast<QLabel*>(widget);
        // Only labels with no text and no description yet count as readings, meaning value labels
        // still blank when this runs; a label the table described is left alone.
        if (label == nullptr || !label->text().isEmpty() || !label->accessibleDescription().isEmpty()) continue;
        if (QLabel* caption = captionLabel(*label)) {
            // The caption is stored as well as set, so describePanelState can put it in front of
            // the state later.
            label->setProperty(CaptionProperty, captionOf(*caption));
            label->setAccessibleDescription(captionOf(*caption));
            if (caption->buddy() == nullptr) caption->setBuddy(label);
        }
    }

    // The pages are named after their tabs.
    if (auto* pages = window->findChild<PageControl*>())
        for (int i = 0; i < pages->count(); ++i)
            if (pages->page(i)->accessibleName().isEmpty()) pages->page(i)->setAccessibleName(pages->caption(i));
}
