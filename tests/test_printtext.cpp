/*
 * Tests PrintText, which turns CardOutputValues into a list of PrintLine, each a line of text
 * paired with a format. A card is framed by rules of 64 equals signs. Its labelled fields follow,
 * most labels padded to 15 characters, later lines of a value indented to match, and fields left
 * empty print nothing. The format is a running state: it turns Bold at the name line and Italic at
 * the comments line, and it is kept from one card to the next and across takeLines. The helpers
 * build cards and compare line lists as readable text, so a failure shows every line side by side.
 */
#include "output/printtext.h"

#include <QTest>

namespace {

// Rules and continuation indent as printed: rules are 64 characters wide, and the indent is 15
// blanks, the width of padded labels such as "Адрес:         ".
const QString DoubleRule(64, QLatin1Char('='));
const QString SingleRule(64, QLatin1Char('-'));
const QString Indent(15, QLatin1Char(' '));

const PrintFormat Default{};
// The formats cards switch to: Bold from the name line on, Italic from the comments line on.
const PrintFormat Bold{14, true, false, false, false};
const PrintFormat Italic{14, false, true, false, false};

// Pads a box field with empty strings up to CardOutputValues::BoxLines entries, so tests give only
// the lines they care about; a list already that long comes back unchanged.
QStringList fourLines(QStringList lines)
{
    while (lines.size() < CardOutputValues::BoxLines)
        lines.append(QString());
    return lines;
}

// A card whose only text is the surname. Every box field is a full set of empty lines and the rest
// are left as CardOutputValues sets them, so it prints the minimal block shown in
// cardWithOnlySurname.
CardOutputValues onlySurname(const QString& surname)
{
    CardOutputValues card;
    card.surname = surname;
    card.address = card.phone = card.comments = fourLines({});
    return card;
}

// Renders each line as point size, flags and the text between bars, one per line, so QCOMPARE of
// two vectors prints a readable difference; format fields other than size, bold and italic take no
// part in the comparison.
QString describe(const std::vector<PrintLine>& lines)
{
    QString text;
    for (const PrintLine& line : lines)
        text += QStringLiteral("%1pt%2%3 |%4|\n")
                    .arg(line.format.pointSize)
                    .arg(line.format.bold ? QStringLiteral(" bold") : QString())
                    .arg(line.format.italic ? QStringLiteral(" italic") : QString())
                    .arg(line.text);
    return text;
}

void compareLines(const std::vector<PrintLine>& actual, const std::vector<PrintLine>& expected)
{
    QCOMPARE(describe(actual), describe(expected));
}

} // namespace

class TestPrintText : public QObject
{
    Q_OBJECT
private slots:
    void formatsCarryOverBetweenCards();
    void cardWithOnlySurname();
    void emptyDisplayLinesAreSkipped();
    void blanksAreNotEmpty();
    void takeLinesKeepsTheFormat();
    void valuesWithLineBreaksPrintEachLine_data();
    void valuesWithLineBreaksPrintEachLine();
};

void TestPrintText::formatsCarryOverBetweenCards()
{
    CardOutputValues first;
    first.organization = QStringLiteral("ООО Ромашка");
    first.surname = QStringLiteral("Иванов");
    first.givenNames = QStringLiteral("Иван Иванович");
    first.position = QStringLiteral("Директор");
    first.address = fourLines({QStringLiteral("Москва"), QStringLiteral("ул. Ленина, 1")});
    first.phone = fourLines({QStringLiteral("123-45-67")});
    first.comments = fourLines({QStringLiteral("Друг"), QStringLiteral("детства")});
    first.birthDate = QStringLiteral("01.01.1970");
    first.email = QStringLiteral("ivanov@mail.ru");

    CardOutputValues second = onlySurname(QStringLiteral("Петров"));
    second.organization = QStringLiteral("Рога и копыта");

    PrintText text;
    text.appendCard(first);
    text.appendCard(second);
    // Carry-over example: the first card ends in Italic after its comments. The second card has no
    // comments, so it opens with its rule and organization still Italic, turns Bold at the name
    // and stays Bold to its closing rule. The trailing blank in "Петров " is the separator before
    // the empty given names.
    compareLines(text.lines(), {
                                   {DoubleRule, Default},
                                   {QStringLiteral("Организация:   ООО Ромашка"), Default},
                                   {QStringLiteral("Ф.И.О.:    Иванов Иван Иванович"), Bold},
                                   {QStringLiteral("Должность:     Директор"), Bold},
                                   {SingleRule, Bold},
                                   {QStringLiteral("Адрес:         Москва"), Bold},
                                   {Indent + QStringLiteral("ул. Ленина, 1"), Bold},
                                   {QStringLiteral("Телефон(ы):    123-45-67"), Bold},
                                   {QStringLiteral("Коментарии:    Друг"), Italic},
                                   {Indent + QStringLiteral("детства"), Italic},
                                   {QStringLiteral("Дата рождения: 01.01.1970"), Italic},
                                   {QStringLiteral("E-Mail:        ivanov@mail.ru"), Italic},
                                   {DoubleRule, Italic},
                                   // The second block opens in the format the first one ended with.
                                   {DoubleRule, Italic},
                                   {QStringLiteral("Организация:   Рога и копыта"), Italic},
                                   {QStringLiteral("Ф.И.О.:    Петров "), Bold},
                                   {SingleRule, Bold},
                                   {DoubleRule, Bold},
                               });
}

void TestPrintText::cardWithOnlySurname()
{
    PrintText text;
    text.appendCard(onlySurname(QStringLiteral("Сидоров")));
    // Minimal block: opening rule, name line, the single rule that ends the header, and the
    // closing rule; empty box fields add nothing.
    compareLines(text.lines(), {
                                   {DoubleRule, Default},
                                   {QStringLiteral("Ф.И.О.:    Сидоров "), Bold},
                                   {SingleRule, Bold},
                                   {DoubleRule, Bold},
                               });
}

void TestPrintText::emptyDisplayLinesAreSkipped()
{
    // The first address line is empty: its label goes, the later lines keep their indent.
    CardOutputValues card = onlySurname(QStringLiteral("Сидоров"));
    card.address = {QString(), QStringLiteral("ул. Мира"), QString(), QStringLiteral("д. 5")};
    // All four phone lines are filled, so the label goes on the first, the other three take the
    // indent, and nothing is dropped; the empty address entries print no blank lines.
    card.phone = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                  QStringLiteral("4")};
    PrintText text;
    text.appendCard(card);
    compareLines(text.lines(), {
                                   {DoubleRule, Default},
                                   {QStringLiteral("Ф.И.О.:    Сидоров "), Bold},
                                   {SingleRule, Bold},
                                   {Indent + QStringLiteral("ул. Мира"), Bold},
                                   {Indent + QStringLiteral("д. 5"), Bold},
                                   {QStringLiteral("Телефон(ы):    1"), Bold},
                                   {Indent + QStringLiteral("2"), Bold},
                                   {Indent + QStringLiteral("3"), Bold},
                                   {Indent + QStringLiteral("4"), Bold},
                                   {DoubleRule, Bold},
                               });
}

void TestPrintText::blanksAreNotEmpty()
{
    // Blank-only values count as present: each prints its label and then the blanks. Organization
    // " " gives the 15-character label plus one blank. The empty surname leaves the name line as
    // its label plus the separating blank. Comments " " still switches the format to Italic.
    CardOutputValues card = onlySurname(QString());
    card.organization = QStringLiteral(" ");
    card.position = QStringLiteral("  ");
    card.comments = fourLines({QStringLiteral(" ")});
    PrintText text;
    text.appendCard(card);
    compareLines(text.lines(), {
                                   {DoubleRule, Default},
                                   {QStringLiteral("Организация:    "), Default},
                                   {QStringLiteral("Ф.И.О.:     "), Bold},
                                   {QStringLiteral("Должность:       "), Bold},
                                   {SingleRule, Bold},
                                   {QStringLiteral("Коментарии:     "), Italic},
                                   {DoubleRule, Italic},
                               });
}

void TestPrintText::takeLinesKeepsTheFormat()
{
    CardOutputValues card = onlySurname(QStringLiteral("Сидоров"));
    card.comments = fourLines({QStringLiteral("ok")});
    PrintText text;
    text.appendCard(card);
    // Five lines: opening rule, name, single rule, the one comment line, closing rule.
    QCOMPARE(text.takeLines().size(), std::size_t(5));
    QVERIFY(text.lines().empty());
    text.appendCard(onlySurname(QStringLiteral("Петров")));
    // takeLines empties the list but keeps the running format, so the next card opens in the
    // Italic the comments set.
    QCOMPARE(text.lines().front().format, Italic);
}

void TestPrintText::valuesWithLineBreaksPrintEachLine_data()
{
    QTest::addColumn<QString>("birthDate");
    QTest::addColumn<QStringList>("printed");
    const QString label = QStringLiteral("Дата рождения: ");
    // Each row pairs a birth date holding a break with the lines it must print. LF and CR LF each
    // make one break, while two CRs make two breaks and so an empty line, printed as the bare
    // indent.
    QTest::newRow("LF") << QStringLiteral("01.01\n1970")
                        << QStringList{label + QStringLiteral("01.01"), Indent + "1970"};
    QTest::newRow("CR LF") << QStringLiteral("01.01\r\n1970")
                           << QStringList{label + QStringLiteral("01.01"), Indent + "1970"};
    QTest::newRow("CR, an empty line")
        << QStringLiteral("01.01\r\r1970")
        << QStringList{label + QStringLiteral("01.01"), Indent, Indent + "1970"};
}

void TestPrintText::valuesWithLineBreaksPrintEachLine()
{
    // A break inside a whole-text value is a line of its own, under the value's first line,
    // never run together with it.
    QFETCH(QString, birthDate);
    QFETCH(QStringList, printed);
    CardOutputValues card = onlySurname(QStringLiteral("Иванов"));
    // The break puts Иванович on its own line indented 11 blanks, the width of the name label, not
    // the 15 used by other fields.
    card.givenNames = QStringLiteral("Иван\nИванович");
    card.birthDate = birthDate;
    PrintText text;
    text.appendCard(card);
    std::vector<PrintLine> expected{
        {DoubleRule, Default},
        {QStringLiteral("Ф.И.О.:    Иванов Иван"), Bold},
        {QStringLiteral("           Иванович"), Bold},
        {SingleRule, Bold},
    };
    // The birth-date lines follow in Bold, because this card has no comments to switch to Italic.
    for (const QString& line : printed)
        expected.push_back({line, Bold});
    expected.push_back({DoubleRule, Bold});
    compareLines(text.lines(), expected);
}

QTEST_GUILESS_MAIN(TestPrintText)
#include "test_printtext.moc"
