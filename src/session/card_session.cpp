#include "session/card_session.h"

#include "card/address.h"
#include "card/hex_text.h"
#include "main_window/main_form.h"
#include "simulated_card_window/simulated_card_panel.h"
#include "toolkit/first_paint.h"
#include "toolkit/message_service.h"

#include <QAction>

#include <utility>

namespace {

card_access::Card cardFor(CardSession::CardChoice choice) {
    return choice == CardSession::CardChoice::SimulatedOnly ? card_access::Card::Simulated
                                                            : card_access::Card::RealElseSimulated;
}

// Whether the driver's own reason leaves the lost capability as the likely cause: it
// says nothing, or that permission was missing. A lock held by another tester, a kernel
// in lockdown or without ioperm is its own cause.
bool permissionMayBeTheCause(const std::string& reason) {
    return reason.empty() || reason.find("CAP_SYS_RAWIO") != std::string::npos ||
           reason.find("not permitted") != std::string::npos ||
           reason.find("ermission denied") != std::string::npos;
}

} // namespace

CardSession::CardSession(toolkit::MessageService& messages, std::string libraryName,
                         CardChoice card)
    : CardSession(messages, std::make_unique<driver::RealCard>(std::move(libraryName)), card) {}

CardSession::CardSession(toolkit::MessageService& messages,
                         std::unique_ptr<driver::RealCard> realCard, CardChoice card)
    : messages_(messages)
    , access_(cardFor(card), std::move(realCard))
    , guarded_(access_.driver(), [this](const std::string& text) { onFailure(text); })
    , card_(card) {
    // Inside the driver call that chose the simulated card, under the driver's lock and
    // perhaps on another thread: what the windows show is queued to their own thread.
    access_.onFallback([this](const std::string& reason) {
        QMetaObject::invokeMethod(
            &context_, [this, reason] { onSimulated(reason); }, Qt::QueuedConnection);
    });
}

CardSession::~CardSession() = default;

void CardSession::attach(MainForm& form) {
    form_ = &form;
    // The simulated card answers at the base locked: with --simulated the first one, as a
    // technician practising at their own card's address expects; after a fallback the one
    // locked when it took over.
    QObject::connect(&form, &MainForm::addressLocked, &context_,
                     [this](std::int16_t base) { access_.setBase(base); });
    if (card::inCardWindow(form.fields().BaseAddress)) {
        access_.setBase(form.fields().BaseAddress);
    }
    if (card_ == CardChoice::SimulatedOnly) {
        showSimulated(QString::fromLatin1(driver::kSimulatedOnlyLabel));
    }
}

void CardSession::showSimulated(const QString& label) {
    if (!form_) {
        return;
    }
    form_->showCardNotice(label);
    // The card's own window is built and shown once the main window has been painted,
    // so that it never delays the main window's first appearance.
    toolkit::FirstPaint& firstPaint = toolkit::FirstPaint::of(*form_);
    if (firstPaint.painted()) {
        showPanel();
    } else {
        firstPaint.then([this] { showPanel(); });
    }
}

void CardSession::showPanel() {
    if (!form_) {
        return;
    }
    if (!panel_) {
        panel_ = std::make_unique<SimulatedCardPanel>(simulatedCard());
    }
    panel_->placeBeside(*form_);
    panel_->show();
}

QString CardSession::simulatedCardText(const std::string& reason, std::int16_t base) {
    return QString::fromStdString(driver::simulatedCardNotice(reason, base));
}

const char* CardSession::simulatedCardLabel() {
    return driver::kSimulatedCardLabel;
}

const char* CardSession::useSimulatedText() {
    return "Go On with the Simulated Card";
}

void CardSession::onSimulated(const std::string& reason) {
    showSimulated(QString::fromLatin1(simulatedCardLabel()));
    toolkit::postMessage(&context_, messages_,
                         toolkit::cardNotice(simulatedCardText(reason, simulatedCard().base())));
}

void CardSession::onFailure(const std::string& text) {
    QString shown = QString::fromStdString(text);
    if (grantAtStart_ && permissionMayBeTheCause(access_.driver().lastFailure())) {
        shown += QStringLiteral(
            "\n\nThe port-access capability was used at start, to load the driver library, "
            "and then given up. A driver library that asks the kernel for its ports only at "
            "its first call cannot get them; it must ask when it is loaded.");
    }
    if (form_ && !usingSimulated()) {
        offerSimulated();
        shown += QStringLiteral("\n\nTo go on without the card, choose \"%1\" from the main "
                                "window's menu (right-click).")
                     .arg(QString::fromLatin1(useSimulatedText()));
    }
    toolkit::postMessage(&context_, messages_, toolkit::cardNotice(shown));
}

void CardSession::offerSimulated() {
    if (useSimulated_) {
        return;
    }
    // Offered through the main window's own context menu, beside its other actions.
    useSimulated_ = new QAction(QString::fromLatin1(useSimulatedText()), form_);
    useSimulated_->setObjectName(QStringLiteral("UseSimulatedCardAction"));
    form_->addAction(useSimulated_);
    QObject::connect(useSimulated_, &QAction::triggered, &context_, [this] {
        access_.useSimulated();
        if (useSimulated_) {
            form_->removeAction(useSimulated_);
            useSimulated_->deleteLater();
        }
        showSimulated(QStringLiteral("Simulated card (after a driver failure)"));
        // The simulated card is given the state the main window shows.
        form_->rewriteCardState();
    });
}
