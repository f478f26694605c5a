// The Card Check's report as PDF, through Qt's own PDF writer: a module of its own that
// links Qt Gui alone, loaded only when a PDF is asked for.
#include "check_report/report_pdf.h"
#include "check_report/check_report.h"
#include "modules/module_export.h"

#include "card/hex_text.h"
#include "card/lines.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

namespace {

using check::CheckRecord;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QColor qColour(check_report::Colour colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

// A headless command prints only its own messages, none of the toolkit's.
void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

bool draw(const CheckRecord& r, QIODevice& device) {
    using check_report::colourOf;
    using check_report::facts;
    using check_report::verdictColour;
    const auto withText = [](const check::PinResult& p) { return q(check_report::withText(p)); };
    QPdfWriter pdf(&device);
    pdf.setTitle(
        QStringLiteral("Korvix Card Check %1 hex").arg(q(card::hexText(unsigned(r.base)))));
    pdf.setCreator(q(r.tester));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(72);
    QPainter painter;
    if (!painter.begin(&pdf)) {
        return false;
    }
    const int left = 40;
    int y = 50;
    QFont font(QStringLiteral("Liberation Sans"), 18, QFont::Bold);
    painter.setFont(font);
    painter.drawText(left, y, QStringLiteral("Korvix Card Check"));
    y += 30;
    font.setPointSize(10);
    font.setBold(false);
    painter.setFont(font);
    for (const auto& [name, value] : facts(r)) {
        painter.drawText(left, y, q(name) + QStringLiteral(": ") + q(value));
        y += 16;
    }
    y += 40;
    QFont large = font;
    large.setPointSize(40);
    large.setBold(true);
    painter.setFont(large);
    painter.setPen(qColour(verdictColour(r.result.verdict)));
    painter.drawText(left, y, QString::fromLatin1(check::verdictCaption(r.result.verdict)));
    painter.setPen(Qt::black);
    painter.setFont(font);
    y += 20;
    if (r.result.verdict == check::Verdict::NotTested) {
        const QRect reason(left, y, 515, 60);
        painter.drawText(reason, Qt::TextWordWrap, q(r.result.reason));
        y += 60;
    }
    for (int pin = 0; pin < card::kLines; ++pin) {
        const QRect box(left + 48 * (pin % 8), y + 32 * (pin / 8), 40, 24);
        painter.fillRect(box, qColour(colourOf(r.result.pins[std::size_t(pin)].outcome)));
        painter.drawRect(box);
        painter.drawText(box, Qt::AlignCenter, q(card::lineName(pin)));
    }
    y += 3 * 32 + 24;
    painter.drawText(left, y, QStringLiteral("Pin"));
    painter.drawText(left + 40, y, QStringLiteral("Result"));
    painter.drawText(left + 120, y, QStringLiteral("With"));
    painter.drawText(left + 220, y, QStringLiteral("Detail"));
    y += 4;
    QFont small = font;
    small.setPointSize(7);
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& p = r.result.pins[std::size_t(pin)];
        y += 14;
        if (y > 800) {
            pdf.newPage();
            y = 50;
        }
        painter.setFont(font);
        painter.drawText(left, y, q(card::lineName(pin)));
        painter.drawText(left + 40, y, QString::fromLatin1(check::outcomeName(p.outcome)));
        painter.drawText(left + 120, y, withText(p));
        painter.setFont(small);
        painter.drawText(QRect(left + 220, y - 10, 300, 14), Qt::TextSingleLine, q(p.detail));
    }
    // Where the writer failed, only the end of the painting says so.
    return painter.end();
}

} // namespace

extern "C" KORVIX_MODULE_EXPORT bool korvix_report_pdf(const check::CheckRecord* record,
                                                       std::string* bytes, std::string* error) {
    // Qt's PDF writer needs its fonts and an application, not a display. A headless
    // command has no application: it gets one for this, made from the program's name
    // alone, so that nothing on the command line is read as a Qt option.
    std::unique_ptr<QGuiApplication> application;
    QtMessageHandler previous = nullptr;
    if (!QCoreApplication::instance()) {
        previous = qInstallMessageHandler(silence);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "korvix-card-tester";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    const bool drawn = draw(*record, buffer);
    buffer.close();
    application.reset();
    if (previous) {
        qInstallMessageHandler(previous);
    }
    if (!drawn || pdf.isEmpty()) {
        *error = "the PDF could not be drawn";
        return false;
    }
    bytes->assign(pdf.constData(), std::size_t(pdf.size()));
    return true;
}
