// The field rules on text alone: lines as the OCR engine gives them in, card fields out.

#include "recognition/fieldrules.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(CardFields)

namespace {

// Lines as read; one starting with "!" is printed large, as a name usually is.
QList<OcrLine> ocrLines(const QStringList& texts)
{
    // Lines are stacked top down with a 10 pixel gap: for {"!A", "B"}, A gets top 0 and height 70
    // and B top 80 and height 40. Every line gets the same x, width and third value 90, so only
    // text and height differ between lines.
    QList<OcrLine> lines;
    int top = 0;
    for (const QString& text : texts) {
        const bool large = text.startsWith(QLatin1Char('!'));
        const int height = large ? 70 : 40;
        // The "!" marker is cut off, so the rules see only the text and the taller box.
        lines.append({large ? text.mid(1) : text, QRect(50, top, 800, height), 90});
        top += height + 10;
    }
    return lines;
}

// Every member defaults to empty so a row can name just the fields it expects with designated
// initialisers, which must follow this member order.
struct Expected
{
    QString surname = {};
    QString givenNames = {};
    QString organization = {};
    QString position = {};
    QString phone = {};
    QString email = {};
    QString address = {};
    QString comments = {};
};

// CardFields is filled by position in the order surname, given names, organisation, position,
// phone, e-mail, address, comments; reordering Expected or CardFields would swap fields silently.
CardFields fields(const Expected& e)
{
    return {e.surname, e.givenNames, e.organization, e.position,
            e.phone,   e.email,      e.address,      e.comments};
}

// The « » marks show empty fields and stray blanks in a failure message.
QString describe(const CardFields& f)
{
    return QStringLiteral("surname «%1» given «%2» organization «%3» position «%4» phone «%5» "
                          "email «%6» address «%7» comments «%8»")
        .arg(f.surname, f.givenNames, f.organization, f.position, f.phone, f.email, f.address,
             f.comments);
}

} // namespace

class TestFieldRules : public QObject
{
    Q_OBJECT
private slots:
    void fieldsFromLines_data();
    void fieldsFromLines();
    void recordCutsLikeSaving();
};

void TestFieldRules::fieldsFromLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<CardFields>("expected");

    // Two phone lines join into one phone field with "\n", labels kept; the web address goes to
    // comments.
    QTest::newRow("Russian card, family name first")
        << QStringList{u"ООО «Ромашка»"_s,
                       u"!Иванов Иван Петрович"_s,
                       u"Генеральный директор"_s,
                       u"тел. +7 (495) 123-45-67"_s,
                       u"моб. +7 (916) 765-43-21"_s,
                       u"E-mail: ivanov@romashka.ru"_s,
                       u"123456, г. Москва, ул. Ленина, д. 10, офис 205"_s,
                       u"www.romashka.ru"_s}
        << fields({u"Иванов"_s, u"Иван Петрович"_s, u"ООО «Ромашка»"_s, u"Генеральный директор"_s,
                   u"тел. +7 (495) 123-45-67\nмоб. +7 (916) 765-43-21"_s, u"ivanov@romashka.ru"_s,
                   u"123456, г. Москва, ул. Ленина, д. 10, офис 205"_s, u"www.romashka.ru"_s});
    QTest::newRow("given name first, found in the list")
        << QStringList{u"!Елена Смирнова"_s, u"Менеджер по продажам"_s}
        << fields({.surname = u"Смирнова"_s,
                   .givenNames = u"Елена"_s,
                   .position = u"Менеджер по продажам"_s});
    QTest::newRow("family name first, the given name second")
        << QStringList{u"!Смирнова Елена"_s}
        << fields({.surname = u"Смирнова"_s, .givenNames = u"Елена"_s});
    QTest::newRow("neither in the list: the family name by its ending")
        << QStringList{u"!Зарема Абдуллаева"_s}
        << fields({.surname = u"Абдуллаева"_s, .givenNames = u"Зарема"_s});
    QTest::newRow("patronymic in the middle: the family name last")
        << QStringList{u"!Иван Петрович Сидоров"_s}
        << fields({.surname = u"Сидоров"_s, .givenNames = u"Иван Петрович"_s});
    // The capitalised family name comes back with only its first letter capital, and "Алексеи"
    // becomes "Алексей".
    QTest::newRow("family name in capitals, -вна, й read as и")
        << QStringList{u"!КУЗНЕЦОВА Алексеи Ильинична"_s}
        << fields({.surname = u"Кузнецова"_s, .givenNames = u"Алексей Ильинична"_s});
    // "Mob.+44" is given a blank after its label.
    QTest::newRow("Latin order, Given Family")
        << QStringList{u"Acme Widgets Ltd"_s, u"!John Smith"_s, u"Head of Sales"_s,
                       u"Tel. +44 20 7946 0958"_s, u"Mob.+44 7700 900123"_s}
        << fields({u"Smith"_s, u"John"_s, u"Acme Widgets Ltd"_s, u"Head of Sales"_s,
                   u"Tel. +44 20 7946 0958\nMob. +44 7700 900123"_s});
    // "Sarah Johnson" is 70 pixels tall against 40 for "Anna Maria", so it is taken as the name
    // and the other name-like line goes to comments.
    QTest::newRow("the name is the largest line, not the first")
        << QStringList{u"Brightline Software Inc."_s, u"Anna Maria"_s, u"!Sarah Johnson"_s}
        << fields({.surname = u"Johnson"_s,
                   .givenNames = u"Sarah"_s,
                   .organization = u"Brightline Software Inc."_s,
                   .comments = u"Anna Maria"_s});
    // "000" is read as "ООО" and "3АО" as "ЗАО"; only the first firm fills the organisation.
    QTest::newRow("legal forms read with digits, a second firm to the comments")
        << QStringList{u"000 «Вектор»"_s, u"3АО «СтройИнвест»"_s}
        << fields({.organization = u"ООО «Вектор»"_s, .comments = u"ЗАО «СтройИнвест»"_s});
    // Em dashes become hyphens, and l, O and З inside the number become 1, 0 and 3; lines join
    // with "\n".
    QTest::newRow("phones: labels kept, letters for digits mended, dashes made plain")
        << QStringList{u"тел./факс +7 (495) 987—65—43"_s, u"моб. 8 (9l6) 1OO-2З-45"_s,
                       u"+7 383 222 33 44"_s}
        << fields(
               {.phone =
                    u"тел./факс +7 (495) 987-65-43\nмоб. 8 (916) 100-23-45\n+7 383 222 33 44"_s});
    QTest::newRow("phones: a stop read after the last digit dropped")
        << QStringList{u"+7 (383) 222-33-44."_s, u"T: +44 161 496 0753,"_s}
        << fields({.phone = u"+7 (383) 222-33-44\nT: +44 161 496 0753"_s});
    // "12-34" has four digits, too few for a phone, so the line goes to comments.
    QTest::newRow("a line with too few digits is no phone")
        << QStringList{u"тел. 12-34"_s} << fields({.comments = u"тел. 12-34"_s});
    // "Ivаnоv" mixes in Cyrillic а and о; the address comes out in Latin lower case with © read as
    // @ and the blank dropped.
    QTest::newRow("e-mail: spaced, with © and Russian letters, web beside it")
        << QStringList{u"e-mail: Ivаnоv ©romashka.ru   www.romashka.ru"_s}
        << fields({.email = u"ivanov@romashka.ru"_s, .comments = u"www.romashka.ru"_s});
    // "www-." loses its dash, and comments keep the order the lines were read in, joined by "\n".
    QTest::newRow("web address with a dash for its dot, in reading order among comments")
        << QStringList{u"Ремонт и наладка станков"_s, u"www-.sever-veter.ru"_s}
        << fields({.comments = u"Ремонт и наладка станков\nwww.sever-veter.ru"_s});
    QTest::newRow("web address read with a blank after \"www.\"")
        << QStringList{u"www. brightline.io"_s} << fields({.comments = u"www.brightline.io"_s});
    // "4." on the second line is read as "д." and "кори." as "корп."; the two address lines join
    // with a blank.
    QTest::newRow("address over two lines, misread marks mended")
        << QStringList{u"620014, г. Екатеринбург, ул. Малышева,"_s, u"4. 51, кори. 2"_s}
        << fields({.address = u"620014, г. Екатеринбург, ул. Малышева, д. 51, корп. 2"_s});
    // "r.", "MockBa" and "yn." are Latin look-alikes mapped to "г.", "Москва" and "ул.".
    QTest::newRow("address: a town read in Latin letters, marks read in Latin")
        << QStringList{u"109004, r. MockBa,"_s, u"yn. Таганская, д. 3"_s}
        << fields({.address = u"109004, г. Москва, ул. Таганская, д. 3"_s});
    QTest::newRow("after an address line's comma, a line without digits is no address")
        << QStringList{u"420111, г. Казань, ул. Баумана,"_s, u"Ремонт и наладка станков"_s}
        << fields({.address = u"420111, г. Казань, ул. Баумана,"_s,
                   .comments = u"Ремонт и наладка станков"_s});
    QTest::newRow("address: street before the town line")
        << QStringList{u"Friedrichstraße 123,"_s, u"10117 Berlin, Germany"_s}
        << fields({.address = u"Friedrichstraße 123, 10117 Berlin, Germany"_s});
    // The "|" and "]" between columns split each line in two, so each half gets its own field.
    QTest::newRow("a line across the rule between two columns is two lines")
        << QStringList{u"!John Smith | Tel. +44 20 7946 0958"_s,
                       u"Head of Sales ] 221 Baker Street, London"_s}
        << fields({.surname = u"Smith"_s,
                   .givenNames = u"John"_s,
                   .position = u"Head of Sales"_s,
                   .phone = u"Tel. +44 20 7946 0958"_s,
                   .address = u"221 Baker Street, London"_s});
    // Lines of only marks are dropped, and the underscore is cut from the name.
    QTest::newRow("specks and strokes dropped, a trailing underscore too")
        << QStringList{u"!John Smith_"_s, u"~ |"_s, u"."_s}
        << fields({.surname = u"Smith"_s, .givenNames = u"John"_s});
    // Lower-case text is never made a name, so it goes to comments.
    QTest::newRow("no name line: nothing is made a name")
        << QStringList{u"ремонт обуви"_s, u"12 King Street, Manchester M2 4LQ, UK"_s}
        << fields({.address = u"12 King Street, Manchester M2 4LQ, UK"_s,
                   .comments = u"ремонт обуви"_s});
    // No lines give the default CardFields, with every field empty.
    QTest::newRow("nothing read") << QStringList{} << CardFields{};
}

void TestFieldRules::fieldsFromLines()
{
    QFETCH(QStringList, lines);
    QFETCH(CardFields, expected);
    const CardFields got = cardFieldsFromLines(ocrLines(lines));
    // Whole structs are compared with ==, and both are printed in full on failure so the differing
    // field can be read off.
    QVERIFY2(got == expected,
             qPrintable(
                 QStringLiteral("\n got:  %1\n want: %2").arg(describe(got), describe(expected))));
}

// Saving cuts each field to its room in the record: surname 50 to 40 letters, address 250 to 200.
void TestFieldRules::recordCutsLikeSaving()
{
    CardFields fields;
    fields.surname = QString(50, QChar(u'Щ')); // 40 fit
    // The phone takes 29 ones, CR LF (2 places) and the twos; 60 - 31 leaves room for 29 of the 40
    // twos.
    fields.phone = QString(29, QLatin1Char('1')) + u"\n"_s + QString(40, QLatin1Char('2'));
    fields.address = QString(250, QLatin1Char('a'));
    fields.comments = u"домен.рф ✓"_s; // a sign the card file cannot hold
    const CardRecord record = cardRecordFromFields(fields);
    QCOMPARE(record.text(CardField::Surname), QString(40, QChar(u'Щ')));
    // A line break is stored as CR LF and counts two of the 60 places.
    QCOMPARE(record.text(CardField::Phone),
             QString(29, QLatin1Char('1')) + u"\r\n"_s + QString(29, QLatin1Char('2')));
    QCOMPARE(record.textLength(CardField::Address), 200);
    // The ✓ is stored as "?", while the Cyrillic letters are kept.
    QCOMPARE(record.text(CardField::Comments), u"домен.рф ?"_s);
    QCOMPARE(record.text(CardField::BirthDate), QString());

    // Reading back turns CR LF into "\n" again, but the cut characters stay lost.
    const CardFields back = cardFieldsFromRecord(record);
    QCOMPARE(back.phone, QString(29, QLatin1Char('1')) + u"\n"_s + QString(29, QLatin1Char('2')));
    QCOMPARE(back.surname, QString(40, QChar(u'Щ')));
}

QTEST_GUILESS_MAIN(TestFieldRules)
#include "test_fieldrules.moc"
