#pragma once

#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace toolkit {

// The windows were laid out in twips; at 96 logical DPI a pixel is 15 of them.
inline constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}
constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

// A font as the layout names it. Families a Linux desktop lacks fall back to a near
// match of the same kind; size and weight stay as designed.
QFont designFont(const QString& family, double pointSize, bool bold = false, bool italic = false);

// Makes `font` the application's default for as long as it lives. A QLineEdit lays out its
// empty text in the application's default font as it is made, which loads that face even
// where every line edit shows another; a window whose controls all have their own fonts
// builds them under one of those instead, and nothing shown changes.
class ApplicationFontWhile {
public:
    explicit ApplicationFontWhile(const QFont& font);
    ~ApplicationFontWhile();
    ApplicationFontWhile(const ApplicationFontWhile&) = delete;
    ApplicationFontWhile& operator=(const ApplicationFontWhile&) = delete;

private:
    QFont saved_;
};

// Places a top-level window at the centre of its screen. Done by the program itself,
// since a bare X server without a window manager would leave it at the corner. The frame
// is counted where the window already has one.
void centerOnScreen(QWidget& window);

// The client area's top-left that centres a window with this frame in the available
// area: margins are the frame's edges around the client area.
QPoint centredClientPosition(QSize client, QMargins margins, QRect available);

} // namespace toolkit
