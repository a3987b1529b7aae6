// The vCard writer and reader without a window: cards in, bytes out; bytes in, cards out.

#include "interchange/birthdate.h"
#include "interchange/vcardimport.h"
#include "interchange/vcardreader.h"
#include "interchange/vcardwriter.h"
#include "store/cardrecord.h"
#include "store/cp1251.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstring>

#include <time.h>

namespace {

// Reads one file from the vcard folder of the test data. KARDOLIA_TEST_DATA is joined to "/vcard/"
// by literal concatenation, so it must expand to a string literal.
QByteArray testFile(const QString& name)
{
    QFile file(QStringLiteral(KARDOLIA_TEST_DATA "/vcard/") + name);
    // qFatal stops the whole test run, so a missing data file shows up as a file error and not as
    // a failed comparison further on.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", qPrintable(name));
    return file.readAll();
}

// Nine plain strings, one for each field. The data tables build these by position, and both
// textsOf overloads list the same order, so reordering the members shifts every expected value
// into the wrong field.
struct Texts
{
    QString surname, givenNames, organization, position, address, phone, comments, birthDate, email;
};

// Sets all nine fields, empty ones included, so a card built from a row with blanks has the same
// fields as one with every field filled.
CardRecord cardOf(const Texts& t)
{
    CardRecord record;
    record.setText(CardField::Surname, t.surname);
    record.setText(CardField::GivenNames, t.givenNames);
    record.setText(CardField::Organization, t.organization);
    record.setText(CardField::Position, t.position);
    record.setText(CardField::Address, t.address);
    record.setText(CardField::Phone, t.phone);
    record.setText(CardField::Comments, t.comments);
    record.setText(CardField::BirthDate, t.birthDate);
    record.setText(CardField::EMail, t.email);
    return record;
}

// The fields of a contact in the order of Texts, for readable comparisons.
QStringList textsOf(const CardFieldTexts& f)
{
    // The order must match the Texts members and the other textsOf overload. QCOMPARE of two lists
    // then reports a mismatch as one differing field and not as a shifted list.
    return {fieldText(f, CardField::Surname),      fieldText(f, CardField::GivenNames),
            fieldText(f, CardField::Organization), fieldText(f, CardField::Position),
            fieldText(f, CardField::Address),      fieldText(f, CardField::Phone),
            fieldText(f, CardField::Comments),     fieldText(f, CardField::BirthDate),
            fieldText(f, CardField::EMail)};
}

// The expected side of the comparisons: the same nine fields as a list, so a Texts row and a read
// contact compare element by element.
QStringList textsOf(const Texts& t)
{
    return {t.surname, t.givenNames, t.organization, t.position, t.address,
            t.phone,   t.comments,   t.birthDate,    t.email};
}

QString longAddress()
{
    // 200 characters, 400 octets in UTF-8: folded several times.
    QString address = QStringLiteral("Россия, 101000, г. Москва, ул. Мясницкая, д. 1, стр. 2, "
                                     "офис 345; вход со двора\r\nпод аркой, код домофона 1234");
    // Pads the base text with a two-byte letter until it reaches 200 characters. left(200) keeps
    // the count exact even if the base text were longer.
    while (address.size() < 200)
        address += QStringLiteral("ж");
    return address.left(200);
}

// The four cards used by the export, UID, folding and round-trip tests. Their order matters:
// first() is the card with every field set, and at(3) is the long-address card. Card two has only
// a surname, so the writer must cope with empty fields. Card three holds the separators ';', ','
// and '\' in its values and a birth date written out in words.
QList<Texts> exportedCards()
{
    return {
        {"Иванов", "Иван Петрович", "ООО «Ромашка»", "Генеральный директор",
         "ул. Ленина, 1\r\nМосква", "+7 495 123-45-67\r\n+7 916 765-43-21",
         "Встречались на выставке", "12.03.1970", "ivanov@example.ru"},
        {"Smith", "", "", "", "", "", "", "", ""},
        {"Рогов", "Пётр", "Рога, копыта; и Ко\\", "", "", "", "a;b,c\\d", "12 марта 1970 г.", ""},
        {"Длинный", "Адрес Адресович", "", "", longAddress(), "", "", "весной", ""},
    };
}

} // namespace

// Each slot ending in _data fills the table that QTest runs through the slot of the same name
// without the suffix. Slots with no table run once.
class TestVCard : public QObject
{
    Q_OBJECT
private slots:
    // Byte-for-byte comparison with a stored file. Any change to the writer's output, such as
    // property order, folding, line ends or UID, needs export30.vcf updated with it.
    void exportMatchesExpectedFile()
    {
        QList<CardRecord> cards;
        for (const Texts& t : exportedCards())
            cards.append(cardOf(t));
        const QByteArray written = writeVCards(cards);
        // Comparing QByteArray values makes QTest print the first differing bytes when this fails.
        QCOMPARE(written, testFile(QStringLiteral("export30.vcf")));
    }

    // A CardDAV server takes a card only with a UID, and keeps it by that UID: the same card
    // has the same one on every export, whatever else changed or in which order it went.
    void exportGivesEachCardOneStableUid()
    {
        // Splits the output on LF, so each line still ends in CR. An "N:" line sets the current
        // surname from the part before the first ';', and the next "UID:" line is filed under it,
        // trimmed of the CR. This relies on N coming before UID inside each card. The output bytes
        // are returned too, for the counts below.
        const auto uidsBySurname = [](const QList<CardRecord>& cards) {
            QMap<QString, QByteArray> uids;
            const QByteArray written = writeVCards(cards);
            QString surname;
            for (const QByteArray& line : written.split('\n')) {
                // Taking the surname before the first ';' also keeps the trailing CR out of it,
                // because the writer's N lines carry further components.
                if (line.startsWith("N:"))
                    surname = QString::fromUtf8(line.mid(2).split(';').first());
                else if (line.startsWith("UID:"))
                    uids.insert(surname, line.trimmed());
            }
            return std::pair(uids, written);
        };
        QList<CardRecord> cards;
        for (const Texts& t : exportedCards())
            cards.append(cardOf(t));
        const auto [uids, written] = uidsBySurname(cards);
        // The four surnames differ, so the map holds one entry per card only if every card got a
        // UID line.
        QCOMPARE(uids.size(), cards.size());
        // Searching for "\r\nUID:" counts properties at the start of a line and not text inside a
        // value. Each card must have exactly one UID and one PRODID.
        QCOMPARE(written.count("\r\nUID:"), cards.size());
        QCOMPARE(written.count("\r\nPRODID:"), cards.size());
        // The set of UIDs is as large as the card count only when no two cards share a UID.
        QCOMPARE(QSet<QByteArray>(uids.begin(), uids.end()).size(), cards.size());

        // Reversing the list moves the long-address card to the front. Changing its phone and
        // comments must leave every UID as it was, so no UID depends on position in the list or on
        // those two fields.
        std::reverse(cards.begin(), cards.end());
        cards.first().setText(CardField::Phone, QStringLiteral("+7 000 000-00-00"));
        cards.first().setText(CardField::Comments, QStringLiteral("другая заметка"));
        // The maps are keyed by surname, so this compares each card's UID with its earlier one,
        // whatever the order of output.
        QCOMPARE(uidsBySurname(cards).first, uids);
    }

    // Uses the 200-character address card, which must be folded. Each physical line may hold at
    // most 75 octets. Converting a line to UTF-8 and back gives the same bytes only if no
    // multi-byte character was cut at a fold, because a cut sequence would come back as a
    // replacement character.
    void exportFoldsAt75OctetsWithoutSplittingCharacters()
    {
        const QByteArray written = writeVCard(cardOf(exportedCards().at(3)));
        // Output must end with CRLF. Otherwise the last element of the split would be an
        // unterminated line and not an empty one.
        QVERIFY(written.endsWith("\r\n"));
        // Splitting on LF leaves the CR on each line, hence the + 1. The empty element after the
        // final LF passes trivially.
        for (const QByteArray& line : written.split('\n'))
            QVERIFY2(line.size() <= 75 + 1, line.constData()); // + the CR
        // Every physical line is whole UTF-8 on its own.
        for (const QByteArray& line : written.split('\n'))
            QCOMPARE(QString::fromUtf8(line).toUtf8(), line);
    }

    // Columns: the file, the index of the card within it, the nine expected fields in Texts order,
    // and how many notes the reader attaches to that card. Fields with several values are expected
    // joined by CRLF.
    void readsFilesAsProgramsWriteThem_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("card");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("notes");

        // Address parts are expected joined by ", ", and both phone numbers by CRLF in file order.
        QTest::newRow("phone 2.1, quoted-printable UTF-8")
            << "phone21.vcf" << 0
            << QStringList{"Иванов",
                           "Иван Петрович",
                           "",
                           "",
                           "ул. Ленина, 1, Москва, 101000, Россия",
                           "+7 916 123-45-67\r\n+7 495 765-43-21",
                           "Длинная заметка на две строки\r\nи перенос",
                           "12.03.1970",
                           "ivan@example.ru"}
            << 0;
        // Reading the second card checks that the first card's properties do not spill into it.
        // Empty fields are expected as empty strings.
        QTest::newRow("phone 2.1, second card")
            << "phone21.vcf" << 1
            << QStringList{"Петрова", "Анна", "", "", "", "8 812 000-00-00", "", "", ""} << 0;
        // The organization and its unit are expected joined by ", ". Of two e-mail addresses only
        // the preferred one stays in the field, and the other one becomes the single note.
        QTest::newRow("mail program 3.0: groups, preferred e-mail, units")
            << "mail30.vcf" << 0
            << QStringList{"Smith",
                           "John Quincy",
                           "Example Corp., Sales Department",
                           "Sales manager, Europe",
                           "Suite 5, 1 Main Street\r\nBuilding B, Springfield, IL, 62701, USA",
                           "+1 555 0100\r\n+1 555 0199",
                           "Met at the fair; likes tea, not coffee. A long note that a mail "
                           "program folds over two lines.",
                           "30.06.1975",
                           "john.smith@example.com"}
            << 1; // the other e-mail address
        // With no N, the whole FN goes into the surname without being split into parts.
        QTest::newRow("3.0 without N: FN whole is the surname")
            << "mail30.vcf" << 1
            << QStringList{"Сидоров Сидор Сидорович", "", "", "", "", "", "", "",
                           "sidorov@example.ru"}
            << 1;
        // Expects the birthday without a year shown as day and month only, as in the "no year" row
        // of vcardBirthDates.
        QTest::newRow("4.0: PREF=1, tel URIs, birthday without a year")
            << "v40.vcf" << 0 << QStringList{"Кузнецова",
                                             "Мария Ивановна",
                                             "НИИ \"Прибор\"",
                                             "",
                                             "",
                                             "+7-921-111-22-33\r\n+7-812-444-55-66",
                                             "",
                                             "12.04",
                                             "masha@example.ru"}
            << 1;
        // Both 8-bit charsets must decode to the same letters. The file's lines end in LF only,
        // with no CR.
        QTest::newRow("2.1 in Windows-1251 and KOI8-R, LF line ends")
            << "charsets21.vcf" << 0
            << QStringList{"Орлов", "Олег", "Завод", "Главный инженер", "", "", "", "", ""} << 0;
        // Contacts without a family name keep a name; what became the surname is not repeated.
        QTest::newRow("N:;Мама;;; lists as Мама")
            << "nosurname.vcf" << 0
            << QStringList{"Мама", "", "", "", "", "+7 900 000-00-01", "", "", ""} << 1;
        // The given names become the surname, and the given-names field stays empty so they are
        // not shown twice.
        QTest::newRow("given names only")
            << "nosurname.vcf" << 1
            << QStringList{"Иван Петрович", "", "", "", "", "+7 900 000-00-02", "", "", ""} << 1;
        // The organization is expected in both the surname and the organization field.
        QTest::newRow("organization only")
            << "nosurname.vcf" << 2 << QStringList{"ООО «Ромашка», Отдел продаж",
                                                   "",
                                                   "ООО «Ромашка», Отдел продаж",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   "",
                                                   ""}
            << 1;
        // FN alone goes into the surname whole. The reader does not reorder it into family and
        // given names.
        QTest::newRow("FN only: whole, no order guessed")
            << "nosurname.vcf" << 3
            << QStringList{"Frank Dawson", "", "", "", "", "", "", "", "frank@example.com"} << 1;
        QTest::newRow("given name inside FN")
            << "nosurname.vcf" << 4
            << QStringList{"Сергей (работа)", "", "", "", "", "", "", "", ""} << 1;
        // A card with no name properties keeps an empty surname and gets no note.
        QTest::newRow("no name at all")
            << "nosurname.vcf" << 5
            << QStringList{"", "", "", "", "", "+7 900 000-00-09", "", "", ""} << 0;
        // Charsets named by a property, and one broken byte in UTF-8.
        QTest::newRow("windows-1252, ISO-8859-1, windows-1253, UTF-8 with a broken byte")
            << "charsets.vcf" << 0
            << QStringList{"Nüßlebaum", "Jürgen", "Café Müller",        "Αθήνα",
                           "",          "",       "Отдел \uFFFDкадров", "",
                           ""}
            << 1;
        // A letter in an unknown charset becomes U+FFFD rather than a guessed character. This card
        // is expected to carry two notes.
        QTest::newRow("unknown charset: no letter guessed; UTF-8 without charset")
            << "charsets.vcf" << 1
            << QStringList{"N\uFFFDbel", "Anna", "", "", "", "", "Отдел \uFFFDкадров", "", ""} << 2;
        // Shared by the UTF-16 and UTF-32 rows, which must read to these exact fields. The note is
        // expected as one line, so the fold's leading blank is removed.
        const QStringList wide{"Ёлкина",
                               "Ольга Сергеевна",
                               "Ателье «Ёлочка»",
                               "",
                               "",
                               "",
                               "Длинная заметка, которую программа переносит на вторую строку "
                               "с одним пробелом в начале",
                               "",
                               ""};
        QTest::newRow("UTF-16 LE with its order mark") << "utf16le.vcf" << 0 << wide << 0;
        QTest::newRow("UTF-16 BE with its order mark") << "utf16be.vcf" << 0 << wide << 0;
        QTest::newRow("UTF-32 LE with its order mark") << "utf32le.vcf" << 0 << wide << 0;
        // Lines ending in CR CR LF must not produce empty properties. Additional names are
        // expected appended to the given names, and the note is expected with the escapes undone.
        QTest::newRow("CR CR LF, additional names list, unknown escapes")
            << "lineends.vcf" << 0
            << QStringList{"Адамс",
                           "Джон Куинси Льюис",
                           "НИИ \"Прибор\"",
                           "",
                           "",
                           "+1 555 0100\r\n+1 555 0199",
                           "Сказал \"да\", пришёл",
                           "",
                           "adams@example.com"}
            << 0;
    }

    // Reads the whole file with readVCards and checks the chosen card against the row.
    void readsFilesAsProgramsWriteThem()
    {
        QFETCH(QString, file);
        QFETCH(int, card);
        QFETCH(QStringList, texts);
        QFETCH(int, notes);
        const VCardReadResult read = readVCards(testFile(file));
        QVERIFY(read.isVCard);
        // Checked before at(), so a file that yields too few cards fails here instead of indexing
        // past the end.
        QVERIFY(card < read.contacts.size());
        const VCardContact& contact = read.contacts.at(card);
        QCOMPARE(textsOf(contact.fields), texts);
        QCOMPARE(contact.notes.size(), notes);
    }

    // Parameters as other programs write them: bare 2.1 types, any case, quoted lists with blanks.
    void readsParameters_data()
    {
        // The same columns as the file table, but with the bytes written inline and one card per
        // row.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("notes");
        // The lowercase bare QUOTED-PRINTABLE parameter must turn on decoding. "=3D" becomes '=',
        // and the '=' at the end of the line is a soft break that joins the next line with nothing
        // in between, so "a=3Db=" and "c" give "a=bc".
        QTest::newRow("2.1 bare QUOTED-PRINTABLE type, soft break")
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee\r\n"
                          "NOTE;quoted-printable:a=3Db=\r\nc\r\nEND:VCARD\r\n")
            << QStringList{"Lee", "", "", "", "", "", "a=bc", "", ""} << 0;
        // The blanks around ';', '=' and ':' and the mixed case of "value" still mark the value as
        // text. The date is then kept as written and not reformatted.
        QTest::newRow("VALUE=TEXT birthday kept as written")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee\r\n"
                          "BDAY; value = TEXT :1970-03-12\r\nEND:VCARD\r\n")
            << QStringList{"Lee", "", "", "", "", "", "", "1970-03-12", ""} << 0;
        // A VALUE other than text leaves the birthday parsed as a date, so 1970-03-12 is shown as
        // 12.03.1970.
        QTest::newRow("birthday without VALUE=text is read as a date")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee\r\n"
                          "BDAY;VALUE=date-and-or-text:1970-03-12\r\nEND:VCARD\r\n")
            << QStringList{"Lee", "", "", "", "", "", "", "12.03.1970", ""} << 0;
        // The quoted list is split on commas, trimmed and compared without case, so "Pref" inside
        // it marks the second address. That address wins over the first, and the first one becomes
        // the note.
        QTest::newRow("quoted type list with blanks names the preferred e-mail")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee\r\nEMAIL:a@x.ru\r\n"
                          "EMAIL;Type=\" internet , Pref \":b@x.ru\r\nEND:VCARD\r\n")
            << QStringList{"Lee", "", "", "", "", "", "", "", "b@x.ru"} << 1;
    }

    // Each row holds exactly one card, and its fields and note count must match.
    void readsParameters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, texts);
        QFETCH(int, notes);
        const VCardReadResult read = readVCards(bytes);
        QCOMPARE(read.contacts.size(), 1);
        QCOMPARE(textsOf(read.contacts.first().fields), texts);
        QCOMPARE(read.contacts.first().notes.size(), notes);
    }

    // The quick ways for common values (short UTF-8, parameters that name no encoding, the
    // joined components of N, ORG and ADR, ISO birth dates) give the cards the general ones give.
    void quickAndGeneralDecodingGiveTheSameCards_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Wraps property lines in BEGIN, VERSION and END. Every line passed in must end in its own
        // CRLF.
        const auto card = [](const char* version, const QByteArray& lines) {
            return QByteArray("BEGIN:VCARD\r\nVERSION:") + version + "\r\n" + lines +
                   "END:VCARD\r\n";
        };
        // A card exactly as the writer produces it: the most common input, where the quick way
        // should take every value.
        QTest::newRow("as exported") << writeVCard(cardOf(exportedCards().first()));
        // The files are joined end to end, so the readers must also start a new card after an END
        // inside one input.
        QTest::newRow("every test file")
            << testFile("export30.vcf") + testFile("phone21.vcf") + testFile("mail30.vcf") +
                   testFile("v40.vcf") + testFile("charsets21.vcf") + testFile("charsets.vcf") +
                   testFile("nosurname.vcf") + testFile("manyphones.vcf") +
                   testFile("lineends.vcf");
        QTest::newRow("Cyrillic, Latin-1 and three-byte UTF-8")
            << card("3.0", "N:Ёлкин;Пётр;;;\r\nORG:Café €uro;Отдел\r\nNOTE:日本\r\n");
        // Each value stops partway through a multi-byte sequence. Both ways must replace the
        // broken ends identically.
        QTest::newRow("UTF-8 cut inside a letter")
            << card("3.0", "N:\xD0\xB8\xD0;\xD0\r\nTITLE:a\xC3\r\nNOTE:\xC3\xA9\xE2\x82\r\n");
        QTest::newRow("overlong and surrogate UTF-8")
            << card("3.0", "N:\xC0\xAF\xC1\xBF;\xED\xA0\x80\r\nORG:\xF0\x9F\x98\x80\r\n");
        // Without a charset parameter, both ways must arrive at the same reading of non-UTF-8
        // bytes.
        QTest::newRow("Windows-1251 without a charset")
            << card("2.1", "N:\xC8\xE2\xE0\xED\xEE\xE2;\xC8\xE2\xE0\xED\r\n"
                           "ADR;WORK:;;\xF3\xEB. 1;\xCC\xEE\xF1\xEA\xE2\xE0;;;\r\n");
        // Mixes CHARSET and ENCODING parameters in various cases and quotings, including a TYPE
        // value naming quoted-printable and a base64 ENCODING=b. The quick way has to hand these
        // values to the general way.
        QTest::newRow("parameters that name an encoding or a charset")
            << card("2.1", "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=98=D0=B2;=D0=98\r\n"
                           "ORG;CHARSET=windows-1251:\xD0\xEE\xEC\xE0\xF8\xEA\xE0\r\n"
                           "TITLE;TYPE=quoted-printable;X-A=1:a=3Db\r\n"
                           "NOTE;ENCODING=b:0JjQstCw0L0=\r\n"
                           "TEL;CharSet=\"koi8-r\";HOME:\xE9\xD7\xC1\xCE\r\n");
        // The quoted X-X value contains ';' and ':', and neither may end the parameter list or the
        // name. The three addresses carry PREF values that are numeric, invalid and given as a
        // type.
        QTest::newRow("parameters that name none") << card(
            "3.0", "N:Lee;;;;\r\nTEL;TYPE=VOICE;X-X=\"a;b:c\":+7 1\r\n"
                   "EMAIL;TYPE=INTERNET;PREF=2:a@x.ru\r\nEMAIL;PREF=1:b@x.ru\r\n"
                   "EMAIL;PREF=x;TYPE=pref:c@x.ru\r\nADR;TYPE=WORK:;;\xD1\x83\xD0\xBB;;;;\r\n");
        // Escaped separators, blanks around parts, empty items and a trailing backslash in N, ORG
        // and ADR.
        QTest::newRow("escapes, blanks and empty parts in structured values")
            << card("3.0", "N: Ли\\,Ким , Ан ;\\;Ив,, Пётр ;  ;\\n;\\\r\n"
                           "ORG:Рога\\, копыта\\; и Ко\\\\; ;\\nОтдел\\\r\n"
                           "ADR:;;ул.\\nМосква\\, 1;;\xC2\xA0;;\r\n");
        // The same escapes under version 2.1, including unknown ones such as "\x" and "\q".
        QTest::newRow("2.1 escapes in structured values")
            << card("2.1", "N:A\\x;B\\,C;D\\;E\r\nORG:\\q;\\;;x\r\nADR:;;a\\nb;;;;\r\n");
        // One card with no family name but with FN, and one with only an organization.
        QTest::newRow("no family name")
            << card("3.0", "N:;Иван;Петрович;;\r\nFN:Иван Петрович Сидоров\r\n") +
                   card("4.0", "N:;;;;\r\nORG:Ромашка\r\n");
        // One card per form: extended and basic dates, impossible days and months, a date-time, a
        // date without a year, slashes, year zero and a leading blank. The last two cards each
        // hold two BDAY lines, and both ways must keep the same one of them.
        QTest::newRow("birth dates in every form")
            << card("3.0", "N:A\r\nBDAY:1970-03-12\r\n") + card("3.0", "N:B\r\nBDAY:19700312\r\n") +
                   card("3.0", "N:C\r\nBDAY:1970-02-30\r\n") +
                   card("3.0", "N:D\r\nBDAY:19700230\r\n") +
                   card("3.0", "N:E\r\nBDAY:1970-0312\r\n") +
                   card("3.0", "N:F\r\nBDAY: 1970-03-12\r\n") +
                   card("3.0", "N:G\r\nBDAY:1970-03-12T10:00:00Z\r\n") +
                   card("4.0", "N:H\r\nBDAY:--0312\r\n") +
                   card("3.0", "N:I\r\nBDAY:1970-13-01\r\n") +
                   card("3.0", "N:J\r\nBDAY:\xD9\xA1\xD9\xA9\xD9\xA7\xD9\xA0-03-12\r\n") +
                   card("3.0", "N:K\r\nBDAY:0000-01-01\r\n") +
                   card("3.0", "N:L\r\nBDAY:1970/03/12\r\n") +
                   card("3.0", "N:M\r\nBDAY;VALUE=text:1970-03-12\r\nBDAY:1980-01-01\r\n") +
                   card("3.0", "N:N\r\nBDAY:\r\nBDAY:1980-01-01\r\n");
        // What the byte way takes, and where it must hand over to the general way.
        QTest::newRow("characters outside Windows-1251 and combining marks")
            << card("3.0", "N:\xD0\x98\xCC\x86\xD0\xBE;\xD0\x98\xCC\x86\xD0\xB0\r\n"
                           "FN:Jos\xC3\xA9 \xE2\x84\x96 \xE2\x82\xAC\r\n"
                           "ORG:\xC2\xAB\xD0\x90\xC2\xBB;e\xCC\x81\r\nTITLE:\xF0\x9F\x98\x80\r\n"
                           "TEL:\xEF\xBB\xBF"
                           "1\r\nNOTE:\xE2\x80\x94 \xC3\xA6 \xE2\x80\xA6\r\n"
                           "EMAIL:\xC3\xA6@x.ru\r\n");
        // Values far longer than the fields keep, with 300 phone lines. The row name says values
        // are cut at a line end, and both ways must cut in the same place.
        QTest::newRow("over-long values are cut at a line end")
            << card("3.0", "N:" + QByteArray(50, 'A') + ";" + QByteArray(30, 'b') + ";" +
                               QByteArray(30, 'c') + "\r\nORG:" + QByteArray(60, 'o') + ";" +
                               QByteArray(60, 'p') + "\r\nTITLE:" + QByteArray(300, 't') +
                               "\r\nNOTE:" + QByteArray("\xD0\xB6").repeated(150) + "\\n" +
                               QByteArray(100, 'x') + "\r\n" +
                               QByteArray("TEL:+7 495 123-45-67\r\n").repeated(300) +
                               "EMAIL:" + QByteArray(80, 'e') + "\r\n");
        // Continuation lines, bare CRs inside a value, "\n" and "\N", escaped backslashes, and
        // "tel:" and "mailto:" prefixes, under both 3.0 and 2.1 escaping.
        QTest::newRow("folded lines, line breaks and escapes")
            << card("3.0", "N:\xD0\x9B\xD0\xB8\r\n  \xD0\xBC;\xD0\x90\\,\xD0\x91\r\n"
                           "ORG:a\\nb\\\\;\\;c\\\r\nTITLE:x\ry\r\rz\\n\\N\r\n"
                           "NOTE:one\\ntwo\r\n \\nthree\\\r\n"
                           "ADR:;;\xD1\x83\xD0\xBB\r\n . 1\\n;\\;;;;\r\nTEL:TEL:+7\r\n") +
                   card("2.1", "N:A\\x;B\r\nFN:C\\:D\r\nNOTE:a\\xb\\;c\\nd\\\\e\r\n"
                               "TEL:tel:1\\,2\r\nEMAIL:MAILTO:a\\@b\r\n");
        // Properties present but empty or blank, a prefix with nothing after it, a repeated ORG,
        // and a card whose FN holds only blanks around a name.
        QTest::newRow("empty values")
            << card("3.0", "N:;;;;\r\nFN: \xC2\xA0\r\nORG:\r\nORG:;\r\nTITLE:\r\nTEL:\r\n"
                           "TEL:tel:\r\nEMAIL:\r\nEMAIL:mailto:\r\nADR:;;;;;;\r\nNOTE:\r\n"
                           "BDAY:\r\n") +
                   card("3.0", "N:;\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD;\r\nFN:\r\n") +
                   card("3.0", "N: ;  ;\r\nFN:  \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD   \xD0\x9F\r\n");
        // Comma-separated items inside the parts of N, prefixes and suffixes, ORG with empty and
        // padded units, a full ADR, and cards with repeated N and FN lines.
        QTest::newRow("parts and items of N, ORG and ADR")
            << card("3.0", "N:Ли,Ким, ;Ан, ,Ив;Пётр,Павел;Dr.;Jr.\r\n"
                           "ORG:ООО «Ромашка»\\, отдел;;  Склад ;\r\n"
                           "ADR;TYPE=WORK:а/я 1;кв. 2;ул. Мира\\, 3;Москва;;101000;Россия\r\n") +
                   card("3.0", "N:A;B;C;\xC3;\r\nFN:\xC3\r\n") +
                   card("3.0", "N:A;B\r\nN:C;D\r\nN:\xC3\r\nFN:X\r\nFN:Y\r\n");
        // Several addresses with and without preference, plus one empty and one broken.
        QTest::newRow("several e-mail addresses")
            << card("3.0", "N:A\r\nEMAIL:a@x.ru\r\nEMAIL;PREF=1:b@x.ru\r\nEMAIL:\xC3\r\n") +
                   card("3.0", "N:B\r\nEMAIL:mailto:\r\nEMAIL:b@x.ru\r\n") +
                   card("3.0", "N:C\r\nEMAIL;TYPE=pref:c@x.ru\r\nEMAIL:d@x.ru\r\n");
        // X-KARDOLIA- properties sit beside the standard ones, including an empty surname. Both
        // ways must settle each field the same way.
        QTest::newRow("exact texts over values taken as bytes")
            << card("3.0", "N:A;B\r\nORG:o\r\nX-KARDOLIA-ORGANIZATION:o\\, p\r\n"
                           "X-KARDOLIA-SURNAME:\r\nBDAY:1970-01-01\r\n"
                           "X-KARDOLIA-BIRTHDATE:весной\r\n");
        // Where a quick way hands over midway, and what only looks like what it takes.
        QTest::newRow("letters the four-letter step does not take, among those it does")
            << card("3.0", "N:\xD0\x90\xD0\x91\xD0\x92\xD0\x81\xD0\x93\xD0\x94\xD0\x95\xD0\x96"
                           "\xD1\x91;\xD0\x90\xD0\x91\xD0\x92\xD0\x93 \xD1\x8F\xD1\x90\xD0\xB0\r\n"
                           "FN:\xD0\x90\xD0\x91\xD0\x92\xD0\x93\xD0\x94\xD0\x95\xD0\x96\xD0"
                           "\x97\xC2\xA0\xD0\x98\xD1\x80\xD0\x80\xD1\xBF\r\n");
        // The quick way works through eight bytes at a time. Separators, escapes and two-byte
        // letters placed at each offset check that it splits and hands over correctly wherever
        // they fall.
        QTest::newRow("separators and escapes at every place of an eight-byte step")
            << card("3.0", "N:abcdefg;hijklmno\\,pq,\xD0\x96\\;r,,  ,s;\\\xD0\xB6;t\\\\;u\r\n"
                           "ORG:abcdefgh\\;;ijklmnop\\,q;\xD0\x96\xD0\x96\xD0\x96\xD0\x96;"
                           "\xC2\xA0x\xC2\xA0;a\\nb\r\n"
                           "ADR:;;1234567\\,890\\, \xD0\xB3. \xD0\x9C;\xD0\xB6\\;;;\r\n") +
                   card("2.1", "N:a\\x;b\\;c,d\\,e\r\nORG:1234567\\x;y\\\r\n");
        // Names that resemble ENCODING or CHARSET but are not those parameters: a suffix, an X-
        // prefix, blanks or tabs around the name, a quoted TYPE list, a CHARSET with no value, a
        // non-ASCII first letter. Group prefixes, one followed by a blank and one with two groups,
        // are included too.
        QTest::newRow("parameters that only look like what the quick way passes over")
            << card("2.1", "N:Lee\r\nTEL;ENCODINGX=b:MQ==\r\nTEL;X-CHARSET=koi8-r:\xE9\r\n"
                           "TEL;Encoding =b:Mg==\r\nTEL;\tCHARSET\t=koi8-r:\xE9\xD7\r\n"
                           "NOTE;TYPE=\"voice,quoted-printable\":a=3Db\r\n"
                           "TITLE;CHARSET:\xD0\x96\r\nORG;TYPE=WORK;X-Q=\"a:b;c\":\xD0\x96\r\n"
                           "EMAIL;\xC3\x89NCODING=b:eA==\r\nitem1.TEL;TYPE=VOICE:+7 1\r\n"
                           "item2. TEL:+7 2\r\nx.y.NOTE:z\r\n");
        // Fifty NOTE lines of 100 characters each and a broken last one, more than the field
        // keeps. Both ways must keep the same part and report the same notes.
        QTest::newRow("more values than a field keeps") << card(
            "3.0", "N:A\r\n" + QByteArray("NOTE:" + QByteArray(100, 'n') + "\r\n").repeated(50) +
                       "NOTE:\xC3\r\n");
    }

    // Three readers over the same bytes advance in step: the default quick decoding, general
    // decoding only, and nextEncoded, which the import uses. For every card they must agree on the
    // fields and notes. Importing the encoded card and the texts must give the same stored record
    // and the same list of changes.
    void quickAndGeneralDecodingGiveTheSameCards()
    {
        QFETCH(QByteArray, bytes);
        VCardReader quick(bytes);
        VCardReader general(bytes);
        general.setGeneralDecodingOnly(true);
        VCardReader encoded(bytes); // as the import reads
        int cards = 0;
        for (;;) {
            const std::optional<VCardContact> one = quick.next();
            const std::optional<VCardContact> other = general.next();
            // Null at the end of input, like the empty optionals of next().
            const VCardEncodedContact* asBytes = encoded.nextEncoded();
            QCOMPARE(one.has_value(), other.has_value());
            // Compared before the break, so a card present on only one side fails instead of
            // ending the loop.
            QCOMPARE(asBytes != nullptr, other.has_value());
            if (!one)
                break;
            QCOMPARE(textsOf(one->fields), textsOf(other->fields));
            QCOMPARE(one->notes, other->notes);
            CardFieldTexts texts;
            // Rebuilds texts from the encoded card field by field. This relies on CardField values
            // running from 0 to FieldCount - 1.
            for (int f = 0; f < cardformat::FieldCount; ++f)
                fieldText(texts, CardField(f)) = asBytes->text(CardField(f));
            QCOMPARE(textsOf(texts), textsOf(other->fields));
            QCOMPARE(asBytes->contact.notes, other->notes);
            // The import stores the same record and notes the same changes either way.
            QStringList changesFromBytes;
            QStringList changesFromTexts;
            // Two importedRecord overloads, one taking the encoded card and one the texts. Both
            // must store the same bytes and report the same changes.
            const CardRecord fromBytes = importedRecord(*asBytes, changesFromBytes);
            const CardRecord fromTexts = importedRecord(other->fields, changesFromTexts);
            QCOMPARE(fromBytes.bytes(), fromTexts.bytes());
            QCOMPARE(changesFromBytes, changesFromTexts);
            ++cards;
        }
        // A row that gave no cards at all would otherwise pass without comparing anything.
        QVERIFY(cards > 0);
        // The reader-level notes are compared only after all cards are read, so notes about later
        // cards count too.
        QCOMPARE(quick.notes(), general.notes());
        QCOMPARE(encoded.notes(), general.notes());
    }

    // The byte way is what a card as exported takes: no field of it is decoded on the way in.
    void commonValuesStayInTheirBytes()
    {
        // The full exported card must arrive with every field still encoded. The surname's stored
        // bytes decode with cp1251 back to the original, so they are held as Windows-1251.
        const QByteArray bytes = writeVCard(cardOf(exportedCards().first()));
        VCardReader reader(bytes);
        const VCardEncodedContact* card = reader.nextEncoded();
        QVERIFY(card);
        for (int f = 0; f < cardformat::FieldCount; ++f)
            QVERIFY2(card->isEncoded[std::size_t(f)], qPrintable(fieldCaption(CardField(f))));
        QCOMPARE(cp1251::decode(card->encoded[std::size_t(CardField::Surname)]),
                 exportedCards().first().surname);
    }

    void somethingElseIsNoVCard_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Four inputs that are not vCards: empty, plain text with a BEGIN line that is not VCARD,
        // binary, and a calendar.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("Просто текст\r\nBEGIN: something\r\n");
        // The length is given explicitly, so the bytes after the leading zero byte are kept.
        QTest::newRow("binary") << QByteArray("\x00\xff\x10:\x80", 5);
        QTest::newRow("calendar") << QByteArray("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    }

    // None of these may be taken for a vCard or yield a contact.
    void somethingElseIsNoVCard()
    {
        QFETCH(QByteArray, bytes);
        const VCardReadResult read = readVCards(bytes);
        QVERIFY(!read.isVCard);
        QVERIFY(read.contacts.isEmpty());
    }

    void everyCutOfAFileReadsWithoutHarm()
    {
        // A file cut short anywhere (a copy broken off, a full disk) gives at most its cards.
        for (const char* name : {"phone21.vcf", "mail30.vcf", "v40.vcf", "charsets21.vcf"}) {
            const QByteArray whole = testFile(QLatin1String(name));
            // The card count of the whole file bounds every prefix of it.
            const qsizetype cards = readVCards(whole).contacts.size();
            // Runs through every length from 0 to the full size, so each byte position serves once
            // as the cut.
            for (qsizetype size = 0; size <= whole.size(); ++size) {
                const VCardReadResult read = readVCards(QByteArrayView(whole).first(size));
                QVERIFY(read.contacts.size() <= cards);
                // These files must start directly with "BEGIN:VCARD", which is 11 bytes. Cuts of 0
                // to 10 bytes read as no vCard, and cuts of 11 bytes or more read as one.
                QCOMPARE(read.isVCard, size >= qsizetype(strlen("BEGIN:VCARD")));
            }
        }
    }

    // Read in blocks of any size, a file gives the same cards as read whole.
    void blocksOfAnySizeReadLikeTheWholeFile()
    {
        // Reads each file through a callback that hands over at most step bytes at a time. The
        // result is compared with reading the whole file at once.
        for (const char* name : {"phone21.vcf", "mail30.vcf", "v40.vcf", "charsets21.vcf",
                                 "charsets.vcf", "lineends.vcf", "utf16le.vcf", "utf32le.vcf"}) {
            QByteArray whole = testFile(QLatin1String(name));
            // Files without a UTF-16 mark get a UTF-8 mark, so the mark itself is split across
            // blocks at steps 1 and 2. The UTF-32 LE mark starts with the same two bytes, so that
            // file is left as it is.
            if (!whole.startsWith("\xFF\xFE") && !whole.startsWith("\xFE\xFF"))
                whole.prepend("\xEF\xBB\xBF");
            const VCardReadResult expected = readVCards(whole);
            // A file that gave no cards would make the comparisons below pass trivially.
            QVERIFY(!expected.contacts.isEmpty());
            for (const qint64 step : {1, 2, 3, 7, 64}) {
                qsizetype at = 0;
                // Copies as many bytes as the reader asked for, at most step, and fewer at the
                // end. Once everything is given it returns 0.
                VCardReader reader([&](char* data, qint64 size) -> qint64 {
                    // Each argument is qint64, as std::min with a list requires.
                    const qint64 taken = std::min({size, step, qint64(whole.size() - at)});
                    std::memcpy(data, whole.constData() + at, std::size_t(taken));
                    at += taken;
                    return taken;
                });
                QList<VCardContact> read;
                // Reads until next() reports no more cards.
                while (std::optional<VCardContact> contact = reader.next())
                    read.append(*contact);
                QCOMPARE(read.size(), expected.contacts.size());
                for (qsizetype i = 0; i < read.size(); ++i) {
                    QCOMPARE(textsOf(read[i].fields), textsOf(expected.contacts[i].fields));
                    QCOMPARE(read[i].notes, expected.contacts[i].notes);
                }
            }
        }
    }

    // A folded line that lies whole in the block read is unfolded where it lies; one that runs
    // past the block's end takes the long way. Both, and the general way, give the same card.
    void aFoldedLineAtABlockEndReadsAsAWhole_data()
    {
        // Fourteen rows: versions 3.0 and 2.1, each with the line end moved from three bytes
        // before to three bytes after the block boundary.
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<int>("shift");
        for (const char* version : {"3.0", "2.1"})
            for (int shift = -3; shift <= 3; ++shift)
                QTest::addRow("%s, line end %d from the block's end", version, shift)
                    << QByteArray(version) << shift;
    }

    // The x filler puts the first line end of the folded NOTE at Block - 2 + shift. With shift 0
    // the CR is at 65534 and the LF at 65535, the last byte of the first block, while the
    // continuation blank is the first byte of the second block. The other shifts move this
    // boundary across the line end.
    void aFoldedLineAtABlockEndReadsAsAWhole()
    {
        QFETCH(QByteArray, version);
        QFETCH(int, shift);
        constexpr qsizetype Block = 64 * 1024; // what the reader asks its source for
        const QByteArray head = "BEGIN:VCARD\r\nVERSION:" + version + "\r\nN:Lee\r\nNOTE:";
        const QByteArray tail =
            "\r\n \xD0\x96\xD0\xB6 two\r\n\tthree\r\nORG:a\r\n b\r\nEND:VCARD\r\n";
        // The first physical line's LF at Block - 1 + shift.
        const QByteArray bytes = head + QByteArray(Block - 2 + shift - head.size(), 'x') + tail;
        // Confirms the position. The filler length follows head.size(), so changing head keeps the
        // line end in place.
        QCOMPARE(bytes.indexOf("\r\n \xD0\x96"), Block - 2 + shift);
        qsizetype at = 0;
        // Hands over as much as the reader asks for, so the reader's own request size decides
        // where each block ends.
        VCardReader blocks([&](char* data, qint64 size) -> qint64 {
            const qint64 taken = std::min<qint64>(size, bytes.size() - at);
            std::memcpy(data, bytes.constData() + at, std::size_t(taken));
            at += taken;
            return taken;
        });
        VCardReader whole(bytes);
        VCardReader general(bytes);
        general.setGeneralDecodingOnly(true);
        const std::optional<VCardContact> expected = general.next();
        QVERIFY(expected);
        // The folded ORG line "a" plus " b" gives "ab" in 3.0, where the fold's blank is removed,
        // and "a b" in 2.1, where it is kept.
        QCOMPARE(fieldText(expected->fields, CardField::Organization),
                 version == "2.1" ? QStringLiteral("a b") : QStringLiteral("ab"));
        // Both readers must give the expected card and then report the end of input.
        for (VCardReader* reader : {&blocks, &whole}) {
            const std::optional<VCardContact> read = reader->next();
            QVERIFY(read);
            QCOMPARE(textsOf(read->fields), textsOf(expected->fields));
            QCOMPARE(read->notes, expected->notes);
            QVERIFY(!reader->next());
        }
    }

    // Long values folded into lines that end in "=" take time in proportion to their size.
    void readingTimeGrowsLinearlyWithTheInput()
    {
        // Each chunk "=D0=96=\r\n" is 9 bytes: two encoded bytes and a soft line break. The 100 KB
        // input therefore holds about 11,378 physical lines that join into one value, and the 400
        // KB input four times as many.
        const auto input = [](qsizetype size) {
            QByteArray bytes = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Мягкий;Перенос\r\n"
                               "NOTE;ENCODING=QUOTED-PRINTABLE:";
            while (bytes.size() < size)
                bytes += "=D0=96=\r\n";
            return bytes + "x\r\nEND:VCARD\r\n";
        };
        // Processor time, the best of a few rounds of several reads, so that other work on the
        // machine weighs little.
        const auto seconds = [](const QByteArray& bytes) {
            // Starts above any real time, so the first round replaces it.
            double best = 1e9;
            for (int round = 0; round < 3; ++round) {
                timespec start{};
                timespec end{};
                // CLOCK_PROCESS_CPUTIME_ID counts the processor time of this process only, so
                // waiting and other programs add little.
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
                for (int i = 0; i < 5; ++i) {
                    const VCardReadResult read = readVCards(bytes);
                    // Returns -1 when the value was not read as one card starting with the decoded
                    // letters. The check below then fails.
                    if (read.contacts.size() != 1 ||
                        !fieldText(read.contacts[0].fields, CardField::Comments).startsWith(u"ЖЖ"))
                        return -1.0;
                }
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
                // Seconds and nanoseconds are combined. A negative nanosecond difference is offset
                // by the seconds part.
                best = std::min(best, double(end.tv_sec - start.tv_sec) +
                                          double(end.tv_nsec - start.tv_nsec) / 1e9);
            }
            return best;
        };
        // The large input is four times the small one. Linear reading takes about four times as
        // long, and the limit of six leaves room for noise, while quadratic work would take about
        // sixteen times as long.
        const double small = seconds(input(100 * 1024));
        const double large = seconds(input(400 * 1024));
        QVERIFY2(small > 0 && large > 0, "the long value was not read");
        QVERIFY2(large <= 6 * small,
                 qPrintable(QStringLiteral("100 KB: %1 s, 400 KB: %2 s").arg(small).arg(large)));
    }

    // Every exported card plus edge cases, each written and read back. Rows list the nine fields
    // in Texts order.
    void roundTripGivesEveryFieldBack_data()
    {
        QTest::addColumn<QStringList>("texts");
        for (const Texts& t : exportedCards())
            QTest::newRow(qPrintable(t.surname)) << textsOf(t);
        // Blanks around names and blank-only fields must survive writing and reading unchanged.
        QTest::newRow("blanks around names")
            << QStringList{" Ким ", "Иван ", "  ", " ", "", "", "", "", ""};
        // Three given names, and an empty line between two phone numbers that must stay.
        QTest::newRow("three given names, empty phone line")
            << QStringList{"Ли", "Анна Мария Луиза", "", "", "", "111\r\n\r\n222", "", "", ""};
        // Two e-mail lines, and an impossible date kept as text.
        QTest::newRow("two e-mail lines, odd date")
            << QStringList{"Ёлкин", "", "", "", "", "", "", "31.02.1970", "a@b.ru\r\nc@d.ru"};
        // Values that look like vCard prefixes or dates must come back exactly as written.
        QTest::newRow("ISO date, tel: prefix, colon")
            << QStringList{"Ю", "", "", "", "", "tel:123", "x:y", "1970-03-12", "mailto:x@y"};
        // Line breaks in fields that normally hold one line must survive.
        QTest::newRow("breaks in one-line fields")
            << QStringList{"А\r\nБ", "В\r\nГ", "Д\r\nЕ", "Ж\r\nЗ", "", "", "", "", ""};
    }

    void roundTripGivesEveryFieldBack()
    {
        QFETCH(QStringList, texts);
        // Fills the Texts members by position from the row's list.
        const Texts t{texts[0], texts[1], texts[2], texts[3], texts[4],
                      texts[5], texts[6], texts[7], texts[8]};
        // Writes one card and reads it back. The fields must match the row exactly.
        const VCardReadResult read = readVCards(writeVCard(cardOf(t)));
        QCOMPARE(read.contacts.size(), 1);
        QCOMPARE(textsOf(read.contacts.first().fields), texts);
    }

    void writtenBirthDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("iso");
        // Expected ISO date per written form, or empty where no date is recognized.
        QTest::newRow("dots") << "12.03.1970"
                              << "1970-03-12";
        QTest::newRow("short day and month") << "1.2.1999"
                                             << "1999-02-01";
        QTest::newRow("slashes") << "12/03/1970"
                                 << "1970-03-12";
        QTest::newRow("dashes, blanks") << " 12-03-1970 "
                                        << "1970-03-12";
        QTest::newRow("ISO") << "1970-03-12"
                             << "1970-03-12";
        QTest::newRow("month name") << "12 марта 1970 г."
                                    << "1970-03-12";
        QTest::newRow("month name, года") << "1 Января 2000 года"
                                          << "2000-01-01";
        // 31 February does not exist, so no date.
        QTest::newRow("impossible") << "31.02.1970"
                                    << "";
        // A two-digit year is not accepted.
        QTest::newRow("two-digit year") << "12.03.70"
                                        << "";
        QTest::newRow("free text") << "весной"
                                   << "";
    }

    void writtenBirthDates()
    {
        QFETCH(QString, text);
        QFETCH(QString, iso);
        const std::optional<QDate> date = parseWrittenDate(text);
        // A missing date becomes an empty QString, which compares equal to the empty expected
        // text.
        QCOMPARE(date ? date->toString(Qt::ISODate) : QString(), iso);
    }

    void vcardBirthDates_data()
    {
        // vCard birthday values and the text shown for them. Partial dates drop the missing parts,
        // and values that are not valid dates stay as written.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date") << "1970-03-12"
                              << "12.03.1970";
        QTest::newRow("basic") << "19700312"
                               << "12.03.1970";
        QTest::newRow("date-time") << "1970-03-12T10:00:00Z"
                                   << "12.03.1970";
        QTest::newRow("no year") << "--0412"
                                 << "12.04";
        QTest::newRow("no year, extended") << "--04-12"
                                           << "12.04";
        QTest::newRow("year and month") << "1970-03"
                                        << "03.1970";
        QTest::newRow("year") << "1970"
                              << "1970";
        QTest::newRow("day") << "---15"
                             << "15";
        // An impossible day is not adjusted: the value stays as text.
        QTest::newRow("impossible stays text") << "1970-02-31"
                                               << "1970-02-31";
        QTest::newRow("text") << "circa 1800"
                              << "circa 1800";
    }

    void vcardBirthDates()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(birthDateFromVCard(value), shown);
    }
};

// Creates no QApplication: main only runs the test class. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestVCard)
#include "test_vcard.moc"
