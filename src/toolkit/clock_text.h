#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace toolkit {

// Qt's long time formats carry a time zone ("t"), which the system's long time form
// does not show: drops every unquoted run of 't' and the spacing it leaves.
QString withoutTimeZone(const QString& timeFormat);

// The clock label: the short date, " --- ", the long time.
QString clockText(const QDateTime& now, const QLocale& locale = QLocale::system());

} // namespace toolkit
