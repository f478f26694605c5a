#include "platform/toolkit/design.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace toolkit {
namespace {

struct Fallback {
    QStringList families;
    QFont::StyleHint hint;
};

Fallback fallbackFor(const QString& family) {
    static const QHash<QString, Fallback> table{
        {"Monotype Corsiva", {{"URW Chancery L", "Z003", "TeX Gyre Chorus"}, QFont::Serif}},
        {"Book Antiqua", {{"URW Palladio L", "P052", "TeX Gyre Pagella"}, QFont::Serif}},
        {"MS Sans Serif",
         {{"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"}, QFont::SansSerif}},
        {"Arial Narrow",
         {{"Liberation Sans Narrow", "Nimbus Sans Narrow", "DejaVu Sans Condensed"},
          QFont::SansSerif}},
        {"Tahoma", {{"Liberation Sans", "DejaVu Sans"}, QFont::SansSerif}},
    };
    return table.value(family, Fallback{{}, QFont::AnyStyle});
}

} // namespace

QFont designFont(const QString& family, double pointSize, bool bold, bool italic) {
    const Fallback fallback = fallbackFor(family);
    QFont font;
    font.setFamilies(QStringList{family} + fallback.families);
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
