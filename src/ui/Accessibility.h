#pragma once

#include <QString>

class QColor;
class QWidget;

// What a screen reader (or any AT-SPI client) reads of the window besides the controls' own
// captions.

// A panel colour's meaning in words ("inactive", "warning", "error", ...), so that a state shown
// by colour is also there as text; empty for a colour that carries no state.
QString colourStateText(const QColor& colour);

// Gives every control without a visible caption of the window an accessible name (its caption
// label's text, or its purpose), and descriptions to the banner, the lamps, the charts and the logs.
// A value label that shows a reading takes its caption label as description and as buddy.
void describeForAccessibility(QWidget* window);

// The accessible description of a coloured panel: its caption (if it has one apart from its own
// text) and the state its colour shows. Called whenever the panel is coloured.
void describePanelState(QWidget* panel, const QColor& colour);
