#pragma once

#include <QFont>
#include <QRect>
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

// Places a top-level window at the centre of its screen. Done by the program itself,
// since a bare X server without a window manager would leave it at the corner.
void centerOnScreen(QWidget& window);

} // namespace toolkit
