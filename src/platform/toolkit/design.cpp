#include "platform/toolkit/design.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace toolkit {
namespace {

struct Fallback {
    QStringList families;
    QFont::StyleHint hint;
    // Letter spacing, in percent, that brings a near match to the original's widths.
    double spacing = 100;
};

Fallback fallbackFor(const QString& family) {
    static const QHash<QString, Fallback> table{
        {"Monotype Corsiva", {{"URW Chancery L", "Z003", "TeX Gyre Chorus"}, QFont::Serif}},
        {"Book Antiqua", {{"URW Palladio L", "P052", "TeX Gyre Pagella"}, QFont::Serif}},
        // MS Sans Serif is narrower than its near matches: at full width "Base Address"
        // overflows its box.
        {"MS Sans Serif",
         {{"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"}, QFont::SansSerif, 95}},
        {"Arial Narrow",
         {{"Liberation Sans Narrow", "Nimbus Sans Narrow", "DejaVu Sans Condensed"},
          QFont::SansSerif}},
        // Tahoma sets a little narrower than Liberation Sans; at full width the dialog's
        // caption takes a third line its box has no room for.
        {"Tahoma", {{"Liberation Sans", "DejaVu Sans"}, QFont::SansSerif, 97}},
    };
    return table.value(family, Fallback{{}, QFont::AnyStyle});
}

// The first of the designed family and its near matches that is installed, looked up
// once per family: handing Qt a missing family makes it search its fallbacks again for
// every font made from it.
// The URW near matches come as Type 1 and as OpenType files of the same faces, and the
// font database may hand out the Type 1 ones, which FreeType opens some twenty times
// slower. The OpenType copies of the faces the main window's first paint shows are
// registered with the program itself, so those are the ones used; the machine's font
// configuration is left as it is.
void preferOpenTypeCopies() {
    static const bool done = [] {
        for (const char* file : {"/usr/share/fonts/opentype/urw-base35/Z003-MediumItalic.otf",
                                 "/usr/share/fonts/opentype/urw-base35/P052-BoldItalic.otf"}) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
        return true;
    }();
    (void)done;
}

QString installedFamily(const QString& family) {
    preferOpenTypeCopies();
    static QHash<QString, QString> resolved;
    if (const auto found = resolved.constFind(family); found != resolved.constEnd()) {
        return *found;
    }
    // One listing of the installed families: asking about a family that is not installed
    // one name at a time makes fontconfig run its substitution rules for each.
    static const QSet<QString> installed = [] {
        QSet<QString> names;
        for (QString family : QFontDatabase::families()) {
            // A family that more than one foundry provides is listed as "Z003 [URW]".
            if (const auto bracket = family.indexOf(QLatin1String(" [")); bracket > 0) {
                family.truncate(bracket);
            }
            names.insert(family);
        }
        return names;
    }();
    QString chosen;
    for (const QString& candidate : QStringList{family} + fallbackFor(family).families) {
        if (installed.contains(candidate)) {
            chosen = candidate;
            break;
        }
    }
    resolved.insert(family, chosen);
    return chosen;
}

} // namespace

QFont designFont(const QString& family, double pointSize, bool bold, bool italic) {
    QFont font;
    const Fallback fallback = fallbackFor(family);
    if (const QString installed = installedFamily(family); !installed.isEmpty()) {
        font.setFamily(installed);
        // Always set, so a font never inherits its window's spacing.
        font.setLetterSpacing(QFont::PercentageSpacing,
                              installed == family ? 100 : fallback.spacing);
    } else {
        font.setFamily(family); // none installed: Qt's own fallback for the style hint
    }
    font.setStyleHint(fallback.hint);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void centerOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace toolkit
