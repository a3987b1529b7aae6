// The streamed vCard writer against the writer it replaced, which read every card back to find
// the texts that need a property of ours: both give the same bytes for any card, and an export
// of a card file equals the cards written one after another.

#include "interchange/birthdate.h"
#include "interchange/vcardfile.h"
#include "interchange/vcardproperty.h"
#include "interchange/vcardreader.h"
#include "interchange/vcardwriter.h"
#include "store/cardfile.h"
#include "store/cardlistkey.h"
#include "store/cardrecord.h"
#include "store/cp1251.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// The writer as it was, kept word for word as the reference.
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

QByteArray referenceVCard(const CardRecord& card)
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

namespace {

// Pieces a card's text is made of: plain letters of both alphabets, every character the writer
// escapes or folds around, blanks of every kind, line breaks of every kind, and what the reader
// treats apart ("tel:", "mailto:", quotes, colons, a byte without a character, control bytes).
QList<QByteArray> inCardFileBytes(const QStringList& texts)
{
    QList<QByteArray> bytes;
    for (const QString& text : texts)
        bytes.append(cp1251::encode(text));
    return bytes;
}

const QList<QByteArray> Pieces = inCardFileBytes({"Иванов",
                                                  "Ёжиков",
                                                  "Lee",
                                                  "a",
                                                  " ",
                                                  "  ",
                                                  "\t",
                                                  "\u00A0",
                                                  ",",
                                                  ";",
                                                  "\\",
                                                  ":",
                                                  "\"",
                                                  "=",
                                                  "\r\n",
                                                  "\r",
                                                  "\n",
                                                  "\r\r\n",
                                                  "\n\r",
                                                  "tel:",
                                                  "TEL:",
                                                  "mailto:",
                                                  "MailTo:",
                                                  "\x01",
                                                  "+7 495 123-45-67",
                                                  "№",
                                                  "%1",
                                                  "%2",
                                                  "ЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮЮ"}) +
                                 QList<QByteArray>{QByteArray("\x98"), QByteArray("\0", 1)};

const QList<QByteArray> Dates = inCardFileBytes(
    {"", "12.03.1970", "1.3.1970", "31.02.1970", "1970-03-12", "12 марта 1970 г.", "12.03", "1970",
     " 12.03.1970", "12.03.1970 ", "00.00.0000", "29.02.2000", "12/03/0999"});

QByteArray randomText(QRandomGenerator& random, int capacity)
{
    QByteArray text;
    const int pieces = int(random.bounded(6u));
    for (int i = 0; i < pieces; ++i)
        text += Pieces[qsizetype(random.bounded(quint32(Pieces.size())))];
    return text.left(capacity);
}

// A plain card, as most are, with one or two texts made of random pieces: whether the standard
// properties carry the card exactly then hangs on those texts alone.
CardRecord randomCard(QRandomGenerator& random)
{
    CardRecord card;
    for (int f = 0; f < cardformat::FieldCount; ++f)
        card.setText(CardField(f), QStringLiteral("Петров Пётр"));
    card.setText(CardField::BirthDate, QStringLiteral("12.03.1970"));
    const int changed = 1 + int(random.bounded(2u));
    for (int i = 0; i < changed; ++i) {
        const CardField field = CardField(random.bounded(quint32(cardformat::FieldCount)));
        QByteArray text = randomText(random, cardformat::layout(field).capacity);
        if (field == CardField::BirthDate && random.bounded(2u) == 0)
            text = Dates[qsizetype(random.bounded(quint32(Dates.size())))];
        card.setRawText(field, text);
    }
    return card;
}

CardRecord cardOf(const QList<QByteArray>& texts)
{
    CardRecord card;
    for (int f = 0; f < cardformat::FieldCount && f < texts.size(); ++f)
        card.setRawText(CardField(f), texts[f]);
    return card;
}

} // namespace

class TestVCardStream : public QObject
{
    Q_OBJECT
private slots:
    // Fields in the file's order: surname, given names, organization, position, address, phone,
    // comments, birth date, e-mail.
    void aCardIsWrittenAsBefore_data()
    {
        QTest::addColumn<QList<QByteArray>>("texts");
        const auto row = [](const char* name, const QStringList& texts) {
            QTest::newRow(name) << inCardFileBytes(texts);
        };
        row("plain", {"Иванов", "Иван Петрович", "ООО «Ромашка»", "Инженер", "Москва",
                      "+7 1\r\n+7 2", "Кофе", "12.03.1970", "i@r.ru"});
        row("no surname", {"", "Иван", "ООО"});
        row("no names at all", {"", "", "\r\nООО\r\nОтдел"});
        row("two blanks in given names", {"Иванов", "Иван  Петрович"});
        row("a blank at an end", {"Иванов ", "\u00A0Иван", " О "});
        row("empty phone lines", {"Иванов", "", "", "", "", "\r\n1\r\n\r\n2\r\n"});
        row("schemes", {"Иванов", "", "", "", "", "Tel:1", "", "", "mailto:a@b"});
        row("two e-mail addresses", {"Иванов", "", "", "", "", "", "", "", "a@b\r\nc@d"});
        row("bare line breaks", {"Иванов", "", "", "a\nb", "c\rd", "", "e\n\rf"});
        row("a date written otherwise", {"Иванов", "", "", "", "", "", "", "1.3.1970"});
        row("an impossible date", {"Иванов", "", "", "", "", "", "", "31.02.1970"});
        row("folded Cyrillic", {"Ф", "", QString(180, QChar(0x042E)), "",
                                QString(60, ';') + QString(60, QChar(0x042E))});
        QTest::newRow("control and undefined bytes") << QList<QByteArray>{
            cp1251::encode(QStringLiteral("Ив\x01анов")), QByteArray("\x98"), QByteArray("\0", 1)};
    }

    void aCardIsWrittenAsBefore()
    {
        QFETCH(QList<QByteArray>, texts);
        const CardRecord card = cardOf(texts);
        QCOMPARE(writeVCard(card), referenceVCard(card));
    }

    // UIDs are hashed by the processor's SHA instructions where it has them, else in portable
    // code: both against the reference.
    void anyCardIsWrittenAsBefore_data()
    {
        QTest::addColumn<bool>("processorSha1");
        QTest::newRow("processor's SHA-1 where there is one") << true;
        QTest::newRow("portable SHA-1") << false;
    }

    void anyCardIsWrittenAsBefore()
    {
        QFETCH(bool, processorSha1);
        const bool before = useProcessorSha1(processorSha1);
        const auto restore = qScopeGuard([before] { useProcessorSha1(before); });
        QRandomGenerator random(20261216);
        int withExactTexts = 0;
        constexpr int Cards = 20000;
        for (int i = 0; i < Cards; ++i) {
            const CardRecord card = randomCard(random);
            const QByteArray written = writeVCard(card);
            const QByteArray expected = referenceVCard(card);
            if (written != expected) {
                QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(expected));
                QFAIL("the bytes differ");
            }
            withExactTexts += written.contains("\r\nX-KARDOLIA-") ? 1 : 0;
        }
        // Both kinds of card are common, so both ways of deciding are tried.
        QVERIFY2(withExactTexts > Cards / 5 && withExactTexts < Cards * 4 / 5,
                 qPrintable(QString::number(withExactTexts)));
    }

    void anExportEqualsTheCardsWrittenOneAfterAnother()
    {
        QTemporaryDir dir;
        QRandomGenerator random(18);
        QByteArray cardBytes;
        QByteArray expected;
        for (int i = 0; i < 3000; ++i) {
            CardRecord card = randomCard(random);
            card.setRecordNo(i);
            cardBytes += card.bytes().toByteArray();
            expected += referenceVCard(card);
        }
        const QString cardFileName = dir.filePath("kardoli.kcf");
        QFile out(cardFileName);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(cardBytes);
        out.close();
        CardFile file;
        file.bind(cardFileName);
        file.openReadOnly();
        const QString vcf = dir.filePath("all.vcf");
        QVERIFY(exportCardFileToVCard(vcf, file));
        QFile in(vcf);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray exported = in.readAll();
        QCOMPARE(exported.size(), expected.size());
        QVERIFY(exported == expected);
    }
};

QTEST_MAIN(TestVCardStream)
#include "test_vcardstream.moc"
