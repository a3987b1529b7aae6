#include "interchange/vcardimport.h"

#include "store/cardfile.h"
#include "store/cardfilemessages.h"
#include "store/cardlistkey.h"
#include "store/cp1251.h"
#include "store/fileio.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <vector>

#include <memory>

using Code = CardFileError::Code;
using fileio::AtomicFile;

namespace {

// At most this many lines of details in the summary; the rest are counted.
constexpr qsizetype MaxDetailLines = 20;

QString cardName(const VCardEncodedContact& card, qsizetype index)
{
    const QString name = (card.text(CardField::Surname).trimmed() + QLatin1Char(' ') +
                          card.text(CardField::GivenNames).trimmed())
                             .trimmed();
    if (!name.isEmpty())
        return name;
    const QString organization = card.text(CardField::Organization).trimmed();
    if (!organization.isEmpty())
        return QStringLiteral("визитка %1 («%2»)").arg(index + 1).arg(organization);
    return QStringLiteral("визитка %1").arg(index + 1);
}

// Whether the surname holds more than blanks, told from its bytes when it came as bytes.
bool hasSurname(const VCardEncodedContact& card)
{
    const std::size_t surname = std::size_t(CardField::Surname);
    if (!card.isEncoded[surname])
        return !card.contact.fields[surname].trimmed().isEmpty();
    return std::any_of(card.encoded[surname].cbegin(), card.encoded[surname].cend(), [](char c) {
        return c != ' ' && (c < '\t' || c > '\r') && c != '\xA0'; // QChar::isSpace's bytes
    });
}

} // namespace

namespace {

// The text cut to `capacity` characters at the end of its last line that fits whole, or at the
// capacity when not even the first line fits: a phone number is kept whole or left out.
QString cutToField(const QString& text, qsizetype capacity)
{
    if (text.size() <= capacity)
        return text;
    const qsizetype lineEnd = text.lastIndexOf(QStringLiteral("\r\n"), capacity);
    return text.left(lineEnd > 0 ? lineEnd : capacity);
}

// The same cut of a text already in Windows-1251, one byte a character.
QByteArrayView cutToField(QByteArrayView bytes, qsizetype capacity)
{
    if (bytes.size() <= capacity)
        return bytes;
    const qsizetype lineEnd =
        bytes.first(std::min(capacity + 2, bytes.size())).lastIndexOf(QByteArrayView("\r\n"));
    return bytes.first(lineEnd > 0 ? lineEnd : capacity);
}

QString cutNote(CardField field, int capacity)
{
    return QStringLiteral("«%1»: текст обрезан до %2 знаков")
        .arg(fieldCaption(field))
        .arg(capacity);
}

} // namespace

CardRecord importedRecord(const CardFieldTexts& fields, QStringList& changes)
{
    VCardEncodedContact card;
    card.contact.fields = fields;
    return importedRecord(card, changes);
}

CardRecord importedRecord(const VCardEncodedContact& card, QStringList& changes)
{
    CardRecord record;
    QStringList replaced;
    char encoded[cardformat::RecordSize];
    for (int f = 0; f < cardformat::FieldCount; ++f) {
        const CardField field = CardField(f);
        if (card.isEncoded[std::size_t(f)]) {
            const QByteArrayView bytes = card.encoded[std::size_t(f)];
            const int capacity = cardformat::layout(field).capacity;
            const QByteArrayView text = cutToField(bytes, capacity);
            if (text.size() < bytes.size())
                changes.append(cutNote(field, capacity));
            record.setRawText(field, text);
            continue;
        }
        const QString& given = fieldText(card.contact.fields, field);
        // Most texts fit and are of the code page's own characters: stored as they are.
        if (given.size() <= cardformat::layout(field).capacity &&
            cp1251::encodeOwnCharacters(given, encoded)) {
            record.setRawText(field, QByteArrayView(encoded, given.size()));
            continue;
        }
        // A text of the code page's own characters is already composed and encodes as it is.
        const bool plain = std::all_of(given.cbegin(), given.cend(), cp1251::canEncode);
        const QString original = plain ? given : cp1251::composed(given);
        const int capacity = cardformat::layout(field).capacity;
        const QString text = cutToField(original, capacity);
        if (text.size() < original.size())
            changes.append(cutNote(field, capacity));
        if (!plain && cp1251::firstUnencodable(text) >= 0)
            replaced.append(QStringLiteral("«%1»").arg(fieldCaption(field)));
        record.setText(field, text);
    }
    if (!replaced.isEmpty())
        changes.append(QStringLiteral("знаки, которых нет в Windows-1251, заменены на «?» (%1)")
                           .arg(replaced.join(QStringLiteral(", "))));
    return record;
}

namespace {

// The duplicate check's names, surname and given names joined as joinedNames() joins them. Each
// name's bytes are kept once in one buffer, after a byte of its length, and found by their hash
// in an open-addressed table of 8-byte slots: the top bits of the hash and where the name
// starts. A look-up reads one slot, most often from the cache as the table is small, and a
// name's bytes only when the hashes' top bits agree.
class NameSet
{
public:
    explicit NameSet(qsizetype expected)
    {
        std::size_t room = 16;
        while (room < std::size_t(expected) * 2)
            room *= 2;
        m_slots.assign(room, 0);
        m_names.reserve(std::min<qsizetype>(expected, qsizetype(1) << 20) * 32);
    }

    // False when the name was there already.
    bool insert(QByteArrayView name)
    {
        Q_ASSERT(name.size() <= 0xFF);
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const quint64 hash = hashOf(name);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
            const quint64 slot = m_slots[i];
            if (slot == 0) {
                // 0 is an empty slot. At most one name more than a card file's records is
                // kept (the import stops there), 81 bytes each: far below 2^40.
                const quint64 start = quint64(m_names.size()) + 1;
                Q_ASSERT(start <= StartMask);
                m_slots[i] = (hash & ~StartMask) | start;
                m_names.append(char(name.size()));
                m_names.append(name);
                ++m_count;
                return true;
            }
            if (((slot ^ hash) & ~StartMask) == 0 && nameAt(slot) == name)
                return false;
        }
    }

    // The joined names of `record`, without a copy of its own.
    static QByteArrayView of(const CardRecord& record, char* room)
    {
        const QByteArrayView surname = record.rawText(CardField::Surname);
        const QByteArrayView given = record.rawText(CardField::GivenNames);
        std::memcpy(room, surname.data(), std::size_t(surname.size()));
        std::memcpy(room + surname.size(), given.data(), std::size_t(given.size()));
        return QByteArrayView(room, surname.size() + given.size());
    }
    static constexpr int RoomSize = cardformat::layout(CardField::Surname).capacity +
                                    cardformat::layout(CardField::GivenNames).capacity;
    static_assert(RoomSize <= 80, "joinedNames() cuts at 80 bytes: names that long would differ");

private:
    // The low 40 bits of a slot: where its name's length byte stands, plus one.
    static constexpr quint64 StartMask = (quint64(1) << 40) - 1;

    static quint64 hashOf(QByteArrayView name)
    {
        return quint64(qHashBits(name.data(), std::size_t(name.size())));
    }
    QByteArrayView nameAt(quint64 slot) const
    {
        const qsizetype at = qsizetype(slot & StartMask) - 1;
        return QByteArrayView(m_names).sliced(at + 1, static_cast<unsigned char>(m_names[at]));
    }

    void grow()
    {
        std::vector<quint64> old(m_slots.size() * 2, 0);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const quint64 slot : old) {
            if (slot == 0)
                continue;
            std::size_t i = std::size_t(hashOf(nameAt(slot))) & mask;
            while (m_slots[i] != 0)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<quint64> m_slots;
    std::size_t m_count = 0;
    QByteArray m_names;
};

// A line of the summary: a card's names and notes may be as long as a property.
constexpr qsizetype MaxDetailLength = 500;

void addDetail(QStringList& details, qsizetype& more, const QString& text)
{
    if (details.size() >= MaxKeptDetails)
        ++more;
    else if (text.size() > MaxDetailLength)
        details.append(text.left(MaxDetailLength) + QStringLiteral("…"));
    else
        details.append(text);
}

void writeRecord(AtomicFile& out, QByteArrayView bytes, const QString& cardFileName)
{
    cardfilemessages::require(out.write(bytes), Code::WriteFailed, cardFileName);
}

// The new card file beside the card file, the stored cards in it as they are.
std::unique_ptr<AtomicFile> startReplacement(CardFile& file, qint64 count)
{
    const QString cardFileName = file.fileName();
    auto out = std::make_unique<AtomicFile>(cardFileName, AtomicFile::Links::Follow);
    cardfilemessages::require(out->open(file.permissions()), Code::WriteFailed, cardFileName);
    qint64 copied = 0;
    file.forEachRecordView([&](qint64, CardRecordView record) {
        writeRecord(*out, record.bytes(), cardFileName);
        ++copied;
        return true;
    });
    if (copied != count) // the file changed under us
        throw cardfilemessages::error(Code::ReadFailed, cardFileName,
                                      QStringLiteral("файл изменился во время импорта"));
    return out;
}

// `more` details beyond those in the list were counted only.
QString withDetails(const QString& heading, const QStringList& details, qsizetype more = 0)
{
    QString text = heading.arg(details.size() + more);
    for (qsizetype i = 0; i < details.size() && i < MaxDetailLines; ++i)
        text += QStringLiteral("\n  ") + details[i];
    if (details.size() + more > MaxDetailLines)
        text += QStringLiteral("\n  … и ещё %1.").arg(details.size() + more - MaxDetailLines);
    return text;
}

} // namespace

ImportReport importContacts(CardFile& file, const ContactSource& next, qsizetype expectedCards)
{
    VCardEncodedContact card;
    return importContacts(
        file,
        [&]() -> const VCardEncodedContact* {
            std::optional<VCardContact> contact = next();
            if (!contact)
                return nullptr;
            card.contact = std::move(*contact);
            return &card;
        },
        expectedCards);
}

ImportReport importContacts(CardFile& file, const EncodedContactSource& next,
                            qsizetype expectedCards)
{
    const QString cardFileName = file.fileName();
    const qint64 count = file.recordCount(); // NotOpen when no card file is open
    if (file.isReadOnly())
        throw cardfilemessages::error(Code::WriteFailed, cardFileName,
                                      QStringLiteral("файл открыт только для чтения"));

    // The duplicate check's form of every stored card, in one scan.
    NameSet names(qsizetype(count) + std::max<qsizetype>(expectedCards, 0));
    file.forEachRecord([&](qint64, const CardRecord& record) {
        names.insert(joinedNames(record));
        return true;
    });
    char room[NameSet::RoomSize];

    ImportReport report;
    // Written from the first card added on; until it replaces the card file, nothing is changed.
    std::unique_ptr<AtomicFile> out;
    qint64 added = 0;
    for (qsizetype i = 0;; ++i) {
        const VCardEncodedContact* contact = next();
        if (!contact)
            break;
        // Only a card the summary names needs its name.
        const auto name = [&] { return cardName(*contact, i); };
        if (!hasSurname(*contact)) {
            addDetail(report.skipped, report.moreSkipped,
                      QStringLiteral("%1: нет фамилии").arg(name()));
            continue;
        }
        QStringList changes = contact->contact.notes;
        CardRecord record = importedRecord(*contact, changes);
        if (!names.insert(NameSet::of(record, room))) {
            addDetail(report.skipped, report.moreSkipped,
                      QStringLiteral("%1: такая визитка уже есть").arg(name()));
            continue;
        }
        if (!out)
            out = startReplacement(file, count);
        if (count + added >= CardFile::MaxRecords)
            throw cardfilemessages::error(Code::TooLarge, cardFileName, QString());
        record.setRecordNo(qint32(count + added));
        writeRecord(*out, record.bytes(), cardFileName);
        ++added;
        if (!changes.isEmpty())
            addDetail(report.changed, report.moreChanged,
                      name() + QStringLiteral(": ") + changes.join(QStringLiteral("; ")));
    }
    if (!out)
        return report;
    file.commitReplacement(*out);
    report.added = int(added);
    return report;
}

ImportReport importContacts(CardFile& file, const QList<VCardContact>& contacts)
{
    qsizetype taken = 0;
    return importContacts(file, [&]() -> std::optional<VCardContact> {
        if (taken == contacts.size())
            return std::nullopt;
        return contacts[taken++];
    });
}

QString importReportText(const ImportReport& report)
{
    QString text = QStringLiteral("Добавлено визиток: %1.").arg(report.added);
    if (!report.skipped.isEmpty())
        text += QLatin1Char('\n') +
                withDetails(QStringLiteral("Пропущено: %1."), report.skipped, report.moreSkipped);
    if (!report.changed.isEmpty())
        text += QLatin1Char('\n') + withDetails(QStringLiteral("Добавлено с изменениями: %1."),
                                                report.changed, report.moreChanged);
    if (!report.notes.isEmpty())
        text += QLatin1Char('\n') +
                withDetails(QStringLiteral("Пропущено вне визиток: %1."), report.notes);
    return text;
}
