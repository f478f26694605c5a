#pragma once

#include "forms/views.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace toolkit {

// Qt's long time formats carry a time zone ("t"), which the system's long time form
// does not show: drops every unquoted run of 't' and the spacing it leaves.
QString withoutTimeZone(const QString& timeFormat);

// The date in the system's short date form and the time in its long time form.
forms::ClockReading clockReading(const QDateTime& now, const QLocale& locale = QLocale::system());

// The clock label: the short date, " --- ", the long time.
QString clockText(const QDateTime& now, const QLocale& locale = QLocale::system());

} // namespace toolkit
