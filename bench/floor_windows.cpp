/*
 * Builds three windows of rising content for start-up timing. The first two take only their size
 * from the main form's layout table; the third hands a copy of that table, less its timer rows, to
 * the toolkit's builders. The caller owns the result, and the window lasts only as long as that
 * pointer.
 */
#include "floor_windows.h"

#include "forms/controls.h"
#include "forms/layout.h"
#include "toolkit/design.h"
#include "toolkit/form_builder.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace floor_windows {
namespace {

// A window of the main window's size.
std::unique_ptr<QWidget> sized() {
    auto window = std::make_unique<QWidget>();
    const forms::Twips& size = forms::mainFormLayout().size;
    window->setFixedSize(toolkit::px(size.width), toolkit::px(size.height));
    return window;
}

// The main window's table without its timers: nothing ticks in the floor.
forms::FormLayout<forms::MainControl> layoutWithoutTimers() {
    forms::FormLayout<forms::MainControl> layout = forms::mainFormLayout();
    std::erase_if(layout.controls, [](const forms::ControlLayout<forms::MainControl>& row) {
        return row.kind == forms::ControlKind::Timer;
    });
    return layout;
}

} // namespace

std::unique_ptr<QWidget> showEmpty() {
    auto window = sized();
    window->show();
    return window;
}

std::unique_ptr<QWidget> showOneLabel() {
    auto window = sized();
    // The parent passed here owns the label and deletes it with the window.
    new QLabel(QStringLiteral("Base Address"), window.get());
    window->show();
    return window;
}

std::unique_ptr<QWidget> showDesignedLayout() {
    auto window = std::make_unique<QWidget>();
    const forms::FormLayout<forms::MainControl> layout = layoutWithoutTimers();
    toolkit::applyForm(*window, layout);
    {
        // The window's font is read after applyForm has run, and the braces end this object before
        // the window is centred and shown.
        const toolkit::ApplicationFontWhile building(window->font());
        toolkit::buildControls<forms::MainControl, forms::kMainControlCount>(*window, layout);
    }
    toolkit::centerOnScreen(*window);
    window->show();
    return window;
}

} // namespace floor_windows
