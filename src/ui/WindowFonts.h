#pragma once

#include <QFont>
#include <QString>

class QWidget;

// The window is drawn for Windows' faces: Tahoma for its text, Arial for the title, Arial Narrow for
// the page tabs and Courier New for the memos. Everywhere else it draws with DejaVu Sans, DejaVu Sans
// Condensed and DejaVu Sans Mono in their place (Debian's fonts-dejavu-core and fonts-dejavu-extra),
// loaded from their files, so that neither the fonts a machine happens to have nor its font
// configuration decide how the tabs wrap or where a caption is cut.

// Loads the DejaVu faces once, from a "fonts" folder beside the program or else from Debian's font
// folder, and makes the window's text face the application's font, so that dialogs and charts match
// the window. The window calls it as it is built, so every program that builds one (the program, the
// tests, the benchmarks) draws alike. False when a face's file was not found: that face is then asked
// for by its Windows name, which Windows has and elsewhere the system stands in for.
bool UseWindowFonts();

// The family the window draws with for one of the faces it names ("Tahoma", "Arial", "Arial Narrow",
// "Courier New"): its DejaVu stand-in when that is loaded, the face itself otherwise.
QString WindowFamily(const QString& face);

// The window's text (Tahoma 8 pt) and the page tabs' face (Arial Narrow 15 px, bold).
QFont WindowTextFont();
QFont WindowTabFont();

// Puts the stand-ins into every font that root and its children were given by name.
void UseWindowFamilies(QWidget& root);
