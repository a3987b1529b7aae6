// Adding the cards of a vCard file to a card file: the rules of saving a card, all or nothing.

#include "interchange/vcardimport.h"
#include "interchange/vcardwriter.h"
#include "store/cardfile.h"
#include "store/cardformat.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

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

CardRecord stored(const QString& surname, const QString& givenNames, qint32 recordNo)
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, givenNames);
    record.setRecordNo(recordNo);
    // Left-overs in the spare bytes, as older files have them: the import keeps them.
    QByteArray bytes = record.bytes().toByteArray();
    bytes[cardformat::layout(CardField::Address).offset + 150] = 'x';
    bytes[cardformat::PadOffset] = '\x7f';
    return CardRecord::fromBytes(bytes);
}

QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeAll(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A save file that fails once it has taken `limit` bytes, as a full disk does.
class FailingSaveFile : public QSaveFile
{
public:
    FailingSaveFile(const QString& name, qint64 limit) : QSaveFile(name), m_left(limit) {}

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        if (size > m_left) {
            setErrorString(QStringLiteral("На устройстве не осталось свободного места"));
            return -1;
        }
        m_left -= size;
        return QSaveFile::writeData(data, size);
    }

private:
    qint64 m_left;
};

} // namespace

class TestVCardImport : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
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
        file.openExisting();

        const QString tooLong = QString(250, QChar(u'д'));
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

        QCOMPARE(report.added, 3);
        QCOMPARE(report.skipped, (QStringList{"Иванов Иван: такая визитка уже есть",
                                              "Петров Пётр: такая визитка уже есть",
                                              "визитка 4 («ООО Ромашка»): нет фамилии",
                                              "Иван овИван: такая визитка уже есть"}));
        QCOMPARE(report.changed,
                 (QStringList{"Длинный: «Адрес»: текст обрезан до 200 знаков",
                              "Łukasz Wójcik: знаки, которых нет в Windows-1251, заменены на «?» "
                              "(«Организация», «Фамилия», «Имя Отчество»)"}));

        // The stored card byte for byte, then the new ones numbered after it.
        const QByteArray after = readAll(m_name);
        QCOMPARE(after.size(), 4 * cardformat::RecordSize);
        QCOMPARE(after.left(cardformat::RecordSize), first.bytes().toByteArray());
        QCOMPARE(file.recordCount(), 4);
        const CardRecord petrov = file.readAt(1);
        QCOMPARE(petrov.text(CardField::Surname), QStringLiteral("Петров"));
        QCOMPARE(petrov.recordNo(), 1);
        const CardRecord longOne = file.readAt(2);
        QCOMPARE(longOne.text(CardField::Address), tooLong.left(200));
        QCOMPARE(longOne.recordNo(), 2);
        const CardRecord polish = file.readAt(3);
        QCOMPARE(polish.text(CardField::Surname), QStringLiteral("?ukasz"));
        QCOMPARE(polish.text(CardField::GivenNames), QStringLiteral("W?jcik"));
        QCOMPARE(polish.text(CardField::Organization), QStringLiteral("Caf?"));
        QCOMPARE(polish.recordNo(), 3);
    }

    void summaryNamesEveryReason()
    {
        ImportReport report;
        report.added = 2;
        report.skipped = {"Иванов Иван: такая визитка уже есть"};
        report.changed = {"Длинный: «Адрес»: текст обрезан до 200 знаков"};
        QCOMPARE(importReportText(report),
                 QStringLiteral("Добавлено визиток: 2.\n"
                                "Пропущено: 1.\n  Иванов Иван: такая визитка уже есть\n"
                                "Добавлено с изменениями: 1.\n"
                                "  Длинный: «Адрес»: текст обрезан до 200 знаков"));
        QStringList many;
        for (int i = 0; i < 25; ++i)
            many.append(QStringLiteral("визитка %1: нет фамилии").arg(i + 1));
        const QString text = importReportText({0, many, {}, {}});
        QVERIFY(text.endsWith(QStringLiteral("визитка 20: нет фамилии\n  … и ещё 5.")));
    }

    void nothingToAddLeavesTheFileAlone()
    {
        const QByteArray before = stored("Иванов", "Иван", 0).bytes().toByteArray();
        writeAll(m_name, before);
        CardFile file;
        file.bind(m_name);
        file.openExisting();
        const ImportReport report =
            importContacts(file, {contact("Иванов", "Иван"), contact("", "Иван")},
                           [](const QString&) -> std::unique_ptr<QSaveFile> {
                               qFatal("nothing to add, yet a file is written");
                           });
        QCOMPARE(report.added, 0);
        QCOMPARE(report.skipped.size(), 2);
        QCOMPARE(readAll(m_name), before);
    }

    void aFailurePartWayLeavesTheCardFileAsItWas_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::newRow("while copying the stored cards") << qint64(cardformat::RecordSize + 10);
        QTest::newRow("while writing the new cards") << qint64(3 * cardformat::RecordSize + 10);
    }

    void aFailurePartWayLeavesTheCardFileAsItWas()
    {
        QFETCH(qint64, limit);
        QByteArray before;
        for (qint32 i = 0; i < 3; ++i)
            before += stored(QStringLiteral("Фамилия%1").arg(i), "", i).bytes().toByteArray();
        writeAll(m_name, before);
        CardFile file;
        file.bind(m_name);
        file.openExisting();
        try {
            importContacts(file, {contact("Новый", "Один"), contact("Новый", "Два")},
                           [limit](const QString& name) {
                               return std::make_unique<FailingSaveFile>(name, limit);
                           });
            QFAIL("the import reported success");
        } catch (const CardFileError& error) {
            QCOMPARE(error.code(), CardFileError::Code::WriteFailed);
            QVERIFY(error.message().contains(QStringLiteral("kardoli.kcf")));
            QVERIFY(error.message().contains(QStringLiteral("свободного места")));
        }
        QCOMPARE(readAll(m_name), before);
        QCOMPARE(m_dir->path().size() > 0, true);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"kardoli.kcf"});
        // The card file in use still reads as before.
        QCOMPARE(file.recordCount(), 3);
        QCOMPARE(file.readAt(2).text(CardField::Surname), QStringLiteral("Фамилия2"));
    }

    void aReadOnlyCardFileIsRefused()
    {
        writeAll(m_name, stored("Иванов", "Иван", 0).bytes().toByteArray());
        CardFile file;
        file.bind(m_name);
        file.openReadOnly();
        QVERIFY_THROWS_EXCEPTION(CardFileError, importContacts(file, {contact("Петров", "")}));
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
        QCOMPARE(report.changed.join("|"), QString());
        for (qint32 i = 0; i < 3; ++i) {
            const CardRecord back = file.readAt(i);
            for (int f = 0; f < cardformat::FieldCount; ++f)
                QCOMPARE(back.text(CardField(f)), cards[i].text(CardField(f)));
            QCOMPARE(back.recordNo(), i);
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_name;
};

QTEST_APPLESS_MAIN(TestVCardImport)
#include "test_vcardimport.moc"
