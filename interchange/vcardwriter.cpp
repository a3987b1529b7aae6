#include "interchange/vcardwriter.h"

#include "interchange/birthdate.h"
#include "interchange/vcardproperty.h"
#include "interchange/vcardreader.h"
#include "store/cardlistkey.h"

#include <QStringList>
#include <QUuid>

namespace {

constexpr qsizetype MaxLineOctets = 75;

// The namespace of our card UIDs, fixed once: a card's UID is its names' UUID in it.
const QUuid UidNamespace(QStringLiteral("6f0c5a4e-2b1d-4c8e-9a57-1e3d8840b26c"));

// The same on every export of the card: the card file keeps no two cards with these names.
QString uidOf(const CardRecord& card)
{
    return QStringLiteral("urn:uuid:") +
           QUuid::createUuidV5(UidNamespace, joinedNames(card)).toString(QUuid::WithoutBraces);
}

// Any line break becomes "\n"; backslash, comma and semicolon are escaped.
QString escapedText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';')) {
            escaped.append(QLatin1Char('\\')).append(c);
        } else if (c == QLatin1Char('\r')) {
            escaped.append(QStringLiteral("\\n"));
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            escaped.append(QStringLiteral("\\n"));
        } else {
            escaped.append(c);
        }
    }
    return escaped;
}

QStringList lines(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'));
}

// One content line, folded so no physical line exceeds 75 octets and no UTF-8 sequence is
// split; a continuation starts with one blank.
void appendFolded(QByteArray& out, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    qsizetype room = MaxLineOctets;
    while (bytes.size() - start > room) {
        qsizetype cut = start + room;
        while (cut > start && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut; // back to the start of a character
        out.append(bytes.constData() + start, cut - start);
        out.append("\r\n ");
        start = cut;
        room = MaxLineOctets - 1;
    }
    out.append(bytes.constData() + start, bytes.size() - start);
    out.append("\r\n");
}

QByteArray serialized(const QStringList& contentLines)
{
    QByteArray out;
    for (const QString& line : contentLines)
        appendFolded(out, line);
    return out;
}

// The standard properties of a card, each an unfolded content line.
QStringList standardLines(const CardRecord& card)
{
    const QString surname = card.text(CardField::Surname);
    const QString givenNames = card.text(CardField::GivenNames);
    QStringList out{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                    QStringLiteral("PRODID:-//Kardolia//Kardolia//RU")};

    // N: the first given name, then the rest (the patronymic) as additional names.
    const qsizetype blank = givenNames.indexOf(QLatin1Char(' '));
    const QString given = blank < 0 ? givenNames : givenNames.left(blank);
    const QString additional = blank < 0 ? QString() : givenNames.mid(blank + 1);
    out.append(QStringLiteral("N:%1;%2;%3;;")
                   .arg(escapedText(surname), escapedText(given), escapedText(additional)));
    QStringList fullName;
    for (const QString& part : {surname, givenNames})
        if (!part.trimmed().isEmpty())
            fullName.append(part.trimmed());
    out.append(QStringLiteral("FN:") + escapedText(fullName.join(QLatin1Char(' '))));
    out.append(QStringLiteral("UID:") + uidOf(card));

    if (const QString org = card.text(CardField::Organization); !org.isEmpty())
        out.append(QStringLiteral("ORG:") + escapedText(org));
    if (const QString title = card.text(CardField::Position); !title.isEmpty())
        out.append(QStringLiteral("TITLE:") + escapedText(title));
    for (const QString& phone : lines(card.text(CardField::Phone)))
        if (!phone.isEmpty())
            out.append(QStringLiteral("TEL;TYPE=VOICE:") + escapedText(phone));
    for (const QString& email : lines(card.text(CardField::EMail)))
        if (!email.isEmpty())
            out.append(QStringLiteral("EMAIL;TYPE=INTERNET:") + escapedText(email));
    // The address is free text: all of it goes into the street, the one component that takes
    // any text.
    if (const QString address = card.text(CardField::Address); !address.isEmpty())
        out.append(QStringLiteral("ADR;TYPE=WORK:;;%1;;;;").arg(escapedText(address)));
    if (const std::optional<QDate> born = parseWrittenDate(card.text(CardField::BirthDate)))
        out.append(QStringLiteral("BDAY:") + born->toString(QStringLiteral("yyyy-MM-dd")));
    if (const QString comments = card.text(CardField::Comments); !comments.isEmpty())
        out.append(QStringLiteral("NOTE:") + escapedText(comments));
    return out;
}

} // namespace

QByteArray writeVCard(const CardRecord& card)
{
    QStringList contentLines = standardLines(card);
    contentLines.append(QStringLiteral("END:VCARD"));
    // Whatever the standard properties do not give back exactly travels in a property of ours
    // as well, so an import restores the card as it was.
    const VCardReadResult back = readVCards(serialized(contentLines));
    const CardFieldTexts readBack =
        back.contacts.isEmpty() ? CardFieldTexts{} : back.contacts.first().fields;
    contentLines.removeLast();
    for (int f = 0; f < cardformat::FieldCount; ++f) {
        const CardField field = CardField(f);
        const QString text = card.text(field);
        if (fieldText(readBack, field) != text)
            contentLines.append(exactTextPropertyName(field) + QLatin1Char(':') +
                                escapedText(text));
    }
    contentLines.append(QStringLiteral("END:VCARD"));
    return serialized(contentLines);
}

void appendVCard(QByteArray& out, CardRecordView card)
{
    out += writeVCard(CardRecord::fromBytes(card.bytes()));
}

QByteArray writeVCards(const QList<CardRecord>& cards)
{
    QByteArray out;
    for (const CardRecord& card : cards)
        out += writeVCard(card);
    return out;
}
