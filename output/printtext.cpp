#include "output/printtext.h"

#include <QRegularExpression>

namespace {

// Labels are 15 characters, trailing blanks included, so the values line up in a fixed-pitch
// font; the name label alone is 11.
const QString OrganizationLabel = QStringLiteral("Организация:   ");
const QString NameLabel = QStringLiteral("Ф.И.О.:    ");
const QString PositionLabel = QStringLiteral("Должность:     ");
const QString AddressLabel = QStringLiteral("Адрес:         ");
const QString PhoneLabel = QStringLiteral("Телефон(ы):    ");
const QString CommentsLabel = QStringLiteral("Коментарии:    ");
const QString BirthDateLabel = QStringLiteral("Дата рождения: ");
const QString EMailLabel = QStringLiteral("E-Mail:        ");
const QString Continuation(15, QLatin1Char(' '));

const QString DoubleRule(64, QLatin1Char('='));
const QString SingleRule(64, QLatin1Char('-'));

constexpr int NamePointSize = 14;

} // namespace

QString printFontFamily()
{
    return QStringLiteral("Courier New Cyr");
}

void PrintText::append(const QString& text)
{
    m_lines.push_back(PrintLine{text, m_format});
}

void PrintText::appendValue(const QString& label, const QString& value)
{
    // A value may hold line breaks (the date of birth and the e-mail boxes take Enter; a file
    // may hold one anywhere): each of its lines is printed as the card view shows it, under the
    // first one.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = (label + value).split(lineBreak);
    const QString indent(label.size(), QLatin1Char(' '));
    for (qsizetype i = 0; i < lines.size(); ++i)
        append(i == 0 ? lines.at(i) : indent + lines.at(i));
}

void PrintText::appendCard(const CardOutputValues& card)
{
    // A value counts as empty only without any character: blanks are printed.
    append(DoubleRule);
    if (!card.organization.isEmpty())
        appendValue(OrganizationLabel, card.organization);

    m_format = PrintFormat{NamePointSize, true, false, false, false};
    appendValue(NameLabel, card.surname + QLatin1Char(' ') + card.givenNames);
    if (!card.position.isEmpty())
        appendValue(PositionLabel, card.position);
    append(SingleRule);

    // An empty display line is skipped; the lines after it keep their indent, so an empty
    // first line drops the field's label.
    auto appendBox = [this](const QString& label, const QStringList& lines, auto beforeLine) {
        for (int i = 0; i < lines.size() && i < CardOutputValues::BoxLines; ++i) {
            if (lines.at(i).isEmpty())
                continue;
            beforeLine();
            append((i == 0 ? label : Continuation) + lines.at(i));
        }
    };
    appendBox(AddressLabel, card.address, [] {});
    appendBox(PhoneLabel, card.phone, [] {});
    appendBox(CommentsLabel, card.comments, [this] {
        // Italic alone, the size kept.
        m_format.bold = false;
        m_format.italic = true;
        m_format.underline = false;
        m_format.strikeOut = false;
    });

    if (!card.birthDate.isEmpty())
        appendValue(BirthDateLabel, card.birthDate);
    if (!card.email.isEmpty())
        appendValue(EMailLabel, card.email);
    append(DoubleRule);
}
