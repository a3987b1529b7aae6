// The sync rules against a real Radicale: both ways, field by field, nothing the card cannot
// show lost on the server, edits over deletions, renames, contacts the file cannot hold, a file
// changed under the sync, a lost state, a cancel, and the requests an incremental sync makes.

#include "interchange/vcardreader.h"
#include "sync/discovery.h"
#include "sync/syncstate.h"
#include "tests/synctestutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace synctest;

namespace {

// A contact with what no card field holds: a photo, a second e-mail, typed phones, categories
// and a property of another program.
QByteArray richContact()
{
    // vcardOf joins these lines into one vCard body. localEditKeepsWhatTheCardCannotShow later
    // looks for most of them byte for byte on the server, so a line changed here must be changed
    // there too.
    return vcardOf(
        {QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"), QStringLiteral("UID:rich-1"),
         QStringLiteral("N:Сидоров;Сидор;;;"), QStringLiteral("FN:Сидор Сидоров"),
         QStringLiteral("ORG:Рога и копыта"), QStringLiteral("TEL;TYPE=CELL:+7 900 000-00-01"),
         QStringLiteral("EMAIL;TYPE=WORK:sid@example.org"),
         QStringLiteral("EMAIL;TYPE=HOME:sid@home.example"),
         QStringLiteral("CATEGORIES:Друзья,Работа"), QStringLiteral("X-PHONE-APP:keep me"),
         QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/"),
         QStringLiteral("END:VCARD")});
}

// A version 4.0 contact with a quoted multi-value TYPE, a VALUE=uri parameter on TEL and a KIND
// property. After a local edit, the test expects all of these to survive on the server.
QByteArray version4Contact()
{
    return vcardOf({QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:4.0"),
                    QStringLiteral("UID:urn:uuid:4f1c2a4e-0000-4000-8000-000000000004"),
                    QStringLiteral("FN:Анна Кузнецова"), QStringLiteral("N:Кузнецова;Анна;;;"),
                    QStringLiteral("TEL;VALUE=uri;TYPE=\"voice,home\":tel:+7-495-000-00-04"),
                    QStringLiteral("KIND:individual"), QStringLiteral("END:VCARD")});
}

// The N line puts the surname first and FN the given name first. For example, plainContact(uid,
// "Орлова", "Ольга", "444") gives N:Орлова;Ольга;;; and FN:Ольга Орлова.
QByteArray plainContact(const QString& uid, const QString& surname, const QString& given,
                        const QString& phone)
{
    return vcardOf({QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                    QStringLiteral("UID:") + uid, QStringLiteral("N:%1;%2;;;").arg(surname, given),
                    QStringLiteral("FN:%1 %2").arg(given, surname), QStringLiteral("TEL:") + phone,
                    QStringLiteral("END:VCARD")});
}

// The contact of this surname on the server; fails the test when there is none or several.
QByteArray contactNamed(RadicaleServer& server, const QString& surname, QString* name = nullptr)
{
    QByteArray found;
    int count = 0;
    const QMap<QString, QByteArray> all = server.contacts();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.value().contains(("N:" + surname + ";").toUtf8())) {
            found = it.value();
            if (name)
                *name = it.key();
            ++count;
        }
    // The count is checked only after the whole scan, so several matches fail the test just as
    // none does.
    if (count != 1)
        testfiles::fail(
            QStringLiteral("%1 contacts named %2 on the server").arg(count).arg(surname));
    return found;
}

// Each server body is parsed, and one with no readable contact adds an empty string. The list thus
// keeps one entry per server contact, and its size takes part in comparisons with the file's
// surnames.
QStringList serverSurnames(RadicaleServer& server)
{
    QStringList names;
    for (const QByteArray& body : server.contacts()) {
        const VCardReadResult read = readVCards(body);
        names.append(read.contacts.isEmpty()
                         ? QString()
                         : fieldText(read.contacts.first().fields, CardField::Surname));
    }
    // Sorting makes the result independent of the map's key order, which follows the server's file
    // names.
    names.sort();
    return names;
}

} // namespace

class TestSync : public QObject
{
    Q_OBJECT

private:
    // One temporary directory serves every test function. init clears the files in it rather than
    // replacing it.
    QTemporaryDir m_dir;
    QString cardFile() const { return m_dir.filePath(QStringLiteral("cards.kcf")); }

    // Two cards here, a rich and a version 4.0 contact there, synced once.
    void startSynced(RadicaleServer& server)
    {
        // After this sync, both sides hold the same four people: Иванов and Петров from here,
        // Сидоров and Кузнецова from the server. A sync state is left for the next sync.
        writeCards(cardFile(),
                   {card(QStringLiteral("Иванов"), QStringLiteral("Иван Иванович"),
                         QStringLiteral("111"), QStringLiteral("ООО Альфа")),
                    card(QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("222"))});
        server.putContact(QStringLiteral("rich.vcf"), richContact());
        server.putContact(QStringLiteral("v4.vcf"), version4Contact());
        // sent counts the two local cards uploaded, and received counts the two server contacts
        // written into the file.
        const SyncSummary first = syncFile(cardFile(), server.bookUrl());
        QCOMPARE(first.sent, 2);
        QCOMPARE(first.received, 2);
    }

private slots:
    // QtTest calls init before each test function. Removing the card, state and conflicts files
    // means every test starts with none of them in the shared directory.
    void init()
    {
        QFile::remove(cardFile());
        QFile::remove(syncstate::fileNameFor(cardFile()));
        QFile::remove(syncengine::conflictsFileName(cardFile()));
    }

    void discovery_data()
    {
        // Discovery must reach the one existing address book whether given the server root, the
        // principal or the book itself. Each path is resolved against the server's base URL.
        QTest::addColumn<QString>("path");
        QTest::newRow("server's address") << QStringLiteral("/");
        QTest::newRow("principal") << QStringLiteral("/alice/");
        QTest::newRow("the address book itself") << QStringLiteral("/alice/book/");
    }
    void discovery()
    {
        QFETCH(QString, path);
        RadicaleServer server;
        DavClient client(RadicaleServer::User, RadicaleServer::Password);
        const QList<AddressBook> books =
            discovery::addressBooks(client, server.baseUrl().resolved(QUrl(path)));
        QCOMPARE(books.size(), 1);
        QCOMPARE(books.first().url, server.bookUrl());
        QCOMPARE(books.first().displayName, QStringLiteral("Контакты"));
    }

    void discoveryChoosesTheDefaultBook()
    {
        RadicaleServer server;
        // With two books added beside the server's own, addressBooks must return all three.
        // chosenAddressBook must pick the one at /alice/default/, compared here by its display
        // name.
        server.createAddressBook(QStringLiteral("/alice/default/"), QStringLiteral("Основная"));
        server.createAddressBook(QStringLiteral("/alice/work/"), QStringLiteral("Работа"));
        DavClient client(RadicaleServer::User, RadicaleServer::Password);
        QCOMPARE(discovery::addressBooks(client, server.baseUrl()).size(), 3);
        QCOMPARE(discovery::chosenAddressBook(client, server.baseUrl()).displayName,
                 QStringLiteral("Основная"));
    }

    // Rules 1 and 10: both ways on the first sync, then one request when nothing changed.
    void firstSyncBothWaysThenOneRequest()
    {
        RadicaleServer server;
        startSynced(server);
        QCOMPARE(surnames(cardFile()),
                 QStringList({QStringLiteral("Иванов"), QStringLiteral("Кузнецова"),
                              QStringLiteral("Петров"), QStringLiteral("Сидоров")}));
        // The server and the file must hold equal sorted surname lists, so neither side has a card
        // the other lacks.
        QCOMPARE(serverSurnames(server), surnames(cardFile()));
        QCOMPARE(cardNamed(cardFile(), QStringLiteral("Сидоров")).text(CardField::Organization),
                 QStringLiteral("Рога и копыта"));
        QCOMPARE(cardNamed(cardFile(), QStringLiteral("Иванов")).text(CardField::GivenNames),
                 QStringLiteral("Иван Иванович"));

        // The file's bytes are kept to show that a sync with nothing to do neither rewrites the
        // file nor makes more than one request.
        const QByteArray before = testfiles::readFile(cardFile());
        const SyncSummary again = syncFile(cardFile(), server.bookUrl());
        QCOMPARE(again.requests, 1);
        QCOMPARE(again.sent + again.received + again.deletedHere + again.deletedOnServer, 0);
        QCOMPARE(testfiles::readFile(cardFile()), before);
    }

    // Rule 1 incremental: a change on each side, each reaching the other.
    void changesOnEachSide()
    {
        RadicaleServer server;
        startSynced(server);
        // Four changes meet in one sync: Петров's phone edited here, Орлова added there, the
        // version 4.0 contact deleted there and Иванов removed here. Each counter must be exactly
        // 1.
        editCard(cardFile(), QStringLiteral("Петров"),
                 [](CardRecord& r) { r.setText(CardField::Phone, QStringLiteral("333")); });
        server.putContact(QStringLiteral("new.vcf"),
                          plainContact(QStringLiteral("new-1"), QStringLiteral("Орлова"),
                                       QStringLiteral("Ольга"), QStringLiteral("444")));
        server.deleteContact(QStringLiteral("v4.vcf"));
        removeCard(cardFile(), QStringLiteral("Иванов"));
        const SyncSummary summary = syncFile(cardFile(), server.bookUrl());
        QCOMPARE(summary.sent, 1);
        QCOMPARE(summary.received, 1);
        QCOMPARE(summary.deletedHere, 1);
        QCOMPARE(summary.deletedOnServer, 1);
        QCOMPARE(surnames(cardFile()),
                 QStringList({QStringLiteral("Орлова"), QStringLiteral("Петров"),
                              QStringLiteral("Сидоров")}));
        QCOMPARE(serverSurnames(server), surnames(cardFile()));
        // The card's phone reaches the server as a TEL line with TYPE=VOICE.
        QVERIFY(contactNamed(server, QStringLiteral("Петров")).contains("TEL;TYPE=VOICE:333"));
    }

    // Rule 2: a local edit rewrites only the properties of the changed field.
    void localEditKeepsWhatTheCardCannotShow()
    {
        RadicaleServer server;
        startSynced(server);
        editCard(cardFile(), QStringLiteral("Сидоров"), [](CardRecord& r) {
            r.setText(CardField::Organization, QStringLiteral("Копыта и рога"));
        });
        editCard(cardFile(), QStringLiteral("Кузнецова"), [](CardRecord& r) {
            r.setText(CardField::Comments, QStringLiteral("Звонить после 18"));
        });
        // Both edited cards must be sent. Each server body is then searched for properties no card
        // field shows.
        QCOMPARE(syncFile(cardFile(), server.bookUrl()).sent, 2);

        const QByteArray rich = contactNamed(server, QStringLiteral("Сидоров"));
        // Every listed line from richContact must still be there, FN included, although
        // Organization changed. Only the ORG line may differ.
        for (const char* kept :
             {"UID:rich-1", "TEL;TYPE=CELL:+7 900 000-00-01", "EMAIL;TYPE=WORK:sid@example.org",
              "EMAIL;TYPE=HOME:sid@home.example", "CATEGORIES:Друзья,Работа", "X-PHONE-APP:keep me",
              "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/", "FN:Сидор Сидоров"})
            QVERIFY2(rich.contains(kept), kept);
        QVERIFY(rich.contains("ORG:Копыта и рога"));
        QVERIFY(!rich.contains("ORG:Рога и копыта"));

        const QByteArray v4 = contactNamed(server, QStringLiteral("Кузнецова"));
        QVERIFY(v4.contains("VERSION:4.0"));
        // The server writes the parameters in an order of its own.
        QVERIFY(v4.contains("TYPE=\"voice,home\""));
        // VALUE=uri must come directly before the value, so this passes only with that parameter
        // placed last.
        QVERIFY(v4.contains("VALUE=uri:tel:+7-495-000-00-04"));
        QVERIFY(v4.contains("KIND:individual"));
        QVERIFY(v4.contains("NOTE:Звонить после 18"));
    }

    // Rule 3: field by field; one field changed on both sides keeps the local value on both,
    // the server's in the conflicts file, named in the summary.
    void fieldMergeAndConflict()
    {
        RadicaleServer server;
        startSynced(server);
        // Here Phone and Comments change, and there Phone and Organization change. Only Phone is
        // changed on both sides, so only Phone conflicts.
        editCard(cardFile(), QStringLiteral("Иванов"), [](CardRecord& r) {
            r.setText(CardField::Phone, QStringLiteral("555 здесь"));
            r.setText(CardField::Comments, QStringLiteral("правка здесь"));
        });
        QString name;
        QByteArray body = contactNamed(server, QStringLiteral("Иванов"), &name);
        body.replace("TEL;TYPE=VOICE:111", "TEL;TYPE=VOICE:777 там");
        body.replace("ORG:ООО Альфа", "ORG:ООО Бета");
        server.putContact(name, body);

        const SyncSummary summary = syncFile(cardFile(), server.bookUrl());
        // The single conflict names the card by surname and given names, and the field by its
        // label in «» quotes.
        QCOMPARE(summary.conflicts, QStringList{QStringLiteral("Иванов Иван Иванович: «Телефон»")});
        const CardRecord here = cardNamed(cardFile(), QStringLiteral("Иванов"));
        QCOMPARE(here.text(CardField::Phone), QStringLiteral("555 здесь"));
        // Organization changed only on the server, so the server's value comes into the file.
        QCOMPARE(here.text(CardField::Organization), QStringLiteral("ООО Бета"));
        QCOMPARE(here.text(CardField::Comments), QStringLiteral("правка здесь"));
        const QByteArray there = contactNamed(server, QStringLiteral("Иванов"));
        QVERIFY(there.contains("TEL;TYPE=VOICE:555 здесь"));
        QVERIFY(there.contains("ORG:ООО Бета"));
        QVERIFY(there.contains("NOTE:правка здесь"));

        // The other value, importable.
        QCOMPARE(summary.conflictsFile, syncengine::conflictsFileName(cardFile()));
        // The conflicts file sits beside the card file, named from its base name: cards.kcf gives
        // cards.conflicts.vcf.
        QVERIFY(summary.conflictsFile.endsWith(QStringLiteral("/cards.conflicts.vcf")));
        // The conflicts file is read with the same vCard reader used for import. It must hold one
        // contact carrying the server's losing phone and the card's surname.
        const VCardReadResult kept =
            readVCards(testfiles::readFile(syncengine::conflictsFileName(cardFile())));
        QCOMPARE(kept.contacts.size(), 1);
        QCOMPARE(fieldText(kept.contacts.first().fields, CardField::Phone),
                 QStringLiteral("777 там"));
        QCOMPARE(fieldText(kept.contacts.first().fields, CardField::Surname),
                 QStringLiteral("Иванов"));
        QVERIFY(syncengine::summaryText(summary).contains(QStringLiteral("«Телефон»")));
    }

    // Rule 4: an edit wins over a deletion on the other side.
    void editWinsOverDeletion()
    {
        RadicaleServer server;
        startSynced(server);
        // Edited here, deleted there.
        editCard(cardFile(), QStringLiteral("Сидоров"),
                 [](CardRecord& r) { r.setText(CardField::Phone, QStringLiteral("999")); });
        QString richName;
        contactNamed(server, QStringLiteral("Сидоров"), &richName);
        server.deleteContact(richName);
        // Deleted here, edited there.
        removeCard(cardFile(), QStringLiteral("Петров"));
        QString petrovName;
        QByteArray petrov = contactNamed(server, QStringLiteral("Петров"), &petrovName);
        petrov.replace("TEL;TYPE=VOICE:222", "TEL;TYPE=VOICE:223");
        server.putContact(petrovName, petrov);

        const SyncSummary summary = syncFile(cardFile(), server.bookUrl());
        // Neither deletion is carried out, so both counters stay at zero.
        QCOMPARE(summary.deletedHere + summary.deletedOnServer, 0);
        // Петров comes back into the file with the phone edited on the server.
        QCOMPARE(cardNamed(cardFile(), QStringLiteral("Петров")).text(CardField::Phone),
                 QStringLiteral("223"));
        const QByteArray back = contactNamed(server, QStringLiteral("Сидоров"));
        QVERIFY(back.contains("TEL;TYPE=VOICE:999"));
        QVERIFY(back.contains("PHOTO;")); // came back as it was there, with the edit
        // After both deletions are undone, the two sides again hold the same surnames.
        QCOMPARE(serverSurnames(server), surnames(cardFile()));
    }

    // Rule 5: a card renamed here keeps its contact: same address, UID and photo.
    void renamedCardKeepsItsContact()
    {
        RadicaleServer server;
        startSynced(server);
        QString before;
        contactNamed(server, QStringLiteral("Сидоров"), &before);
        // The surname changes, yet the contact must keep its name on the server, its UID and its
        // photo.
        editCard(cardFile(), QStringLiteral("Сидоров"),
                 [](CardRecord& r) { r.setText(CardField::Surname, QStringLiteral("Сидоренко")); });
        const SyncSummary summary = syncFile(cardFile(), server.bookUrl());
        QCOMPARE(summary.sent, 1);
        QCOMPARE(summary.deletedOnServer, 0);
        QString after;
        const QByteArray body = contactNamed(server, QStringLiteral("Сидоренко"), &after);
        QCOMPARE(after, before);
        QVERIFY(body.contains("UID:rich-1"));
        QVERIFY(body.contains("PHOTO;"));
        // Four contacts remain: the rename neither left the old contact behind nor added a second
        // one.
        QCOMPARE(server.contacts().size(), 4);
    }

    // Rule 6: what the file cannot hold stays on the server untouched and is listed.
    void contactsTheFileCannotHold()
    {
        RadicaleServer server;
        writeCards(cardFile(),
                   {card(QStringLiteral("Орлов"), QStringLiteral("Олег"), QStringLiteral("1"))});
        // Two server contacts share a surname and given names, so the file can take only one of
        // them.
        server.putContact(QStringLiteral("twin1.vcf"),
                          plainContact(QStringLiteral("twin-1"), QStringLiteral("Белов"),
                                       QStringLiteral("Борис"), QStringLiteral("10")));
        server.putContact(QStringLiteral("twin2.vcf"),
                          plainContact(QStringLiteral("twin-2"), QStringLiteral("Белов"),
                                       QStringLiteral("Борис"), QStringLiteral("20")));
        // A contact with empty N and FN and only a note, so it has no name to make a card from.
        const QByteArray nameless = vcardOf(
            {QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
             QStringLiteral("UID:nameless"), QStringLiteral("N:;;;;"), QStringLiteral("FN:"),
             QStringLiteral("NOTE:только заметка"), QStringLiteral("END:VCARD")});
        server.putContact(QStringLiteral("nameless.vcf"), nameless);
        // As the server keeps it (it writes the properties in an order of its own).
        const QByteArray namelessThere = server.contacts().value(QStringLiteral("nameless.vcf"));

        // The sync runs twice, so the second round must report and keep the same two contacts
        // without deleting them.
        for (int round = 0; round < 2; ++round) {
            const SyncSummary summary = syncFile(cardFile(), server.bookUrl());
            // left holds the two contacts not brought into the file: one of the two Белов contacts
            // and the nameless one.
            QCOMPARE(summary.left.size(), 2);
            QCOMPARE(summary.deletedOnServer, 0);
            QCOMPARE(surnames(cardFile()),
                     QStringList({QStringLiteral("Белов"), QStringLiteral("Орлов")}));
            const QMap<QString, QByteArray> there = server.contacts();
            QCOMPARE(there.size(), 4);
            // The nameless contact's bytes must equal what the server held before any sync, so it
            // was never rewritten.
            QCOMPARE(there.value(QStringLiteral("nameless.vcf")), namelessThere);
            QVERIFY(syncengine::summaryText(summary).contains(
                QStringLiteral("в файле уже есть визитка с такими фамилией и именем")));
        }
    }

    // Rule 7: another program that changes the file during a sync stops it without writing.
    void fileChangedDuringSync()
    {
        RadicaleServer server;
        startSynced(server);
        // A new server contact gives the sync something to download, so progress advances and the
        // callback runs.
        server.putContact(QStringLiteral("late.vcf"),
                          plainContact(QStringLiteral("late"), QStringLiteral("Лаптев"),
                                       QStringLiteral("Лев"), QStringLiteral("5")));
        // The state file's bytes are kept to show that the stopped sync saves no state.
        const QByteArray stateBefore = testfiles::readFile(syncstate::fileNameFor(cardFile()));
        QByteArray other;
        ScriptedProgress progress;
        // On the first progress step, a second writer appends a card numbered 4 straight to the
        // file. other then holds the file as that writer left it, and once it is non-empty the
        // callback appends nothing more.
        progress.onAdvance = [&](qint64, qint64) {
            if (other.isEmpty()) { // another program appends a card
                CardRecord extra = card(QStringLiteral("Чужой"), QStringLiteral("Ч"));
                extra.setRecordNo(4);
                QFile file(cardFile());
                if (file.open(QIODevice::Append))
                    file.write(extra.bytes().toByteArray());
                file.close();
                other = testfiles::readFile(cardFile());
            }
            return true;
        };
        try {
            // The sync must throw SyncError of kind File whose message says the file was changed
            // by another program. Getting past syncFile reaches QFAIL.
            syncFile(cardFile(), server.bookUrl(), &progress);
            QFAIL("the sync went on");
        } catch (const SyncError& error) {
            QCOMPARE(error.kind(), SyncError::Kind::File);
            QVERIFY2(error.message().contains(QStringLiteral("изменён другой программой")),
                     qPrintable(error.message()));
        }
        // The file holds exactly what the other writer left, and the state file is unchanged.
        QCOMPARE(testfiles::readFile(cardFile()), other);
        QCOMPARE(testfiles::readFile(syncstate::fileNameFor(cardFile())), stateBefore);
        // The next sync completes both sides.
        syncFile(cardFile(), server.bookUrl());
        QCOMPARE(serverSurnames(server), surnames(cardFile()));
        // Six cards: the four from startSynced, Лаптев from the server and the appended Чужой, now
        // also on the server.
        QCOMPARE(surnames(cardFile()).size(), 6);
    }

    // Rule 1: a change another client made between the listing and our write is never
    // overwritten: 412, fetched again, merged, sent again.
    void changedThereDuringSyncIsMerged()
    {
        RadicaleServer server;
        startSynced(server);
        editCard(cardFile(), QStringLiteral("Петров"),
                 [](CardRecord& r) { r.setText(CardField::Phone, QStringLiteral("здесь")); });
        server.putContact(QStringLiteral("late.vcf"),
                          plainContact(QStringLiteral("late"), QStringLiteral("Лаптев"),
                                       QStringLiteral("Лев"), QStringLiteral("5")));
        QString petrovName;
        QByteArray petrov = contactNamed(server, QStringLiteral("Петров"), &petrovName);
        bool changed = false;
        ScriptedProgress progress;
        // On the first progress step, the server copy of Петров gets an ORG line inserted after
        // FN, while the local phone edit is still unsent. changed makes this happen once.
        progress.onAdvance = [&](qint64, qint64) {
            if (!changed) { // during the download, before our write
                changed = true;
                QByteArray body = petrov;
                body.replace("FN:Петров Пётр", "FN:Петров Пётр\r\nORG:Там");
                server.putContact(petrovName, body);
            }
            return true;
        };
        syncFile(cardFile(), server.bookUrl(), &progress);
        QVERIFY(changed);
        const QByteArray there = contactNamed(server, QStringLiteral("Петров"));
        // Both edits end up on both sides: the server's ORG and the local phone.
        QVERIFY(there.contains("ORG:Там"));
        QVERIFY(there.contains("TEL;TYPE=VOICE:здесь"));
        const CardRecord here = cardNamed(cardFile(), QStringLiteral("Петров"));
        QCOMPARE(here.text(CardField::Organization), QStringLiteral("Там"));
        QCOMPARE(here.text(CardField::Phone), QStringLiteral("здесь"));
    }

    // Rule 8: a lost state costs a full comparison, never a duplicate or a lost card.
    void lostStateMatchesByNames()
    {
        RadicaleServer server;
        startSynced(server);
        // Removing the state file leaves the sync no record of which cards and contacts were
        // paired.
        QVERIFY(QFile::remove(syncstate::fileNameFor(cardFile())));
        editCard(cardFile(), QStringLiteral("Петров"),
                 [](CardRecord& r) { r.setText(CardField::Comments, QStringLiteral("новое")); });
        const SyncSummary summary = syncFile(cardFile(), server.bookUrl());
        // received 0 with four cards on each side shows the contacts were matched to the existing
        // cards rather than added again. Only the edited Петров is sent.
        QCOMPARE(summary.received, 0);
        QCOMPARE(summary.sent, 1);
        QCOMPARE(surnames(cardFile()).size(), 4);
        QCOMPARE(serverSurnames(server), surnames(cardFile()));
        QVERIFY(contactNamed(server, QStringLiteral("Петров")).contains("NOTE:новое"));
        // The sync saves its state again, so the next sync is back to a single request.
        QCOMPARE(syncFile(cardFile(), server.bookUrl()).requests, 1);
    }

    // A cancel leaves both sides consistent; the next sync completes them.
    void cancelLeavesBothSidesConsistent_data()
    {
        QTest::addColumn<int>("stopAt");
        // stopAt is the progress call on which onAdvance returns false. Call 1 falls during the
        // download and call 3 during the upload.
        QTest::newRow("during the download") << 1;
        QTest::newRow("during the upload") << 3;
    }
    void cancelLeavesBothSidesConsistent()
    {
        QFETCH(int, stopAt);
        RadicaleServer server;
        QList<CardRecord> cards;
        // 30 local cards and 150 server contacts give the sync several progress steps. All 180
        // must be on both sides after the next full sync.
        for (int i = 0; i < 30; ++i)
            cards.append(card(QStringLiteral("Местный%1").arg(i), QStringLiteral("М")));
        writeCards(cardFile(), cards);
        for (int i = 0; i < 150; ++i)
            server.putContact(QStringLiteral("s%1.vcf").arg(i),
                              plainContact(QStringLiteral("s%1").arg(i),
                                           QStringLiteral("Серверный%1").arg(i),
                                           QStringLiteral("С"), QString::number(i)));
        const QByteArray before = testfiles::readFile(cardFile());
        int calls = 0;
        ScriptedProgress progress;
        // Returns true before the stopAt-th call and false on it. With stopAt 3, calls 1 and 2 let
        // the sync go on and call 3 cancels it.
        progress.onAdvance = [&](qint64, qint64) { return ++calls < stopAt; };
        // A cancel throws JobCancelled, and the card file must keep the bytes it had before.
        QVERIFY_THROWS_EXCEPTION(JobCancelled, syncFile(cardFile(), server.bookUrl(), &progress));
        QCOMPARE(testfiles::readFile(cardFile()), before);
        syncFile(cardFile(), server.bookUrl());
        QCOMPARE(surnames(cardFile()).size(), 180);
        QCOMPARE(serverSurnames(server), surnames(cardFile()));
    }

    // Rule 10: the first sync downloads in batches and the next makes one request.
    void firstSyncDownloadsInBatches()
    {
        RadicaleServer server;
        // The card file exists but is empty, and all 250 contacts are only on the server.
        writeCards(cardFile(), {});
        for (int i = 0; i < 250; ++i)
            server.putContact(QStringLiteral("b%1.vcf").arg(i),
                              plainContact(QStringLiteral("b%1").arg(i),
                                           QStringLiteral("Пакетов%1").arg(i), QStringLiteral("П"),
                                           QString::number(i)));
        const SyncSummary first = syncFile(cardFile(), server.bookUrl());
        QCOMPARE(first.received, 250);
        // 250 contacts at 100 per multiget need three batches of 100, 100 and 50, after one
        // listing request.
        QCOMPARE(first.requests, 1 + 3); // the listing, then three multigets of 100
        QCOMPARE(syncFile(cardFile(), server.bookUrl()).requests, 1);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, enough for tests that use no widgets.
QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
