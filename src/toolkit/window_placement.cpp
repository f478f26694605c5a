#include "toolkit/window_placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace toolkit {
namespace {

constexpr const char* kKeepUncovered = "korvixKeepUncovered";

placement::Rect rect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

QMargins marginsOf(const QWidget* window) {
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle ? handle->frameMargins() : QMargins();
}

QRect availableFor(const QWidget& window, const QWidget* beside) {
    const QScreen* screen = beside && beside->screen() ? beside->screen() : window.screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

void addWindow(std::vector<placement::Rect>& open, const QWidget& window) {
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (control->property(kKeepUncovered).toBool() && control->isVisible()) {
            open.push_back(rect(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())));
        }
    }
    open.push_back(rect(window.frameGeometry()));
}

// The other windows on the screen, in the order they were made.
std::vector<QWidget*> otherWindows(const QWidget& window, const QWidget* beside) {
    const QWindowList made = QGuiApplication::topLevelWindows();
    std::vector<QWidget*> others;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w != &window && w != beside && w->isVisible() && type != Qt::Popup &&
            type != Qt::ToolTip && type != Qt::Desktop && w->windowHandle()) {
            others.push_back(w);
        }
    }
    std::sort(others.begin(), others.end(), [&made](const QWidget* a, const QWidget* b) {
        return made.indexOf(a->windowHandle()) < made.indexOf(b->windowHandle());
    });
    return others;
}

QRect qrect(const placement::Rect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// The rule's answer among the windows given, `beside` first.
placement::Placement placementAmong(const QWidget& window, const QWidget* beside,
                                    const std::vector<QWidget*>& others, QRect available,
                                    QMargins frame) {
    std::vector<placement::Rect> open;
    if (beside && beside->isVisible()) {
        addWindow(open, *beside);
    }
    for (const QWidget* other : others) {
        if (other->isVisible()) {
            addWindow(open, *other);
        }
    }
    const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize());
    QSize wanted = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    if (!wanted.isValid()) {
        wanted = window.size();
    }
    wanted = wanted.expandedTo(minimum);
    const placement::NewWindow asked{{wanted.width(), wanted.height()},
                                     {minimum.width(), minimum.height()},
                                     {frame.left(), frame.top(), frame.right(), frame.bottom()}};
    const placement::Rect near =
        beside && beside->isVisible() ? rect(beside->frameGeometry()) : placement::Rect{};
    return placement::place(asked, open, near, rect(available));
}

// Applies the rule, with the frame the window has or, until it has one, the frame assumed.
class Placer final : public QObject {
public:
    Placer(QWidget& window, QWidget* beside, Stacking stacking)
        : QObject(&window)
        , window_(window)
        , beside_(beside)
        , stacking_(stacking) {}

    bool place(QMargins frame) {
        assumed_ = frame;
        // Placed again, it makes room only for the windows that were open the first time,
        // not for those opened since, which made room for it.
        if (!placed_) {
            placed_ = true;
            for (QWidget* other : otherWindows(window_, beside_)) {
                others_.emplace_back(other);
            }
        }
        std::vector<QWidget*> others;
        for (const QPointer<QWidget>& other : others_) {
            if (other) {
                others.push_back(other);
            }
        }
        const placement::Placement at =
            placementAmong(window_, beside_, others, availableFor(window_, beside_), frame);
        // The client area is placed, not the frame: a window manager honours a client
        // position as it is.
        window_.setGeometry(qrect(at.client));
        under_ = stacking_ == Stacking::UnderWhenCovering && at.covers && beside_;
        return at.covers;
    }

    // Looks for the window's own frame from its first expose on, and places it again with
    // it; a bare X server never frames it.
    void watch() {
        window_.winId(); // the native window, to hear of its first expose
        window_.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && !looking_) {
            looking_ = true;
            restack();
            look(20);
        }
        return false;
    }

    void restack() {
        if (under_ && beside_) {
            window_.lower();
            beside_->raise();
        }
    }

private:
    void look(int triesLeft) {
        QWindow* handle = window_.windowHandle();
        const QMargins margins = handle ? handle->frameMargins() : QMargins();
        if (!margins.isNull() || triesLeft == 0) {
            if (handle) {
                handle->removeEventFilter(this);
            }
            if (!margins.isNull() && margins != assumed_) {
                place(margins);
            }
            restack(); // a window manager stacks a window it maps on top
            deleteLater();
        } else {
            QTimer::singleShot(25, this, [this, triesLeft] { look(triesLeft - 1); });
        }
    }

    QWidget& window_;
    QPointer<QWidget> beside_;
    Stacking stacking_;
    QMargins assumed_;
    std::vector<QPointer<QWidget>> others_;
    bool placed_ = false;
    bool looking_ = false;
    bool under_ = false;
};

} // namespace

void keepUncovered(QWidget& control) {
    control.setProperty(kKeepUncovered, true);
}

placement::Placement placementFor(const QWidget& window, const QWidget* beside, QRect available,
                                  QMargins frame) {
    return placementAmong(window, beside, otherWindows(window, beside), available, frame);
}

bool placeNewWindow(QWidget& window, QWidget* beside, Stacking stacking) {
    QMargins frame = marginsOf(&window);
    if (frame.isNull()) {
        frame = marginsOf(beside); // the same window manager frames it alike
    }
    auto* placer = new Placer(window, beside, stacking);
    const bool covers = placer->place(frame);
    if (!window.isVisible()) {
        placer->watch();
    } else {
        placer->restack();
        delete placer;
    }
    return covers;
}

} // namespace toolkit
