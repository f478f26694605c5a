/*
 * Tells an X11 window manager how to treat a window: which frame buttons to draw and allow, and
 * whether to list it in the task bar. Both functions work over Qt's own connection, look their
 * atoms up by name and return quietly when either is unavailable. Frame hints are written as one
 * whole property, while the task bar state shares its property with other states, so it is added
 * without replacing them. Without the xcb header both functions are empty.
 */
#include "toolkit/window_manager.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if __has_include(<xcb/xcb.h>)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define KORVIX_HAS_XCB 1
#endif

namespace toolkit {

#ifdef KORVIX_HAS_XCB
namespace {

xcb_connection_t* x11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    // Waits for the server's answer; a null reply becomes XCB_ATOM_NONE, which callers take as a
    // reason to stop.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// The Motif window manager hints, as every window manager that reads them knows them.
namespace motif {
// These bits belong to three separate words of the property, so equal values don't clash: the
// first two say which words are filled in, kMove to kClose go into functions, and kBorder to
// kMaximizeButton into decorations. kMinimizeFunction and kTitle are both 8, for example.
constexpr std::uint32_t kFunctions = 1 << 0;
constexpr std::uint32_t kDecorations = 1 << 1;
constexpr std::uint32_t kMove = 1 << 2;
constexpr std::uint32_t kMinimizeFunction = 1 << 3;
constexpr std::uint32_t kMaximizeFunction = 1 << 4;
constexpr std::uint32_t kClose = 1 << 5;
constexpr std::uint32_t kBorder = 1 << 1;
constexpr std::uint32_t kTitle = 1 << 3;
constexpr std::uint32_t kMenu = 1 << 4;
constexpr std::uint32_t kMinimizeButton = 1 << 5;
constexpr std::uint32_t kMaximizeButton = 1 << 6;
} // namespace motif

} // namespace

void setFrameHints(QWidget& window, FrameButtons buttons) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        return;
    }
    const xcb_atom_t hints = atom(connection, "_MOTIF_WM_HINTS");
    if (hints == XCB_ATOM_NONE) {
        return;
    }
    // Each button sets a bit in both words, so what is drawn matches what is allowed. The default
    // FrameButtons give functions 4 + 32 + 8 = 44 and decorations 2 + 8 + 16 + 32 = 58, sent as
    // {3, 44, 58, 0, 0}.
    std::uint32_t functions = motif::kMove;
    std::uint32_t decorations = motif::kBorder | motif::kTitle;
    if (buttons.controlBox) {
        functions |= motif::kClose;
        decorations |= motif::kMenu;
    }
    if (buttons.minimize) {
        functions |= motif::kMinimizeFunction;
        decorations |= motif::kMinimizeButton;
    }
    if (buttons.maximize) {
        functions |= motif::kMaximizeFunction;
        decorations |= motif::kMaximizeButton;
    }
    const std::uint32_t value[5] = {motif::kFunctions | motif::kDecorations, functions, decorations,
                                    0, 0};
    // Replaces any hints already on the window, so the five words must be complete. The atom
    // serves as both the property's name and its type.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()), hints, hints, 32, 5, value);
    xcb_flush(connection);
}

void keepOutOfTaskbar(QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skip = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE) {
        return;
    }
    if (!window.isVisible()) {
        // Read by the window manager when the window is mapped. Without a window manager
        // nobody clears the state when the window is hidden: appended only where missing.
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
        // The reply owns the memory that atoms points into, so it must live until the search below
        // is done.
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection, cookie, nullptr), &std::free);
        const auto* atoms =
            reply && reply->format == 32
                ? static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()))
                : nullptr;
        // The length is in bytes and an atom takes four: two states give 8 / 4 = 2. A window
        // without the property yields a count of 0.
        const int count = atoms ? xcb_get_property_value_length(reply.get()) / 4 : 0;
        // With a null atoms and a count of 0 the search returns its own end, so the state is
        // appended.
        if (std::find(atoms, atoms + count, skip) == atoms + count) {
            xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                                &skip);
        }
    } else {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        // The fields left at zero matter too: data32[2] could name a second state to change, and
        // zero means none.
        message.data.data32[0] = 1; // _NET_WM_STATE_ADD
        message.data.data32[1] = skip;
        message.data.data32[3] = 1; // from an application
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
}
#else
void setFrameHints(QWidget&, FrameButtons) {}
void keepOutOfTaskbar(QWidget&) {}
#endif

} // namespace toolkit
