/*
 * Reads birth dates written by hand and turns vCard dates into dotted, day-first text.
 * parseWrittenDate accepts day-month-year with dots, slashes or dashes, a year-first form with
 * dashes, or a day, a Russian month name in the genitive and a year, and returns a date only when
 * the calendar allows it. birthDateFromVCard recognises full dates, dates without a year, a year
 * and month, a year alone or a day alone, and returns the input unchanged when a form is unknown
 * or names an impossible date.
 */
#include "interchange/birthdate.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

int monthOfRussianName(const QString& name)
{
    static const QStringList genitive{
        QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
        QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
        QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
        QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря"),
    };
    // A name that is not in the list gives -1 + 1, that is 0; "Марта" gives 3.
    return int(genitive.indexOf(name.toLower())) + 1;
}

// QDate does the calendar check, so 31.04.1980 or 29.02.1981 yield no date.
std::optional<QDate> validDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QDate> parseWrittenDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression dayFirst(
        QStringLiteral(R"(^(\d{1,2})\s*[./-]\s*(\d{1,2})\s*[./-]\s*(\d{4})\s*(г\.?|года?)?$)"));
    static const QRegularExpression yearFirst(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
    static const QRegularExpression monthName(
        QStringLiteral(R"(^(\d{1,2})\s+(\p{L}+)\s+(\d{4})\s*(г\.?|года?)?$)"));
    if (const auto m = dayFirst.match(trimmed); m.hasMatch())
        return validDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (const auto m = yearFirst.match(trimmed); m.hasMatch())
        return validDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (const auto m = monthName.match(trimmed); m.hasMatch()) {
        const int month = monthOfRussianName(m.captured(2));
        // A word that is not a genitive month name gives no date even though the pattern matched.
        if (month > 0)
            return validDate(m.captured(3).toInt(), month, m.captured(1).toInt());
    }
    return std::nullopt;
}

QString birthDateFromVCard(const QString& value)
{
    QString date = value.trimmed();
    // 3.0 allows a date-time; 4.0 a time after "T" too.
    if (const qsizetype t = date.indexOf(QLatin1Char('T')); t > 0)
        date.truncate(t);
    // The hyphens are optional, so "19800305" and "1980-03-05" both give "05.03.1980".
    static const QRegularExpression full(QStringLiteral(R"(^(\d{4})-?(\d{2})-?(\d{2})$)"));
    static const QRegularExpression noYear(QStringLiteral(R"(^--(\d{2})-?(\d{2})$)"));
    static const QRegularExpression yearMonth(QStringLiteral(R"(^(\d{4})-(\d{2})$)"));
    static const QRegularExpression yearOnly(QStringLiteral(R"(^(\d{4})$)"));
    static const QRegularExpression dayOnly(QStringLiteral(R"(^---(\d{2})$)"));
    if (const auto m = full.match(date); m.hasMatch()) {
        if (validDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()))
            return m.captured(3) + QLatin1Char('.') + m.captured(2) + QLatin1Char('.') +
                   m.captured(1);
        // The original value is returned untrimmed, time part included, as it is for every
        // unrecognised form below.
        return value;
    }
    if (const auto m = noYear.match(date); m.hasMatch()) {
        // 2000 is a leap year, so 29 February passes.
        if (validDate(2000, m.captured(1).toInt(), m.captured(2).toInt()))
            return m.captured(2) + QLatin1Char('.') + m.captured(1);
        return value;
    }
    // "1980-03" gives "03.1980"; a month outside 1 to 12 keeps the original text.
    if (const auto m = yearMonth.match(date); m.hasMatch()) {
        const int month = m.captured(2).toInt();
        if (month >= 1 && month <= 12)
            return twoDigits(month) + QLatin1Char('.') + m.captured(1);
        return value;
    }
    if (const auto m = yearOnly.match(date); m.hasMatch())
        return m.captured(1);
    if (const auto m = dayOnly.match(date); m.hasMatch())
        return m.captured(1);
    return value;
}
