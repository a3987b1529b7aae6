#pragma once

// Card files and syncs for the sync tests. A check that fails in here fails the calling test.

#include "store/cardfile.h"
#include "store/jobprogress.h"
#include "sync/davclient.h"
#include "sync/syncengine.h"
#include "sync/syncerror.h"
#include "tests/radicaleserver.h"
#include "tests/testfiles.h"

#include <QList>
#include <QString>

#include <functional>

namespace synctest {

inline CardRecord card(const QString& surname, const QString& given, const QString& phone = {},
                       const QString& organization = {})
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, given);
    record.setText(CardField::Phone, phone);
    record.setText(CardField::Organization, organization);
    return record;
}

inline void writeCards(const QString& path, QList<CardRecord> cards)
{
    for (qsizetype i = 0; i < cards.size(); ++i)
        cards[i].setRecordNo(qint32(i));
    testfiles::writeFile(path, testfiles::bytesOf(cards));
}

inline QList<CardRecord> readCards(const QString& path)
{
    const QByteArray bytes = testfiles::readFile(path);
    QList<CardRecord> cards;
    for (qsizetype at = 0; at + cardformat::RecordSize <= bytes.size();
         at += cardformat::RecordSize)
        cards.append(CardRecord::fromBytes(QByteArrayView(bytes).sliced(at)));
    return cards;
}

// The card of these names in the file; fails the test when there is none.
inline CardRecord cardNamed(const QString& path, const QString& surname)
{
    for (const CardRecord& record : readCards(path))
        if (record.text(CardField::Surname) == surname)
            return record;
    testfiles::fail(QStringLiteral("no card %1 in %2").arg(surname, path));
}

inline QStringList surnames(const QString& path)
{
    QStringList names;
    for (const CardRecord& record : readCards(path))
        names.append(record.text(CardField::Surname));
    names.sort();
    return names;
}

// Replaces the card of this surname in the file, as an edit in the window does.
inline void editCard(const QString& path, const QString& surname,
                     const std::function<void(CardRecord&)>& change)
{
    QList<CardRecord> cards = readCards(path);
    for (CardRecord& record : cards)
        if (record.text(CardField::Surname) == surname) {
            change(record);
            writeCards(path, cards);
            return;
        }
    testfiles::fail(QStringLiteral("no card %1 to edit").arg(surname));
}

inline void removeCard(const QString& path, const QString& surname)
{
    QList<CardRecord> cards = readCards(path);
    const qsizetype before = cards.size();
    cards.removeIf([&](const CardRecord& r) { return r.text(CardField::Surname) == surname; });
    if (cards.size() == before)
        testfiles::fail(QStringLiteral("no card %1 to remove").arg(surname));
    writeCards(path, cards);
}

class ScriptedProgress : public JobProgress
{
public:
    std::function<bool(qint64, qint64)> onAdvance;
    bool advance(qint64 done, qint64 total) override
    {
        return onAdvance ? onAdvance(done, total) : true;
    }
};

// One sync of the card file as the command line makes it.
inline SyncSummary syncFile(const QString& path, const QUrl& book, JobProgress* progress = nullptr,
                            const QString& password = RadicaleServer::Password)
{
    CardFile file;
    file.bind(path);
    file.openExisting();
    DavClient client(RadicaleServer::User, password);
    return syncengine::sync(file, client, book, progress);
}

} // namespace synctest
