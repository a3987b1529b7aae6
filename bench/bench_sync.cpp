// The sync against a local Radicale at 1,000 and 10,000 cards: the first sync each way, a sync
// with nothing changed, and one with a change on each side. For each: the requests made, the
// processor time of this process and the wall time, beside a plain sequence of curl PUTs of the
// same vCards (one curl process) to an empty address book of the same server.
// See README.md.

#include "bench/cardgenerator.h"
#include "interchange/vcardwriter.h"
#include "store/cardfile.h"
#include "store/cardlistkey.h"
#include "sync/davclient.h"
#include "sync/syncengine.h"
#include "sync/vcardpatch.h"
#include "tests/radicaleserver.h"
#include "tests/synctestutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

namespace {

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figure
{
    int requests = 0;
    double cpu = 0;
    double wall = 0;
};

Figure timedSync(const QString& cardFile, const QUrl& book)
{
    const double cpu = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    const SyncSummary summary = synctest::syncFile(cardFile, book);
    return {summary.requests, cpuSeconds(RUSAGE_SELF) - cpu, double(wall.nsecsElapsed()) / 1e9};
}

// N distinct cards: the generator's names, repeated ones passed over.
QList<CardRecord> cards(int count)
{
    benchcards::CardGenerator generator(benchcards::FirstState);
    QList<CardRecord> out;
    QSet<QByteArray> names;
    while (out.size() < count) {
        CardRecord card = generator.next(qint32(out.size()));
        if (!names.contains(joinedNames(card))) {
            names.insert(joinedNames(card));
            out.append(card);
        }
    }
    return out;
}

// The name a card's contact gets on the server, as the sync names a new one.
QString contactName(const QByteArray& body)
{
    const QString uid = vcardpatch::uidOf(body);
    return uid.mid(uid.lastIndexOf(QLatin1Char(':')) + 1) + QStringLiteral(".vcf");
}

// The same vCards PUT by one curl process in sequence.
Figure curlPuts(RadicaleServer& server, const QList<CardRecord>& records, const QString& folder)
{
    server.createAddressBook(QStringLiteral("/alice/curl/"), QStringLiteral("curl"));
    const QUrl book = server.baseUrl().resolved(QUrl(QStringLiteral("/alice/curl/")));
    QString config;
    for (const CardRecord& card : records) {
        const QByteArray body = writeVCard(card);
        const QString name = contactName(body);
        const QString file = QDir(folder).filePath(name);
        testfiles::writeFile(file, body);
        config += QStringLiteral("url = \"%1\"\nupload-file = \"%2\"\noutput = \"/dev/null\"\n")
                      .arg(book.resolved(QUrl(name)).toString(), file);
    }
    const QString configFile = QDir(folder).filePath(QStringLiteral("curl.conf"));
    testfiles::writeFile(configFile, config.toUtf8());
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("--user"),
                RadicaleServer::User + QLatin1Char(':') + RadicaleServer::Password,
                QStringLiteral("-H"), QStringLiteral("Content-Type: text/vcard; charset=utf-8"),
                QStringLiteral("-H"), QStringLiteral("If-None-Match: *"),
                // No "100 Continue" wait: the server speaks HTTP/1.0 and never sends one.
                QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-K"), configFile});
    curl.waitForFinished(-1);
    if (curl.exitCode() != 0)
        testfiles::fail(QStringLiteral("curl failed: ") + curl.readAllStandardError());
    const Figure figure{int(records.size()), cpuSeconds(RUSAGE_CHILDREN) - cpu,
                        double(wall.nsecsElapsed()) / 1e9};
    if (server.contacts(book).size() != records.size())
        testfiles::fail(QStringLiteral("curl did not store every card"));
    return figure;
}

void row(QTextStream& out, int count, const QString& what, const Figure& figure, const Figure& curl)
{
    out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
               .arg(count)
               .arg(what)
               .arg(figure.requests)
               .arg(figure.cpu, 0, 'f', 3)
               .arg(figure.wall, 0, 'f', 2)
               .arg(curl.cpu > 0
                        ? QString::number(figure.cpu / curl.cpu, 'f', 2) + QStringLiteral("×")
                        : QStringLiteral("–"));
    out.flush();
}

// One card's phone changed here and one new contact put on the server by another client.
void changeOneOnEachSide(RadicaleServer& server, const QString& cardFile,
                         const QList<CardRecord>& records)
{
    synctest::editCard(
        cardFile, records[records.size() / 2].text(CardField::Surname),
        [](CardRecord& r) { r.setText(CardField::Phone, QStringLiteral("+7 000 000-00-00")); });
    server.putContact(QStringLiteral("bench-new.vcf"),
                      vcardOf({QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                               QStringLiteral("UID:bench-new"), QStringLiteral("N:Новиков;Н;;;"),
                               QStringLiteral("FN:Н Новиков"), QStringLiteral("END:VCARD")}));
}

void measure(QTextStream& out, int count)
{
    QTemporaryDir dir;
    // Both our client and curl talk to this one server, which does not sync each stored
    // contact to the disk: with it, a PUT waited about 0.13 s for the disk here.
    RadicaleServer server(RadicaleServer::Options{.syncToDisk = false, .checksNewUids = false});
    const QList<CardRecord> records = cards(count);
    const Figure curl = curlPuts(server, records, dir.path());
    out << QStringLiteral("| %1 | curl PUTs in sequence | %2 | %3 | %4 | 1.00× |\n")
               .arg(count)
               .arg(curl.requests)
               .arg(curl.cpu, 0, 'f', 3)
               .arg(curl.wall, 0, 'f', 2);

    const QString here = dir.filePath(QStringLiteral("here.kcf"));
    synctest::writeCards(here, records);
    row(out, count, QStringLiteral("first sync, upload"), timedSync(here, server.bookUrl()), curl);
    row(out, count, QStringLiteral("nothing changed"), timedSync(here, server.bookUrl()), curl);

    changeOneOnEachSide(server, here, records);
    row(out, count, QStringLiteral("one change each side"), timedSync(here, server.bookUrl()),
        curl);

    const QString there = dir.filePath(QStringLiteral("there.kcf"));
    synctest::writeCards(there, {});
    row(out, count, QStringLiteral("first sync, download"), timedSync(there, server.bookUrl()),
        curl);
    if (synctest::readCards(there).size() != count + 1)
        testfiles::fail(QStringLiteral("the download did not bring every card"));
}

// Radicale checks every new contact's UID against the whole address book, so N PUTs cost it
// time in N squared: at 10,000 an upload round takes hours here. This round puts the contacts
// into the server's storage folder instead and measures the syncs that need no mass upload:
// the first download, nothing changed, and one change on each side.
void measureStored(QTextStream& out, int count)
{
    QTemporaryDir dir;
    RadicaleServer server(RadicaleServer::Options{.syncToDisk = false, .checksNewUids = false});
    const QList<CardRecord> records = cards(count);
    QList<std::pair<QString, QByteArray>> contacts;
    for (const CardRecord& card : records) {
        const QByteArray body = writeVCard(card);
        contacts.append({contactName(body), body});
    }
    server.storeDirectly(contacts);
    // The server caches each contact's parse when it is PUT; files put in its folder are parsed
    // at the first request that reads them, which then stays silent past our time limit. One
    // reading of the whole book by another client leaves the server as the PUTs would have.
    if (server.contacts().size() != count)
        testfiles::fail(QStringLiteral("the server does not hold the contacts stored"));
    const Figure none;
    const QString here = dir.filePath(QStringLiteral("here.kcf"));
    synctest::writeCards(here, {});
    row(out, count, QStringLiteral("first sync, download"), timedSync(here, server.bookUrl()),
        none);
    if (synctest::readCards(here).size() != count)
        testfiles::fail(QStringLiteral("the download did not bring every card"));
    row(out, count, QStringLiteral("nothing changed"), timedSync(here, server.bookUrl()), none);
    changeOneOnEachSide(server, here, records);
    row(out, count, QStringLiteral("one change each side"), timedSync(here, server.bookUrl()),
        none);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // By default the whole round at 1,000 cards and the round without a mass upload at 10,000.
    QList<int> sizes{1000};
    QList<int> storedSizes{10000};
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--size"));
        at >= 0 && at + 1 < arguments.size()) {
        sizes = {arguments[at + 1].toInt()};
        storedSizes.clear();
    }
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--stored"));
        at >= 0 && at + 1 < arguments.size()) {
        storedSizes = {arguments[at + 1].toInt()};
        if (!arguments.contains(QStringLiteral("--size")))
            sizes.clear();
    }
    QTextStream out(stdout);
    out << "| cards | sync | requests | processor s | wall s | processor vs curl |\n"
           "|---:|---|---:|---:|---:|---:|\n";
    try {
        for (int count : sizes)
            measure(out, count);
        for (int count : storedSizes)
            measureStored(out, count);
    } catch (const std::exception& error) {
        QTextStream(stderr) << "bench_sync: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
