/*
 * Converts between the core's 8-bit strings and Qt text, and colours panels through their palette.
 */
#include "ui/QtText.h"

#include "ui/Accessibility.h"

#include <QStringDecoder>
#include <QWidget>

QString toQt(std::string_view text) {
    // The decoder is stateless, so the whole text is judged in one call. A single bad byte sends
    // all of it down the Latin-1 path.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError()) return decoded;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromQt(const QString& text) {
    return text.toStdString();
}

QString displayText(std::string_view text) {
    QString shown = toQt(text);
    // CR LF is replaced first, so that it becomes one line feed and not two.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace('\r', '\n');
    return shown;
}

QColor toQColor(Rgb colour) {
    return QColor(colour.r, colour.g, colour.b);
}

void setPanelColour(QWidget* panel, const QColor& colour) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    // Without auto-fill the Window colour is never painted behind the widget.
    panel->setAutoFillBackground(true);
    describePanelState(panel, colour);
}

QColor panelColour(const QWidget* panel) {
    return panel->palette().color(QPalette::Window);
}
