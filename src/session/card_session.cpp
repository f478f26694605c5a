#include "session/card_session.h"

#include "card/address.h"
#include "card/hex_text.h"
#include "main_window/main_form.h"
#include "simulated_card_window/simulated_card_panel.h"
#include "toolkit/first_paint.h"
#include "toolkit/message_service.h"

#include <utility>

CardSession::CardSession(toolkit::MessageService& messages, std::string libraryName,
                         CardChoice card)
    : CardSession(messages, std::make_unique<driver::LibraryDriver>(std::move(libraryName)), card) {
}

CardSession::CardSession(toolkit::MessageService& messages,
                         std::unique_ptr<driver::LibraryDriver> library, CardChoice card)
    : messages_(messages)
    , library_(std::move(library))
    , fallback_(*library_, simulated_, [this](const std::string& reason) { onSimulated(reason); })
    , serialized_(fallback_)
    , guarded_(serialized_, [this](const std::string& text) { onFailure(text); })
    , card_(card) {
    // A real card is taken for this process alone from its first access.
    fallback_.setClaim([this] { return lock_.acquire(); });
}

CardSession::~CardSession() = default;

void CardSession::attach(MainForm& form) {
    form_ = &form;
    // With --simulated the card answers at the first base locked, as a technician
    // practising at their own card's address expects.
    QObject::connect(&form, &MainForm::addressLocked, &context_, [this](std::int16_t base) {
        if (fallback_.usingSimulated()) {
            simulated_.adoptBase(base);
        }
    });
    if (card_ == CardChoice::SimulatedOnly) {
        fallback_.useSimulated();
        showSimulated(QStringLiteral("Simulated card (--simulated)"));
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
        panel_ = std::make_unique<SimulatedCardPanel>(simulated_);
    }
    panel_->placeBeside(*form_);
    panel_->show();
}

QString CardSession::simulatedCardText(const std::string& reason, std::int16_t base) {
    return QStringLiteral("No card driver library could be loaded, so the tester is using its "
                          "built-in simulated card at %1 hex. Nothing it shows comes from a "
                          "real card.\n\n")
               .arg(QString::fromStdString(card::hexText(unsigned(base)))) +
           QString::fromStdString(reason);
}

const char* CardSession::simulatedCardLabel() {
    return "Simulated card: no driver library";
}

void CardSession::onSimulated(const std::string& reason) {
    // It takes over at the base that was locked, before the call that chose it goes on.
    if (form_ && card::inCardWindow(form_->fields().BaseAddress)) {
        simulated_.adoptBase(form_->fields().BaseAddress);
    }
    showSimulated(QString::fromLatin1(simulatedCardLabel()));
    toolkit::postMessage(&context_, messages_,
                         toolkit::cardNotice(simulatedCardText(reason, simulated_.base())));
}

void CardSession::onFailure(const std::string& text) {
    QString shown = QString::fromStdString(text);
    if (grantAtStart_) {
        shown += QStringLiteral(
            "\n\nThe port-access capability was used at start, to load the driver library, "
            "and then given up. A driver library that asks the kernel for its ports only at "
            "its first call cannot get them; it must ask when it is loaded.");
    }
    toolkit::postMessage(&context_, messages_, toolkit::cardNotice(shown));
}
