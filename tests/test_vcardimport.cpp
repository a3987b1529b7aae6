// Adding the cards of a vCard file to a card file: the rules of saving a card, all or nothing.

#include "interchange/vcardfile.h"
#include "interchange/vcardimport.h"
#include "interchange/vcardwriter.h"
#include "store/cardfile.h"
#include "store/cardformat.h"
#include "store/fileio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <stdio.h>

using fileio::Operation;
// Registers Operation with Qt's meta-type system so that QTest::addColumn<Operation> and QFETCH
// can carry it in the rows of aFailurePartWayLeavesTheCardFileAsItWas.
Q_DECLARE_METATYPE(Operation)

namespace {

// Sets only the four fields named; the other fields keep the values a default VCardContact has,
// and organization and address are empty unless passed.
VCardContact contact(const QString& surname, const QString& givenNames,
                     const QString& organization = {}, const QString& address = {})
{
    VCardContact c;
    fieldText(c.fields, CardField::Surname) = surname;
    fieldText(c.fields, CardField::GivenNames) = givenNames;
    fieldText(c.fields, CardField::Organization) = organization;
    fieldText(c.fields, CardField::Address) = address;
    return c;
}

// Builds a stored card through its bytes, so that the spare bytes can hold left-overs that setText
// would not write, and then rebuilds it with fromBytes so those bytes stay in the record.
CardRecord stored(const QString& surname, const QString& givenNames, qint32 recordNo)
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, givenNames);
    record.setRecordNo(recordNo);
    // Left-overs in the spare bytes, as older files have them: the import keeps them.
    QByteArray bytes = record.bytes().toByteArray();
    // The address is empty here, so the byte 150 places into the Address field lies past any text
    // and is a left-over, not a character of the field.
    bytes[cardformat::layout(CardField::Address).offset + 150] = 'x';
    bytes[cardformat::PadOffset] = '\x7f';
    return CardRecord::fromBytes(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A failed QVERIFY or QCOMPARE here returns from this helper only: the calling test goes on
// running, but the failure is still recorded against it.
void writeAll(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Record i gets the surname "Фамилия" followed by i, empty given names and record number i, and
// carries the same spare-byte left-overs as stored(). For example, storedCards(3) is three records
// numbered 0, 1 and 2.
QByteArray storedCards(int count)
{
    QByteArray bytes;
    for (qint32 i = 0; i < count; ++i)
        bytes += stored(QStringLiteral("Фамилия%1").arg(i), "", i).bytes().toByteArray();
    return bytes;
}

} // namespace

class TestVCardImport : public QObject
{
    Q_OBJECT
private slots:
    // Clears any fault armed with failNth, so that a fault a test did not use up cannot fail a
    // file call in the next test.
    void cleanup() { fileio::clearFaults(); }

    // Gives each test function its own temporary directory; replacing the unique_ptr deletes the
    // previous directory together with its files, and m_name is the card file's path inside the
    // new one.
    void init()
    {
        fileio::clearFaults();
        m_dir = std::make_unique<QTemporaryDir>();
        m_name = m_dir->filePath(QStringLiteral("kardoli.kcf"));
    }

    void addsByTheRulesOfSavingACard()
    {
        const CardRecord first = stored(QStringLiteral("Иванов"), QStringLiteral("Иван"), 0);
        // A trailing piece shorter than a record is not a card; new cards go where a save
        // would put them.
        const QByteArray before = first.bytes().toByteArray() + QByteArray(100, 'z');
        writeAll(m_name, before);
        CardFile file;
        file.bind(m_name);
        // Opens the file that holds one whole record and the 100-byte tail; the import is run
        // against this open CardFile object.
        file.openExisting();

        // 250 characters against the 200 the Address field keeps, so the import cuts the text and
        // records a note in changed.
        const QString tooLong = QString(250, QChar(u'д'));
        // The last contact joins to the same key as the first: "Иван" + "овИван" and "Иванов" +
        // "Иван" both give "ИвановИван", so the duplicate check compares the names joined without
        // a separator.
        const QList<VCardContact> contacts{
            contact("Иванов", "Иван"),           // stored already
            contact("Петров", "Пётр"),           // added
            contact("Петров", "Пётр"),           // same as the card before it
            contact("", "", "ООО Ромашка"),      // no surname
            contact("Длинный", "", "", tooLong), // cut to 200
            contact("Łukasz", "Wójcik", "Café"), // outside Windows-1251
            contact("Иван", "овИван"),           // names joined without a blank: a duplicate
        };
        const ImportReport report = importContacts(file, contacts);

        // Of the seven contacts, three are new: the second, the fifth and the sixth. The other
        // four are skipped.
        QCOMPARE(report.added, 3);
        // Skip notes come in the order of the contacts. A card with no surname is named by its
        // 1-based position, here 4, and by its organization.
        QCOMPARE(report.skipped, (QStringList{"Иванов Иван: такая визитка уже есть",
                                              "Петров Пётр: такая визитка уже есть",
                                              "визитка 4 («ООО Ромашка»): нет фамилии",
                                              "Иван овИван: такая визитка уже есть"}));
        // Fields with replaced characters are listed in a single note in this order (organization,
        // surname, given names), not in the order the contact sets them.
        QCOMPARE(report.changed,
                 (QStringList{"Длинный: «Адрес»: текст обрезан до 200 знаков",
                              "Łukasz Wójcik: знаки, которых нет в Windows-1251, заменены на «?» "
                              "(«Организация», «Фамилия», «Имя Отчество»)"}));

        // The stored card byte for byte, then the new ones numbered after it.
        const QByteArray after = readAll(m_name);
        // One stored record and three new ones, 4 * RecordSize bytes in all: the 100-byte tail is
        // no longer in the file.
        QCOMPARE(after.size(), 4 * cardformat::RecordSize);
        QCOMPARE(after.left(cardformat::RecordSize), first.bytes().toByteArray());
        QCOMPARE(file.recordCount(), 4);
        // Index 1 holds the first card added. Its record number continues from the stored card's
        // 0.
        const CardRecord petrov = file.readAt(1);
        QCOMPARE(petrov.text(CardField::Surname), QStringLiteral("Петров"));
        QCOMPARE(petrov.recordNo(), 1);
        const CardRecord longOne = file.readAt(2);
        // Only the first 200 characters of the 250 are kept.
        QCOMPARE(longOne.text(CardField::Address), tooLong.left(200));
        QCOMPARE(longOne.recordNo(), 2);
        const CardRecord polish = file.readAt(3);
        // Each character outside the code page becomes a single "?", so "Łukasz" keeps its length
        // as "?ukasz".
        QCOMPARE(polish.text(CardField::Surname), QStringLiteral("?ukasz"));
        QCOMPARE(polish.text(CardField::GivenNames), QStringLiteral("W?jcik"));
        QCOMPARE(polish.text(CardField::Organization), QStringLiteral("Caf?"));
        QCOMPARE(polish.recordNo(), 3);
    }

    // A letter typed as base and combining mark is stored as the one letter it composes to.
    // The duplicate check's set starts small when it is not told how many cards come, and
    // grows: a name stored before it grew is still found after, and names that differ only
    // past their first bytes, or in case, are not taken for one another.
    void theDuplicateCheckFindsNamesAcrossItsGrowth()
    {
        writeAll(
            m_name,
            stored(QStringLiteral("Сидоров"), QStringLiteral("Сидор"), 0).bytes().toByteArray());
        // The file holds a single card, "Сидоров Сидор", which the last contact repeats.
        CardFile file;
        file.bind(m_name);
        file.openExisting();
        // 150 surnames, each with "Имя" and with "имя": 300 names, then all of them again.
        QList<VCardContact> contacts;
        // i % 150 picks the surname, and i % 300 < 150 picks "Имя" for i = 0..149 and "имя" for i
        // = 150..299. The pattern then repeats for i = 300..599, so there are 300 names that
        // differ only in case, followed by the same 300 again.
        for (int i = 0; i < 600; ++i)
            contacts.append(contact(QStringLiteral("Фамилия%1").arg(i % 150),
                                    i % 300 < 150 ? QStringLiteral("Имя") : QStringLiteral("имя")));
        contacts.append(contact(QStringLiteral("Сидоров"), QStringLiteral("Сидор")));
        const ImportReport report = importContacts(file, contacts);
        // The 300 first-seen names are added. The 300 repeats and the stored Сидоров are skipped:
        // 301 in all.
        QCOMPARE(report.added, 300);
        QCOMPARE(report.skipped.size(), 301);
        // The first skip is i = 300, which repeats i = 0, so "Имя" here is written with a capital
        // letter.
        QCOMPARE(report.skipped.first(), QStringLiteral("Фамилия0 Имя: такая визитка уже есть"));
        QCOMPARE(report.skipped.last(), QStringLiteral("Сидоров Сидор: такая визитка уже есть"));
        // One stored card plus 300 added ones.
        QCOMPARE(file.recordCount(), 301);
        // Record 300 is the last one added, from i = 299, whose given name is the lower-case
        // "имя".
        QCOMPARE(file.readAt(300).text(CardField::GivenNames), QStringLiteral("имя"));
    }

    // The first two rows compose to letters that are in Windows-1251, so they are stored with no
    // note. The third composes to é, which is not in that code page, so it becomes "?" and a note
    // is added.
    void composesDecomposedLetters_data()
    {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("й from и and breve")
            << QStringLiteral("Баи\u0306кал") << QStringLiteral("Байкал") << QStringList();
        QTest::newRow("ё from е and diaeresis")
            << QStringLiteral("Фе\u0308дор") << QStringLiteral("Фёдор") << QStringList();
        QTest::newRow("é is outside the code page")
            << QStringLiteral("Cafe\u0301") << QStringLiteral("Caf?")
            << QStringList{"знаки, которых нет в Windows-1251, заменены на «?» («Фамилия»)"};
    }

    void composesDecomposedLetters()
    {
        QFETCH(QString, surname);
        QFETCH(QString, stored);
        QFETCH(QStringList, changes);
        CardFieldTexts fields;
        fieldText(fields, CardField::Surname) = surname;
        QStringList noted;
        // Builds the record without any card file. noted starts empty, so after the call it holds
        // only the notes for this one field.
        const CardRecord record = importedRecord(fields, noted);
        QCOMPARE(record.text(CardField::Surname), stored);
        QCOMPARE(noted, changes);
    }

    void summaryNamesEveryReason()
    {
        ImportReport report;
        report.added = 2;
        report.skipped = {"Иванов Иван: такая визитка уже есть"};
        report.changed = {"Длинный: «Адрес»: текст обрезан до 200 знаков"};
        // The summary puts the added count first, then each non-empty section with a count line
        // and its entries indented by two spaces.
        QCOMPARE(importReportText(report),
                 QStringLiteral("Добавлено визиток: 2.\n"
                                "Пропущено: 1.\n  Иванов Иван: такая визитка уже есть\n"
                                "Добавлено с изменениями: 1.\n"
                                "  Длинный: «Адрес»: текст обрезан до 200 знаков"));
        // Only the first 20 of the 25 entries are shown; the other 5 are counted on a closing "… и
        // ещё 5." line.
        QStringList many;
        for (int i = 0; i < 25; ++i)
            many.append(QStringLiteral("визитка %1: нет фамилии").arg(i + 1));
        ImportReport manySkipped;
        manySkipped.skipped = many;
        QVERIFY(importReportText(manySkipped)
                    .endsWith(QStringLiteral("визитка 20: нет фамилии\n  … и ещё 5.")));
        // Beyond the lines kept, the rest are counted.
        manySkipped.moreSkipped = 1000;
        // The skipped count is the list size plus moreSkipped, 25 + 1000 = 1025. The closing line
        // counts the 5 entries not shown plus the 1000, which gives 1005. QVERIFY2 prints the
        // first 60 characters of the summary when the check fails.
        QVERIFY2(importReportText(manySkipped)
                     .startsWith(QStringLiteral("Добавлено визиток: 0.\nПропущено: 1025.")),
                 qPrintable(importReportText(manySkipped).left(60)));
        QVERIFY(importReportText(manySkipped).endsWith(QStringLiteral("\n  … и ещё 1005.")));
    }

    void nothingToAddLeavesTheFileAlone()
    {
        const QByteArray before = stored("Иванов", "Иван", 0).bytes().toByteArray();
        writeAll(m_name, before);
        CardFile file;
        file.bind(m_name);
        file.openExisting();
        // Any write would fail: none is made.
        fileio::failNth(Operation::Write, 1, EIO);
        // Both contacts are skipped, the first as a duplicate and the second for having no
        // surname, so no card is left to write.
        const ImportReport report =
            importContacts(file, {contact("Иванов", "Иван"), contact("", "Иван")});
        QCOMPARE(report.added, 0);
        QCOMPARE(report.skipped.size(), 2);
        // Not even the armed write was tried: the counter stays at zero, and the file keeps its
        // bytes.
        QCOMPARE(fileio::callCount(Operation::Write), 0);
        QCOMPARE(readAll(m_name), before);
        // No other file, hidden or not, was left in the directory.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"kardoli.kcf"});
    }

    void aFailurePartWayLeavesTheCardFileAsItWas_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        // 2,000 cards take more than one piece: the first write is made while copying them.
        QTest::newRow("full disk while copying the stored cards")
            << Operation::Write << ENOSPC << "Нет места на диске";
        // Here the first flush fails instead of a write.
        QTest::newRow("the disk fails to flush")
            << Operation::Flush << EIO << "Ошибка ввода-вывода";
        // Here the first rename fails with EACCES.
        QTest::newRow("the rename is refused") << Operation::Rename << EACCES << "Нет прав доступа";
    }

    // For each row, the first call of the chosen operation fails with the given errno. The import
    // must throw WriteFailed, carrying that errno, and a message that names the file and gives the
    // Russian text for the error.
    void aFailurePartWayLeavesTheCardFileAsItWas()
    {
        QFETCH(Operation, operation);
        QFETCH(int, error);
        QFETCH(QString, reason);
        // 2,000 stored cards, so that the first failing write happens while the stored cards are
        // still being copied.
        const QByteArray before = storedCards(2000);
        writeAll(m_name, before);
        CardFile file;
        file.bind(m_name);
        file.openExisting();
        fileio::failNth(operation, 1, error);
        try {
            importContacts(file, {contact("Новый", "Один"), contact("Новый", "Два")});
            QFAIL("the import reported success");
        } catch (const CardFileError& failure) {
            QCOMPARE(failure.code(), CardFileError::Code::WriteFailed);
            QCOMPARE(failure.systemError(), error);
            QVERIFY2(failure.message().contains(QStringLiteral("kardoli.kcf")),
                     qPrintable(failure.message()));
            QVERIFY2(failure.message().contains(reason), qPrintable(failure.message()));
        }
        // Whichever step failed, the file on disk still holds its old bytes.
        QCOMPARE(readAll(m_name), before);
        // The failure leaves no other file behind in the directory.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"kardoli.kcf"});
        // The card file in use still reads as before.
        QCOMPARE(file.recordCount(), 2000);
        QCOMPARE(file.readAt(1999).text(CardField::Surname), QStringLiteral("Фамилия1999"));
    }

    // Another program renames its own card file over ours while the cards are being read.
    void aFileRenamedOverTheCardFileMeanwhileIsKept()
    {
        writeAll(m_name, storedCards(3));
        const QByteArray theirs = storedCards(500);
        const QString theirName = m_dir->filePath(QStringLiteral("theirs.kcf"));
        writeAll(theirName, theirs);
        CardFile file;
        file.bind(m_name);
        file.openExisting();
        const QList<VCardContact> contacts{contact("Новый", "Один"), contact("Новый", "Два")};
        qsizetype taken = 0;
        bool renamed = false;
        // A pull source: every call hands out the next contact, and std::nullopt when none is
        // left. On the call made when taken is 1, it first renames theirs.kcf over the card file.
        const auto source = [&]() -> std::optional<VCardContact> {
            if (taken == 1) // the first new card is written by now
                renamed = ::rename(qPrintable(theirName), qPrintable(m_name)) == 0;
            if (taken == contacts.size())
                return std::nullopt;
            return contacts[taken++];
        };
        try {
            importContacts(file, source);
            QFAIL("the import reported success");
        } catch (const CardFileError& failure) {
            // The import notices the replacement and throws Replaced rather than writing over the
            // file that was put in its place.
            QCOMPARE(failure.code(), CardFileError::Code::Replaced);
            QVERIFY2(failure.message().contains(QStringLiteral("kardoli.kcf")),
                     qPrintable(failure.message()));
        }
        QVERIFY(renamed);
        // Both contacts were taken from the source.
        QCOMPARE(taken, 2);
        // The other program's file is kept byte for byte.
        QCOMPARE(readAll(m_name), theirs);
        // theirs.kcf was moved by the rename and no other file was left, so only the card file's
        // name remains.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"kardoli.kcf"});
    }

    // The vCard file read card by card adds what the cards read whole would add.
    void aFileReadCardByCardAddsWhatItsCardsReadWholeWould()
    {
        // Surnames come from i % 5, so cards 5 and 6 repeat the surnames and given names of cards
        // 0 and 1. The comments grow by 40 characters per card, from 0 to 240.
        QList<CardRecord> cards;
        for (int i = 0; i < 7; ++i) {
            CardRecord record;
            record.setText(CardField::Surname, QStringLiteral("Фамилия%1").arg(i % 5));
            record.setText(CardField::GivenNames, QStringLiteral("Имя"));
            record.setText(CardField::Comments, QString(i * 40, QChar(u'к')));
            cards.append(record);
        }
        QByteArray bytes = writeVCards(cards);
        // A card with only FN and a 300-byte NOTE. It is added, with the FN text as its surname
        // (checked below).
        bytes += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Безфамильный\r\nNOTE:" + QByteArray(300, 'n') +
                 "\r\nEND:VCARD\r\n";
        const QString vcf = m_dir->filePath(QStringLiteral("in.vcf"));
        writeAll(vcf, bytes);
        // The two stored cards have empty given names, so none of the new cards repeats them.
        const QByteArray before = storedCards(2);

        writeAll(m_name, before);
        CardFile whole;
        whole.bind(m_name);
        whole.openExisting();
        // The reference result: the whole vCard data is parsed into a list and then imported.
        const ImportReport expected = importContacts(whole, readVCards(bytes).contacts);
        const QByteArray expectedFile = readAll(m_name);
        // Closes the reference CardFile before the same path is written again for the second run.
        whole.close();

        // Resets the card file to the same two cards, so both runs start from identical bytes.
        writeAll(m_name, before);
        CardFile streamed;
        streamed.bind(m_name);
        streamed.openExisting();
        // Imports by reading the vCard file from its path, card by card.
        const VCardFileImport result = importVCardFile(streamed, vcf);
        QCOMPARE(result.status, VCardFileImport::Status::Imported);
        QCOMPARE(result.report.added, expected.added);
        QCOMPARE(result.report.skipped, expected.skipped);
        QCOMPARE(result.report.changed, expected.changed);
        // The message the import returns is the summary text of the same report.
        QCOMPARE(result.message, importReportText(expected));
        QCOMPARE(readAll(m_name), expectedFile);
        // 7 cards minus the 2 repeats, plus the FN-only card: 5 + 1 = 6 added.
        QCOMPARE(expected.added, 6);
        // The card file in use is the new one.
        QCOMPARE(streamed.recordCount(), 8);
        QCOMPARE(streamed.readAt(7).text(CardField::Surname), QStringLiteral("Безфамильный"));
    }

    // The files of cards that went missing or garbled, imported as the user does: each card as
    // stored, its nine texts joined by "|" (surname, given names, organization, position,
    // address, phone, comments, birth date, e-mail).
    void importsEveryContactWithANameAsStored_data()
    {
        // Each row names a vCard file, the expected stored cards in the nine-field order described
        // above, and the expected skip notes.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("without family names")
            << "nosurname.vcf"
            << QStringList{"Мама|||||+7 900 000-00-01|||", "Иван Петрович|||||+7 900 000-00-02|||",
                           "ООО «Ромашка», Отдел продаж||ООО «Ромашка», Отдел продаж||||||",
                           "Frank Dawson||||||||frank@example.com", "Сергей (работа)||||||||"}
            << QStringList{"визитка 6: нет фамилии"};
        // Letters Windows-1251 lacks become "?", never a Cyrillic letter of the same byte.
        QTest::newRow("other charsets")
            << "charsets.vcf"
            << QStringList{"N??lebaum|J?rgen|Caf? M?ller|?????|||Отдел ?кадров||",
                           "N?bel|Anna|||||Отдел ?кадров||"}
            << QStringList{};
        QTest::newRow("UTF-16")
            << "utf16le.vcf"
            << QStringList{"Ёлкина|Ольга Сергеевна|Ателье «Ёлочка»||||Длинная заметка, "
                           "которую программа переносит на вторую строку с одним пробелом в "
                           "начале||"}
            << QStringList{};
        // 70 characters of phones in a field of 60: the last whole number goes.
        QTest::newRow("phones cut at a line end")
            << "manyphones.vcf"
            << QStringList{"Многотелефонов|Пётр||||+7 495 123-45-67\r\n+7 916 765-43-21\r\n"
                           "+7 495 000-11-22|||"}
            << QStringList{};
    }

    // Starts each row from a newly created, empty card file.
    void importsEveryContactWithANameAsStored()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, skipped);
        CardFile cardFile;
        cardFile.bind(m_name);
        cardFile.create();
        const VCardFileImport result =
            importVCardFile(cardFile, QStringLiteral(KARDOLIA_TEST_DATA "/vcard/") + file);
        QCOMPARE(result.status, VCardFileImport::Status::Imported);
        QCOMPARE(result.report.skipped, skipped);
        QStringList stored;
        // Reads every record back in file order and joins its nine texts with "|", so the list
        // compares directly with the row's cards column.
        for (qint64 i = 0; i < cardFile.recordCount(); ++i) {
            const CardRecord record = cardFile.readAt(i);
            QStringList texts;
            for (const CardField field :
                 {CardField::Surname, CardField::GivenNames, CardField::Organization,
                  CardField::Position, CardField::Address, CardField::Phone, CardField::Comments,
                  CardField::BirthDate, CardField::EMail})
                texts.append(record.text(field));
            stored.append(texts.join(QLatin1Char('|')));
        }
        QCOMPARE(stored, cards);
    }

    // A property of 100 MB, in a card and outside any, is passed over with a note; the rest of
    // the file is read on.
    void aPropertyLongerThan1MiBIsPassedOverWithANote()
    {
        const QString vcf = m_dir->filePath(QStringLiteral("long.vcf"));
        {
            // out lives in its own block so that the file is closed, and its data flushed, before
            // the import reads it.
            QFile out(vcf);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Длинный;Один\r\nNOTE:");
            // A block of 1 MiB, written 100 times: a NOTE of 100 MiB inside the first card.
            const QByteArray block(1 << 20, 'x');
            for (int i = 0; i < 100; ++i)
                QCOMPARE(out.write(block), block.size());
            out.write("\r\nTEL:123\r\nEND:VCARD\r\nX-LONG:");
            // MaxPropertySize + 1 bytes, one more than the limit, written outside any card.
            QCOMPARE(out.write(QByteArray(MaxPropertySize + 1, 'y')), MaxPropertySize + 1);
            out.write("\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Короткий;Два\r\nEND:VCARD\r\n");
        }
        // An empty card file, so the two cards added become records 0 and 1.
        writeAll(m_name, {});
        CardFile file;
        file.bind(m_name);
        file.openExisting();
        const VCardFileImport result = importVCardFile(file, vcf);
        QCOMPARE(result.status, VCardFileImport::Status::Imported);
        QCOMPARE(result.message,
                 QStringLiteral("Добавлено визиток: 2.\n"
                                "Добавлено с изменениями: 1.\n"
                                "  Длинный Один: свойство «NOTE» длиннее 1 МиБ пропущено\n"
                                "Пропущено вне визиток: 1.\n"
                                "  свойство «X-LONG» длиннее 1 МиБ пропущено"));
        QCOMPARE(file.recordCount(), 2);
        // The TEL that follows the long NOTE is still read, and the NOTE itself leaves Comments
        // empty.
        QCOMPARE(file.readAt(0).text(CardField::Phone), QStringLiteral("123"));
        QCOMPARE(file.readAt(0).text(CardField::Comments), QString());
        QCOMPARE(file.readAt(1).text(CardField::Surname), QStringLiteral("Короткий"));
    }

    // Names and notes as long as a property and repeated without end: the summary stays short.
    void theSummaryOfAHostileCardStaysShort()
    {
        // An N property with 200,000 bytes in each of its first two parts.
        QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + QByteArray(200000, 'a') + ";" +
                          QByteArray(200000, 'b') + "\r\n";
        // 2,000 NOTE lines, each with a different CHARSET parameter of more than 300 bytes.
        for (int i = 0; i < 2000; ++i)
            card += "NOTE;CHARSET=x-" + QByteArray::number(i) + QByteArray(300, 'c') + ":z\r\n";
        card += "END:VCARD\r\n";
        writeAll(m_name, {});
        CardFile file;
        file.bind(m_name);
        file.openExisting();
        const ImportReport report = importContacts(file, readVCards(card).contacts);
        // The card is still added, with the whole summary for it kept as a single changed note.
        QCOMPARE(report.added, 1);
        QCOMPARE(report.changed.size(), 1);
        // The note is held to at most 501 characters and ends with an ellipsis. On failure, its
        // first 80 characters are printed.
        QVERIFY2(report.changed.first().size() <= 501, qPrintable(report.changed.first().left(80)));
        QVERIFY(report.changed.first().endsWith(QStringLiteral("…")));
        // The surname fills exactly the Surname field's capacity with 'a'.
        QCOMPARE(file.readAt(0).text(CardField::Surname),
                 QString(cardformat::layout(CardField::Surname).capacity, u'a'));
    }

    void aReadOnlyCardFileIsRefused()
    {
        writeAll(m_name, stored("Иванов", "Иван", 0).bytes().toByteArray());
        CardFile file;
        file.bind(m_name);
        // Opened read-only, so the import must refuse to write.
        file.openReadOnly();
        QVERIFY_THROWS_EXCEPTION(CardFileError, importContacts(file, {contact("Петров", "")}));
        // The file still holds only its one record.
        QCOMPARE(readAll(m_name).size(), cardformat::RecordSize);
    }

    void exportThenImportIntoAnEmptyFileGivesTheSameCards()
    {
        QList<CardRecord> cards;
        const QList<QStringList> texts{
            {"ООО «Ромашка»", "Директор", "+7 495 1\r\n+7 916 2", "12 марта 1970 г.", "a@b.ru",
             "Иванов", "Иван Петрович", "ул. Ленина, 1;\r\nМосква\\", QString(200, QChar(u'ж'))},
            {"", "", "", "", "", "Smith", "", "", ""},
            {" Рога, копыта ", "", "\r\n", "весной", "x@y\r\nz@w", "Ким ", " Ли", "", "a,b;c"},
        };
        // The strings go into fields by enum index f, so their order in each list follows
        // CardField's order and not the order used by the other tests.
        for (const QStringList& card : texts) {
            CardRecord record;
            for (int f = 0; f < cardformat::FieldCount; ++f)
                record.setText(CardField(f), card[f]);
            cards.append(record);
        }
        writeAll(m_name, {});
        CardFile file;
        file.bind(m_name);
        file.openExisting();
        const ImportReport report = importContacts(file, readVCards(writeVCards(cards)).contacts);
        QCOMPARE(report.added, 3);
        QCOMPARE(report.skipped, QStringList{});
        // The notes are joined so that a failure shows every note at once. An empty string means
        // none was recorded.
        QCOMPARE(report.changed.join("|"), QString());
        for (qint32 i = 0; i < 3; ++i) {
            const CardRecord back = file.readAt(i);
            for (int f = 0; f < cardformat::FieldCount; ++f)
                QCOMPARE(back.text(CardField(f)), cards[i].text(CardField(f)));
            // The cards are numbered 0, 1 and 2 in the order they were imported.
            QCOMPARE(back.recordNo(), i);
        }
    }

private:
    // Replaced in init for each test function. Its destruction removes the directory and every
    // file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_name;
};

// No QApplication is created, since these tests drive no widgets.
QTEST_APPLESS_MAIN(TestVCardImport)
#include "test_vcardimport.moc"
