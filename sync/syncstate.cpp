/*
 * Keeps the sync state as one compact JSON object: version, collection, token, PROPFIND flag, the
 * synced cards and the contacts left on the server. toJson and fromJson convert one card; load
 * accepts the file only when every part checks out, and otherwise answers an empty state. save
 * serializes the state and hands the bytes to writeWholeFile, which writes them through AtomicFile
 * and throws SyncError on any failure.
 */
#include "sync/syncstate.h"

#include "store/fileio.h"
#include "sync/syncerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace syncstate {

namespace {

// A file with another version, or none (toInt gives 0), is dropped whole.
constexpr int FormatVersion = 1;

QJsonObject toJson(const SyncedCard& card)
{
    QJsonArray base;
    // The base texts are stored as an array in field order, read back by index.
    for (const QString& text : card.base)
        base.append(text);
    return QJsonObject{{QStringLiteral("uid"), card.uid},
                       {QStringLiteral("href"), card.href},
                       {QStringLiteral("etag"), QString::fromUtf8(card.etag)},
                       {QStringLiteral("base"), base},
                       {QStringLiteral("body"), QString::fromUtf8(card.body)}};
}

bool fromJson(const QJsonObject& object, SyncedCard& card)
{
    const QJsonArray base = object.value(QStringLiteral("base")).toArray();
    // A base of any other length cannot be mapped to the fields, so the card is rejected.
    if (base.size() != cardformat::FieldCount)
        return false;
    for (int f = 0; f < cardformat::FieldCount; ++f)
        card.base[std::size_t(f)] = base[f].toString();
    card.uid = object.value(QStringLiteral("uid")).toString();
    card.href = object.value(QStringLiteral("href")).toString();
    card.etag = object.value(QStringLiteral("etag")).toString().toUtf8();
    card.body = object.value(QStringLiteral("body")).toString().toUtf8();
    // A card without an href has no place on the server and is rejected.
    return !card.href.isEmpty();
}

} // namespace

QString fileNameFor(const QString& cardFileName)
{
    const QFileInfo info(cardFileName);
    // "dir/book.kcf" gives "dir/.book.kcf.sync".
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".sync"));
}

SyncState load(const QString& fileName)
{
    QFile file(fileName);
    const QFileInfo info(fileName);
    // Only a regular file is read, and never a FIFO that would block.
    if (!info.isFile() || info.size() > MaxFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON gives a document whose object() is empty, so the version check below fails.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxFileSize));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("version")).toInt() != FormatVersion)
        return {};
    SyncState state;
    state.collection = root.value(QStringLiteral("collection")).toString();
    state.token = root.value(QStringLiteral("token")).toString();
    state.byPropfind = root.value(QStringLiteral("byPropfind")).toBool();
    for (const QJsonValue& value : root.value(QStringLiteral("cards")).toArray()) {
        SyncedCard card;
        // One bad card discards the whole state, not just that card.
        if (!fromJson(value.toObject(), card))
            return {};
        state.cards.append(std::move(card));
    }
    for (const QJsonValue& value : root.value(QStringLiteral("left")).toArray()) {
        const QJsonObject left = value.toObject();
        // Left entries are taken as they are, without checks.
        state.left.append({left.value(QStringLiteral("href")).toString(),
                           left.value(QStringLiteral("name")).toString(),
                           left.value(QStringLiteral("reason")).toString()});
    }
    return state;
}

void save(const QString& fileName, const SyncState& state)
{
    QJsonArray cards;
    for (const SyncedCard& card : state.cards)
        cards.append(toJson(card));
    QJsonArray left;
    for (const LeftOnServer& contact : state.left)
        left.append(QJsonObject{{QStringLiteral("href"), contact.href},
                                {QStringLiteral("name"), contact.name},
                                {QStringLiteral("reason"), contact.reason}});
    const QJsonObject root{{QStringLiteral("version"), FormatVersion},
                           {QStringLiteral("collection"), state.collection},
                           {QStringLiteral("token"), state.token},
                           {QStringLiteral("byPropfind"), state.byPropfind},
                           {QStringLiteral("cards"), cards},
                           {QStringLiteral("left"), left}};
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    writeWholeFile(fileName, bytes);
}

void writeWholeFile(const QString& fileName, const QByteArray& bytes)
{
    fileio::AtomicFile out(fileName, fileio::AtomicFile::Links::Replace);
    // Each step runs only when the one before succeeded, so the first failure's message is the one
    // reported.
    Result<> written = out.open();
    if (written)
        written = out.write(bytes);
    // Commit comes only after the whole write, so a failure leaves the old file in place.
    if (written)
        written = out.commit();
    if (!written)
        throw SyncError(SyncError::Kind::File,
                        QStringLiteral("%1: не удалось записать в файл \"%2\". Файл остался "
                                       "прежним.")
                            .arg(written.failure().message, fileName));
}

} // namespace syncstate
