#include "ui/WindowFonts.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QWidget>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// A face the window names, the family standing in for it, and the files that bring that family.
// Tahoma and Arial share the same four files.
struct StandIn {
    const char* face;
    const char* family;
    std::vector<const char*> files;
};

const std::array<StandIn, 4>& standIns() {
    static const std::array<StandIn, 4> table = {{
        {"Tahoma", "DejaVu Sans",
         {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
        {"Arial", "DejaVu Sans",
         {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
        {"Arial Narrow", "DejaVu Sans Condensed", {"DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf"}},
        {"Courier New", "DejaVu Sans Mono", {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"}},
    }};
    return table;
}

struct LoadedFaces {
    // The faces whose stand-in came from its file, and whether every file was found.
    std::vector<QString> replaced;
    bool complete = true;
};

// The folder beside the program first (a Windows or hand-made install can bring the files), then
// where Debian's packages put them.
QString findFontFile(const char* file) {
    const QStringList folders = {QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"),
                                 QStringLiteral("/usr/share/fonts/truetype/dejavu")};
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(file));
        if (QFile::exists(path)) return path;
    }
    return {};
}

LoadedFaces loadStandIns() {
    LoadedFaces loaded;
    QStringList added;
    QStringList missing;
    for (const StandIn& standIn : standIns()) {
        bool any = false;
        for (const char* name : standIn.files) {
            const QString file = QString::fromLatin1(name);
            // Each file is looked up only once across the table. Arial's files, already added for
            // Tahoma, are not searched again, but the next check still counts them towards Arial.
            if (!added.contains(file) && !missing.contains(file)) {
                const QString path = findFontFile(name);
                (!path.isEmpty() && QFontDatabase::addApplicationFont(path) >= 0 ? added : missing) << file;
            }
            any = any || added.contains(file);
        }
        const QString face = QString::fromLatin1(standIn.face);
        if (any) {
            loaded.replaced.push_back(face);
            QFont::removeSubstitutions(face);
            QFont::insertSubstitution(face, QString::fromLatin1(standIn.family));
        }
    }
    loaded.complete = missing.isEmpty();
    // Without its stand-in the tabs' narrow face falls back on its wide sister, not on the system's
    // default face.
    const QString narrow = QStringLiteral("Arial Narrow");
    if (std::find(loaded.replaced.begin(), loaded.replaced.end(), narrow) == loaded.replaced.end())
        QFont::insertSubstitution(narrow, QStringLiteral("Arial"));
#ifndef _WIN32
    if (!loaded.complete)
        qWarning("The window's fonts are missing (%s): install fonts-dejavu-core and fonts-dejavu-extra",
                 qPrintable(missing.join(QStringLiteral(", "))));
#endif
    return loaded;
}

const LoadedFaces& loadedFaces() {
    // A function-local static: the files load on the first call only, and every later call reuses
    // that result.
    static const LoadedFaces loaded = loadStandIns();
    return loaded;
}

} // namespace

bool UseWindowFonts() {
    const QFont text = WindowTextFont();
    if (QApplication::font() != text) QApplication::setFont(text);
    return loadedFaces().complete;
}

QString WindowFamily(const QString& face) {
    const std::vector<QString>& replaced = loadedFaces().replaced;
    if (std::find(replaced.begin(), replaced.end(), face) == replaced.end()) return face;
    for (const StandIn& standIn : standIns())
        if (face == QLatin1String(standIn.face)) return QString::fromLatin1(standIn.family);
    return face;
}

QFont WindowTextFont() {
    QFont font(WindowFamily(QStringLiteral("Tahoma")));
    font.setPointSize(8);
    return font;
}

QFont WindowTabFont() {
    QFont font(WindowFamily(QStringLiteral("Arial Narrow")));
    font.setPixelSize(15);
    font.setBold(true);
    return font;
}

void UseWindowFamilies(QWidget& root) {
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren returns only descendants, so the root is added by hand.
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        // Widgets without an explicit font inherit one from their parent and are left alone.
        if (!widget->testAttribute(Qt::WA_SetFont)) continue;
        QFont font = widget->font();
        const QString family = WindowFamily(font.family());
        if (family == font.family()) continue;
        font.setFamily(family);
        widget->setFont(font);
    }
}
