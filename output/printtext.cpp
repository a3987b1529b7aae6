#include "output/printtext.h"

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

void PrintText::appendCard(const CardOutputValues& card)
{
    // A value counts as empty only without any character: blanks are printed.
    append(DoubleRule);
    if (!card.organization.isEmpty())
        append(OrganizationLabel + card.organization);

    m_format = PrintFormat{NamePointSize, true, false, false, false};
    append(NameLabel + card.surname + QLatin1Char(' ') + card.givenNames);
    if (!card.position.isEmpty())
        append(PositionLabel + card.position);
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
        append(BirthDateLabel + card.birthDate);
    if (!card.email.isEmpty())
        append(EMailLabel + card.email);
    append(DoubleRule);
}
