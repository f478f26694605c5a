// The Card Check's report as PDF, through Qt's own PDF writer: a module of its own that
// links Qt Gui alone, loaded only when a PDF is asked for.
#include "check_report/check_report.h"
#include "check_report/pdf_entry.h"
#include "modules/module_export.h"

#include "card/hex_text.h"
#include "card/lines.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <memory>
#include <vector>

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

// What a pin's row names: the pins it is shorted to or carries, and its suspects.
QString withAndSuspects(const check::PinResult& p) {
    QString text = q(check_report::withText(p));
    if (!p.suspects.empty()) {
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("suspects ") +
                q(check_report::suspectsText(p));
    }
    return text;
}

bool draw(const CheckRecord& r, QIODevice& device) {
    using check_report::colourOf;
    using check_report::facts;
    using check_report::verdictColour;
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
    const int width = 515; // A4 at 72 dpi, less the margins
    const int bottom = 800;
    int y = 50;
    // Text that wraps within the page, on a new page where it would run off this one.
    const auto paragraph = [&](const QString& text, int x, int w) {
        const QRect room(x, y, w, 2000);
        const QRect used = painter.boundingRect(room, Qt::TextWordWrap, text);
        if (y + used.height() > bottom) {
            pdf.newPage();
            y = 50;
        }
        painter.drawText(QRect(x, y, w, used.height()), Qt::TextWordWrap, text);
        return used.height();
    };
    QFont font(QStringLiteral("Liberation Sans"), 18, QFont::Bold);
    painter.setFont(font);
    painter.drawText(left, y, QStringLiteral("Korvix Card Check"));
    y += 14;
    font.setPointSize(10);
    font.setBold(false);
    painter.setFont(font);
    for (const auto& [name, value] : facts(r)) {
        y += paragraph(q(name) + QStringLiteral(": ") + q(value), left, width);
    }
    y += 44;
    QFont large = font;
    large.setPointSize(40);
    large.setBold(true);
    painter.setFont(large);
    painter.setPen(qColour(verdictColour(r.result.verdict)));
    painter.drawText(left, y, QString::fromLatin1(check::verdictCaption(r.result.verdict)));
    painter.setPen(Qt::black);
    painter.setFont(font);
    y += 12;
    QStringList said;
    if (r.result.verdict == check::Verdict::NotTested) {
        said << q(r.result.reason);
    }
    for (const std::string& line : check::failureSummary(r.result)) {
        said << q(line);
    }
    if (!r.result.hint.empty()) {
        said << QStringLiteral("Hint: ") + q(r.result.hint);
    }
    for (const QString& line : said) {
        y += paragraph(line, left, width);
    }
    y += 10;
    // The pins, each with its symbol: a result never rests on colour alone.
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::Outcome outcome = r.result.pins[std::size_t(pin)].outcome;
        const QRect box(left + 56 * (pin % 8), y + 30 * (pin / 8), 50, 24);
        painter.fillRect(box, qColour(colourOf(outcome)));
        painter.drawRect(box);
        painter.drawText(box, Qt::AlignCenter,
                         q(card::lineName(pin)) + QLatin1Char(' ') +
                             QString::fromUtf8(check::outcomeSymbol(outcome)));
    }
    y += 3 * 30 + 4;
    QFont small = font;
    small.setPointSize(8);
    painter.setFont(small);
    // The legend in two columns, each entry wrapped within its own: a meaning is never cut
    // at the next entry's swatch.
    std::vector<check::Outcome> legend;
    for (const check::Outcome outcome : check::kOutcomes) {
        if (outcome != check::Outcome::Open) { // never concluded: an open wire reads as stuck high
            legend.push_back(outcome);
        }
    }
    constexpr int kLegendColumns = 2;
    const int columnWidth = width / kLegendColumns;
    const auto entryText = [](check::Outcome outcome) {
        return QString::fromLatin1(check::outcomeName(outcome)) + QStringLiteral(": ") +
               QString::fromLatin1(check::outcomeMeaning(outcome));
    };
    for (std::size_t first = 0; first < legend.size(); first += kLegendColumns) {
        int rowHeight = 12;
        for (std::size_t i = first; i < std::min(legend.size(), first + kLegendColumns); ++i) {
            const QRect room(0, 0, columnWidth - 24, 2000);
            rowHeight = std::max(
                rowHeight,
                painter.boundingRect(room, Qt::TextWordWrap, entryText(legend[i])).height());
        }
        for (std::size_t i = first; i < std::min(legend.size(), first + kLegendColumns); ++i) {
            const int x = left + columnWidth * int(i - first);
            const QRect swatch(x, y, 14, 12);
            painter.fillRect(swatch, qColour(colourOf(legend[i])));
            painter.drawRect(swatch);
            painter.drawText(swatch, Qt::AlignCenter,
                             QString::fromUtf8(check::outcomeSymbol(legend[i])));
            painter.drawText(QRect(x + 18, y, columnWidth - 24, rowHeight), Qt::TextWordWrap,
                             entryText(legend[i]));
        }
        y += rowHeight + 2;
    }
    y += 20;
    painter.setFont(font);
    const int resultAt = left + 40;
    const int withColumn = left + 150;
    const int detailAt = left + 260;
    painter.drawText(left, y, QStringLiteral("Pin"));
    painter.drawText(resultAt, y, QStringLiteral("Result"));
    painter.drawText(withColumn, y, QStringLiteral("With"));
    painter.drawText(detailAt, y, QStringLiteral("Detail"));
    y += 6;
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& p = r.result.pins[std::size_t(pin)];
        painter.setFont(small);
        const QRect detailRoom(detailAt, 0, left + width - detailAt, 2000);
        const QRect withRoom(withColumn, 0, detailAt - withColumn - 6, 2000);
        const int rowHeight = std::max(
            {14, painter.boundingRect(detailRoom, Qt::TextWordWrap, q(p.detail)).height(),
             painter.boundingRect(withRoom, Qt::TextWordWrap, withAndSuspects(p)).height()});
        if (y + rowHeight > bottom) {
            pdf.newPage();
            y = 50;
        }
        painter.setFont(font);
        painter.drawText(QRect(left, y, 40, 14), Qt::AlignLeft | Qt::AlignTop,
                         q(card::lineName(pin)));
        painter.drawText(QRect(resultAt, y, withColumn - resultAt - 4, 14),
                         Qt::AlignLeft | Qt::AlignTop,
                         QString::fromLatin1(check::outcomeName(p.outcome)));
        painter.setFont(small);
        painter.drawText(QRect(withColumn, y + 1, withRoom.width(), rowHeight), Qt::TextWordWrap,
                         withAndSuspects(p));
        // The detail wraps within the page: a long one is never cut at the margin.
        painter.drawText(QRect(detailAt, y + 1, detailRoom.width(), rowHeight), Qt::TextWordWrap,
                         q(p.detail));
        y += rowHeight + 2;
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
