#pragma once

#include "link/InterfaceSearch.h"

#include <QColor>
#include <QString>

#include <string>
#include <string_view>

class QWidget;

// Texts of the core are 8-bit strings: our own texts are UTF-8, the interface's replies are raw bytes.
// Valid UTF-8 is read as such, anything else byte for byte as Latin-1, so no reply is lost.
QString toQt(std::string_view text);
std::string fromQt(const QString& text);

// A text for display: the CR LF and lone CR line ends of the device and the log become line feeds.
QString displayText(std::string_view text);

QColor toQColor(Rgb colour);

// Panels, shapes and lamps are coloured through their background.
void setPanelColour(QWidget* panel, const QColor& colour);
QColor panelColour(const QWidget* panel);
