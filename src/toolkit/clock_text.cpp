/*
 * Builds the clock's caption from a moment and a locale: the long time format loses its zone
 * before the time is formatted, and forms::clockCaption joins the result with the short date.
 */
#include "toolkit/clock_text.h"

#include <QRegularExpression>

namespace toolkit {

QString withoutTimeZone(const QString& timeFormat) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < timeFormat.size(); ++i) {
        const QChar c = timeFormat.at(i);
        if (c == QLatin1Char('\'')) {
            // A doubled quote, Qt's escape for a literal one, toggles twice and leaves the state
            // unchanged.
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('t')) {
            continue;
        }
        result += c;
    }
    // An emptied bracket pair, then the spacing left behind.
    static const QRegularExpression emptyBrackets(QStringLiteral("\\(\\s*\\)|\\[\\s*\\]"));
    result.remove(emptyBrackets);
    // "HH:mm:ss (t)" has become "HH:mm:ss " by here and ends as "HH:mm:ss"; inner whitespace runs,
    // even quoted ones, shrink to one space.
    return result.simplified();
}

forms::ClockReading clockReading(const QDateTime& now, const QLocale& locale) {
    return {locale.toString(now.date(), QLocale::ShortFormat).toStdU16String(),
            locale.toString(now.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)))
                .toStdU16String()};
}

QString clockText(const QDateTime& now, const QLocale& locale) {
    return QString::fromStdU16String(forms::clockCaption(clockReading(now, locale)));
}

} // namespace toolkit
