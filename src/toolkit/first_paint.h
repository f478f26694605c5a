#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

namespace toolkit {

// What waits for a window's first paint: each action runs from the event loop once the
// window has been painted, in the order given; given later, it runs from the event loop
// at once. Work that the window does not show (another window, the icon) thus never
// delays its first appearance.
//
// A QObject with Q_OBJECT, so that it is found again among the window's children by its
// type.
class FirstPaint final : public QObject {
    Q_OBJECT
public:
    // The window's own, made on first use.
    static FirstPaint& of(QWidget& window);

    bool painted() const { return painted_; }
    void then(std::function<void()> run);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstPaint(QWidget& window);

    bool painted_ = false;
    std::vector<std::function<void()>> waiting_;
};

} // namespace toolkit
