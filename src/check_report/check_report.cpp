#include "check_report/check_report.h"

#include "card/hex_text.h"
#include "toolkit/write_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QXmlStreamWriter>

#include <cstdio>

namespace check_report {
namespace {

using check::CheckRecord;
using check::Outcome;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString baseText(const CheckRecord& r) {
    return q(card::hexText(unsigned(r.base)));
}

QString withText(const check::PinResult& pin) {
    QStringList names;
    for (const int other : pin.with) {
        names << q(card::lineName(other));
    }
    return names.join(QStringLiteral(", "));
}

bool hasWith(Outcome outcome) {
    return outcome == Outcome::Short || outcome == Outcome::Crossed;
}

QString verdictText(check::Verdict verdict) {
    return QString::fromLatin1(check::verdictCaption(verdict));
}

// The facts every report starts with, in order.
QList<std::pair<QString, QString>> facts(const CheckRecord& r) {
    QList<std::pair<QString, QString>> listed{
        {QStringLiteral("Program"), q(r.tester)},
        {QStringLiteral("Date"), q(r.started)},
        {QStringLiteral("Operator"), q(r.operatorName)},
        {QStringLiteral("Serial"), q(r.serial)},
        {QStringLiteral("Driver"), q(r.driver)},
        {QStringLiteral("Base"), baseText(r) + QStringLiteral(" hex")},
        {QStringLiteral("Wiring"), q([&] {
             std::string w;
             for (const auto& c : r.wiring) {
                 w += (w.empty() ? "" : ",") + c;
             }
             return w;
         }())}};
    if (!r.note.empty()) {
        listed.append({QStringLiteral("Note"), q(r.note)});
    }
    return listed;
}

} // namespace

QColor verdictColour(check::Verdict verdict) {
    return verdict == check::Verdict::Pass   ? QColor(0, 128, 0)
           : verdict == check::Verdict::Fail ? QColor(192, 0, 0)
                                             : QColor(96, 96, 96);
}

QColor colourOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Pass:
        return QColor(46, 160, 67);
    case Outcome::StuckHigh:
    case Outcome::StuckLow:
        return QColor(214, 39, 40);
    case Outcome::Short:
        return QColor(255, 127, 14);
    case Outcome::Crossed:
        return QColor(148, 103, 189);
    case Outcome::Open:
        return QColor(140, 86, 75);
    case Outcome::Marginal:
    case Outcome::Intermittent:
        return QColor(227, 119, 194);
    case Outcome::DeadPort:
    case Outcome::LatchNotCleared:
        return QColor(140, 86, 75);
    case Outcome::NotTested:
        return QColor(255, 255, 255);
    case Outcome::Unused:
        break;
    }
    return QColor(200, 200, 200);
}

QByteArray json(const CheckRecord& r) {
    QJsonArray pins;
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& p = r.result.pins[std::size_t(pin)];
        QJsonObject o{
            {QStringLiteral("pin"), q(card::lineName(pin))},
            {QStringLiteral("result"), QString::fromLatin1(check::outcomeName(p.outcome))},
            {QStringLiteral("detail"), q(p.detail)}};
        if (hasWith(p.outcome)) {
            QJsonArray with;
            for (const int other : p.with) {
                with.append(q(card::lineName(other)));
            }
            o.insert(QStringLiteral("with"), with);
        }
        pins.append(o);
    }
    QJsonArray wiring;
    for (const auto& cable : r.wiring) {
        wiring.append(q(cable));
    }
    QJsonObject root{
        {QStringLiteral("tester"), q(r.tester)},
        {QStringLiteral("started"), q(r.started)},
        {QStringLiteral("duration_ms"), r.durationMs},
        {QStringLiteral("base"), baseText(r)},
        {QStringLiteral("wiring"), wiring},
        {QStringLiteral("serial"), q(r.serial)},
        {QStringLiteral("operator"), q(r.operatorName)},
        {QStringLiteral("driver"), q(r.driver)},
        {QStringLiteral("verdict"), QString::fromLatin1(check::verdictName(r.result.verdict))},
        {QStringLiteral("vectors"), r.result.vectors},
        {QStringLiteral("pins"), pins}};
    if (r.result.verdict == check::Verdict::NotTested) {
        root.insert(QStringLiteral("reason"), q(r.result.reason));
    }
    if (!r.note.empty()) {
        root.insert(QStringLiteral("note"), q(r.note));
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray junit(const CheckRecord& r) {
    int wired = 0;
    int failures = 0;
    for (const auto& p : r.result.pins) {
        if (p.outcome != Outcome::Unused) {
            ++wired;
            failures += p.outcome != Outcome::Pass;
        }
    }
    const bool notTested = r.result.verdict == check::Verdict::NotTested;
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    const QString seconds = QString::number(double(r.durationMs) / 1000.0, 'f', 3);
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Korvix Card Check"));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(wired));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(notTested ? 0 : failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(notTested ? wired : 0));
    xml.writeAttribute(QStringLiteral("time"), seconds);
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"),
                       QStringLiteral("card %1 hex%2")
                           .arg(baseText(r), r.serial.empty()
                                                 ? QString()
                                                 : QStringLiteral(" serial ") + q(r.serial)));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(wired));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(notTested ? 0 : failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(notTested ? wired : 0));
    xml.writeAttribute(QStringLiteral("skipped"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), seconds);
    xml.writeAttribute(QStringLiteral("timestamp"), q(r.started));
    xml.writeStartElement(QStringLiteral("properties"));
    for (const auto& [name, value] : facts(r)) {
        xml.writeStartElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), name.toLower());
        xml.writeAttribute(QStringLiteral("value"), value);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& p = r.result.pins[std::size_t(pin)];
        if (p.outcome == Outcome::Unused) {
            continue;
        }
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"),
                           QStringLiteral("card.port%1").arg(QChar(u'A' + pin / 8)));
        xml.writeAttribute(QStringLiteral("name"), q(card::lineName(pin)));
        xml.writeAttribute(QStringLiteral("time"), QStringLiteral("0"));
        if (notTested) {
            xml.writeStartElement(QStringLiteral("error"));
            xml.writeAttribute(QStringLiteral("message"), QStringLiteral("not tested"));
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("not-tested"));
            xml.writeCharacters(q(r.result.reason));
            xml.writeEndElement();
        } else if (p.outcome != Outcome::Pass) {
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(
                QStringLiteral("message"),
                QString::fromLatin1(check::outcomeName(p.outcome)) +
                    (hasWith(p.outcome) ? QStringLiteral(" with ") + withText(p) : QString()));
            xml.writeAttribute(QStringLiteral("type"),
                               QString::fromLatin1(check::outcomeName(p.outcome)));
            xml.writeCharacters(q(p.detail));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QByteArray html(const CheckRecord& r) {
    const auto esc = [](const QString& t) { return t.toHtmlEscaped(); };
    QString page;
    page += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<title>Korvix Card Check %1 hex</title><style>"
                           "body{font-family:sans-serif;margin:2em}"
                           "table{border-collapse:collapse}td,th{border:1px solid #999;"
                           "padding:2px 8px;text-align:left}"
                           ".verdict{font-size:48px;font-weight:bold}</style></head><body>\n")
                .arg(baseText(r));
    page += QStringLiteral("<h1>Korvix Card Check</h1>\n<table>\n");
    for (const auto& [name, value] : facts(r)) {
        page += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(esc(name), esc(value));
    }
    page += QStringLiteral("</table>\n<p class=\"verdict\" style=\"color:%1\">%2</p>\n")
                .arg(verdictColour(r.result.verdict).name(), verdictText(r.result.verdict));
    if (r.result.verdict == check::Verdict::NotTested) {
        page += QStringLiteral("<p>%1</p>\n").arg(esc(q(r.result.reason)));
    }
    page += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"420\" height=\"110\" "
                           "role=\"img\" aria-label=\"the 24 pins by result\">\n");
    for (int pin = 0; pin < card::kLines; ++pin) {
        const int x = 30 + 48 * (pin % 8);
        const int y = 10 + 34 * (pin / 8);
        page += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"40\" height=\"26\" fill=\"%3\" "
                               "stroke=\"#333\"/><text x=\"%4\" y=\"%5\" font-size=\"12\" "
                               "text-anchor=\"middle\">%6</text>\n")
                    .arg(x)
                    .arg(y)
                    .arg(colourOf(r.result.pins[std::size_t(pin)].outcome).name())
                    .arg(x + 20)
                    .arg(y + 17)
                    .arg(q(card::lineName(pin)));
    }
    page += QStringLiteral("</svg>\n<table>\n<tr><th>Pin</th><th>Result</th><th>With</th>"
                           "<th>Detail</th></tr>\n");
    for (int pin = 0; pin < card::kLines; ++pin) {
        const check::PinResult& p = r.result.pins[std::size_t(pin)];
        page += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>\n")
                    .arg(q(card::lineName(pin)), QString::fromLatin1(check::outcomeName(p.outcome)),
                         esc(withText(p)), esc(q(p.detail)));
    }
    page += QStringLiteral("</table>\n</body></html>\n");
    return page.toUtf8();
}

bool writePdf(const CheckRecord& r, const QString& path, QString* error) {
    QPdfWriter pdf(path);
    pdf.setTitle(QStringLiteral("Korvix Card Check %1 hex").arg(baseText(r)));
    pdf.setCreator(q(r.tester));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(72);
    QPainter painter;
    if (!painter.begin(&pdf)) {
        if (error) {
            *error = QStringLiteral("cannot write %1").arg(path);
        }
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
        painter.drawText(left, y, name + QStringLiteral(": ") + value);
        y += 16;
    }
    y += 40;
    QFont large = font;
    large.setPointSize(40);
    large.setBold(true);
    painter.setFont(large);
    painter.setPen(verdictColour(r.result.verdict));
    painter.drawText(left, y, verdictText(r.result.verdict));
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
        painter.fillRect(box, colourOf(r.result.pins[std::size_t(pin)].outcome));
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
    painter.end();
    return true;
}

bool writeFile(const QString& path, const QByteArray& data, QString* error) {
    if (path == QLatin1String("-")) {
        std::fwrite(data.constData(), 1, std::size_t(data.size()), stdout);
        std::fflush(stdout);
        return true;
    }
    return toolkit::writeFile(path, data, error);
}

} // namespace check_report
