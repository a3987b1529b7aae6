// A server without sync-collection, and a sync token the server has forgotten: the sync lists
// the address book by PROPFIND (or by the report from no token), compares every ETag with its
// state, and brings additions, changes and deletions of both sides across with no duplicate.
// The server is a real Radicale; a proxy in front of it refuses the report where the server
// is to lack it.

#include "interchange/vcardreader.h"
#include "sync/davclient.h"
#include "sync/serverlisting.h"
#include "sync/syncstate.h"
#include "tests/davproxy.h"
#include "tests/synctestutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace synctest;

namespace {

QByteArray contact(const QString& uid, const QString& surname, const QString& given,
                   const QString& phone)
{
    return vcardOf({QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                    QStringLiteral("UID:") + uid, QStringLiteral("N:%1;%2;;;").arg(surname, given),
                    QStringLiteral("FN:%1 %2").arg(given, surname), QStringLiteral("TEL:") + phone,
                    QStringLiteral("END:VCARD")});
}

// Surname and phone of every contact on the server, sorted; a duplicate shows twice.
QStringList serverCards(RadicaleServer& server)
{
    QStringList cards;
    for (const QByteArray& body : server.contacts()) {
        const VCardReadResult read = readVCards(body);
        if (read.contacts.size() != 1)
            testfiles::fail(QStringLiteral("a contact on the server does not read"));
        const CardFieldTexts& fields = read.contacts.first().fields;
        cards.append(fieldText(fields, CardField::Surname) + QLatin1Char(' ') +
                     fieldText(fields, CardField::Phone));
    }
    cards.sort();
    return cards;
}

QStringList localCards(const QString& path)
{
    QStringList cards;
    for (const CardRecord& record : readCards(path))
        cards.append(record.text(CardField::Surname) + QLatin1Char(' ') +
                     record.text(CardField::Phone));
    cards.sort();
    return cards;
}

enum class Turn
{
    FromTheStart,   // the server never offers sync-collection
    Withdrawn,      // it offered it at the first sync, then stops
    TokenForgotten, // it offers it, but has forgotten the token of the last sync
};

} // namespace

Q_DECLARE_METATYPE(Turn)

class TestSyncFallback : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString cardFile() const { return m_dir.filePath(QStringLiteral("cards.kcf")); }

private slots:
    void init()
    {
        QFile::remove(cardFile());
        QFile::remove(syncstate::fileNameFor(cardFile()));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        QTest::newRow("403 DAV:valid-sync-token") << 403 << DavProxy::ValidSyncTokenError << true;
        QTest::newRow("409 DAV:valid-sync-token") << 409 << DavProxy::ValidSyncTokenError << true;
        QTest::newRow("405") << 405 << QByteArray() << true;
        QTest::newRow("501") << 501 << QByteArray() << true;
        QTest::newRow("400") << 400 << QByteArray() << true;
        QTest::newRow("401 is the password") << 401 << QByteArray() << false;
        QTest::newRow("404 is no address book") << 404 << QByteArray() << false;
        QTest::newRow("500 is the server's failure") << 500 << QByteArray() << false;
        QTest::newRow("507 is the server's failure") << 507 << QByteArray() << false;
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        QCOMPARE(serverlisting::refusesSyncCollection({status, body, {}}), refused);
    }

    // Adds, changes and deletes on each side reach the other side through the fallback; the
    // next sync with nothing changed makes one request.
    void changesBothWays_data()
    {
        QTest::addColumn<Turn>("turn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("listingRequests"); // for the sync with changes
        QTest::addColumn<int>("refusedInAll");
        QTest::newRow("403 DAV:valid-sync-token")
            << Turn::FromTheStart << 403 << DavProxy::ValidSyncTokenError << 1 << 1;
        QTest::newRow("405 Method Not Allowed")
            << Turn::FromTheStart << 405 << QByteArray() << 1 << 1;
        QTest::newRow("501 Not Implemented") << Turn::FromTheStart << 501 << QByteArray() << 1 << 1;
        // A server that does not know the report and answers it as a plain listing.
        QTest::newRow("207 without a token")
            << Turn::FromTheStart << 207
            << QByteArray("<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\"/>") << 1 << 1;
        // The token refused, then the report from no token: then PROPFIND.
        QTest::newRow("withdrawn")
            << Turn::Withdrawn << 403 << DavProxy::ValidSyncTokenError << 3 << 2;
        // The real server's own refusal of the token, then the whole report.
        QTest::newRow("token forgotten") << Turn::TokenForgotten << 0 << QByteArray() << 2 << 0;
    }
    void changesBothWays()
    {
        QFETCH(Turn, turn);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, listingRequests);
        QFETCH(int, refusedInAll);
        RadicaleServer server;
        DavProxy proxy(server.baseUrl());
        const QUrl book = proxy.through(server.bookUrl());
        if (turn == Turn::FromTheStart)
            proxy.refuseSyncCollection(status, body);

        writeCards(
            cardFile(),
            {card(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("111")),
             card(QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("222")),
             card(QStringLiteral("Сидоров"), QStringLiteral("Сидор"), QStringLiteral("333"))});
        server.putContact(QStringLiteral("a.vcf"),
                          contact(QStringLiteral("a"), QStringLiteral("Орлова"),
                                  QStringLiteral("Ольга"), QStringLiteral("10")));
        server.putContact(QStringLiteral("b.vcf"),
                          contact(QStringLiteral("b"), QStringLiteral("Белов"),
                                  QStringLiteral("Борис"), QStringLiteral("20")));
        server.putContact(QStringLiteral("c.vcf"),
                          contact(QStringLiteral("c"), QStringLiteral("Зайцев"),
                                  QStringLiteral("Захар"), QStringLiteral("30")));
        const SyncSummary first = syncFile(cardFile(), book);
        QCOMPARE(first.sent, 3);
        QCOMPARE(first.received, 3);
        QCOMPARE(serverCards(server), localCards(cardFile()));
        QCOMPARE(localCards(cardFile()).size(), 6);

        const QByteArray quiet = testfiles::readFile(cardFile());
        QCOMPARE(syncFile(cardFile(), book).requests, 1);
        QCOMPARE(testfiles::readFile(cardFile()), quiet);

        if (turn == Turn::Withdrawn)
            proxy.refuseSyncCollection(status, body);
        if (turn == Turn::TokenForgotten)
            server.expireSyncTokens();
        editCard(cardFile(), QStringLiteral("Петров"),
                 [](CardRecord& r) { r.setText(CardField::Phone, QStringLiteral("223")); });
        removeCard(cardFile(), QStringLiteral("Иванов"));
        QList<CardRecord> here = readCards(cardFile());
        here.append(
            card(QStringLiteral("Новиков"), QStringLiteral("Никита"), QStringLiteral("444")));
        writeCards(cardFile(), here);
        server.putContact(QStringLiteral("b.vcf"),
                          contact(QStringLiteral("b"), QStringLiteral("Белов"),
                                  QStringLiteral("Борис"), QStringLiteral("21")));
        server.putContact(QStringLiteral("d.vcf"),
                          contact(QStringLiteral("d"), QStringLiteral("Кравцов"),
                                  QStringLiteral("Кирилл"), QStringLiteral("50")));
        server.deleteContact(QStringLiteral("c.vcf"));

        const SyncSummary changes = syncFile(cardFile(), book);
        QCOMPARE(changes.sent, 2);
        QCOMPARE(changes.received, 2);
        QCOMPARE(changes.deletedHere, 1);
        QCOMPARE(changes.deletedOnServer, 1);
        // The listing, one multiget of the two changed there, two PUTs and a DELETE.
        QCOMPARE(changes.requests, listingRequests + 4);
        const QStringList expected{QStringLiteral("Белов 21"),    QStringLiteral("Кравцов 50"),
                                   QStringLiteral("Новиков 444"), QStringLiteral("Орлова 10"),
                                   QStringLiteral("Петров 223"),  QStringLiteral("Сидоров 333")};
        QCOMPARE(localCards(cardFile()), expected);
        QCOMPARE(serverCards(server), expected);

        // Nothing changed: one request, the card file untouched, and the refusal remembered.
        const QByteArray after = testfiles::readFile(cardFile());
        const SyncSummary again = syncFile(cardFile(), book);
        QCOMPARE(again.requests, 1);
        QCOMPARE(again.sent + again.received + again.deletedHere + again.deletedOnServer, 0);
        QCOMPARE(testfiles::readFile(cardFile()), after);
        QCOMPARE(proxy.refused(), refusedInAll);
    }

    // A lost state over a server without the report: every card matched by names, none twice.
    void lostStateThroughTheFallback()
    {
        RadicaleServer server;
        DavProxy proxy(server.baseUrl());
        proxy.refuseSyncCollection(403, DavProxy::ValidSyncTokenError);
        const QUrl book = proxy.through(server.bookUrl());
        writeCards(cardFile(),
                   {card(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("111"))});
        server.putContact(QStringLiteral("a.vcf"),
                          contact(QStringLiteral("a"), QStringLiteral("Орлова"),
                                  QStringLiteral("Ольга"), QStringLiteral("10")));
        syncFile(cardFile(), book);
        QVERIFY(QFile::remove(syncstate::fileNameFor(cardFile())));
        const SyncSummary summary = syncFile(cardFile(), book);
        QCOMPARE(summary.sent + summary.received + summary.deletedHere + summary.deletedOnServer,
                 0);
        const QStringList expected{QStringLiteral("Иванов 111"), QStringLiteral("Орлова 10")};
        QCOMPARE(localCards(cardFile()), expected);
        QCOMPARE(serverCards(server), expected);
    }
};

QTEST_GUILESS_MAIN(TestSyncFallback)
#include "test_syncfallback.moc"
