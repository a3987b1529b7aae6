/*
 * Turns a card's surname and given names into the list key (surname, one blank, given names) in
 * the file's Windows-1251 bytes, and scans the card file for the record that a list line names.
 * CardListKeyMatch encodes a line once. hasListKey and CardNameMatch then compare raw field bytes
 * of each CardRecordView, so a scan decodes no record. findListedCards puts the distinct keys into
 * a hash before a single pass over the file, while findListedCard scans for one key. CardNameMatch
 * and joinedNames give the duplicate check's form: the two names with no blank between them.
 */
#include "store/cardlistkey.h"

#include "store/cardfile.h"
#include "store/cp1251.h"

#include <QHash>

#include <cstring>

qsizetype writeListKey(CardRecordView record, char* out)
{
    // Surnames and given names hold at most 40 characters, so the key is never cut. Each field's
    // whole area is copied, a copy of fixed size that needs no call, and what lies past its text
    // is written over or left past the key's end.
    constexpr cardformat::FieldLayout surnameArea = cardformat::layout(CardField::Surname);
    constexpr cardformat::FieldLayout givenNamesArea = cardformat::layout(CardField::GivenNames);
    static_assert(surnameArea.capacity + 1 + givenNamesArea.capacity <= MaxListKeySize);
    const qsizetype surname = record.rawText(CardField::Surname).size();
    const qsizetype givenNames = record.rawText(CardField::GivenNames).size();
    const char* bytes = record.bytes().data();
    std::memcpy(out, bytes + surnameArea.offset + 1, std::size_t(surnameArea.capacity));
    // The blank goes on the byte just past the surname's text, over the copy of its spare area;
    // for a 6-byte surname that is out[6].
    out[surname] = ' ';
    std::memcpy(out + surname + 1, bytes + givenNamesArea.offset + 1,
                std::size_t(givenNamesArea.capacity));
    // A 6-byte surname and 4-byte given names give 6 + 1 + 4 = 11; bytes from out[11] on are
    // copied spare area and not part of the key.
    return surname + 1 + givenNames;
}

QByteArray cardListKeyBytes(CardRecordView record)
{
    char key[MaxListKeySize];
    return QByteArray(key, writeListKey(record, key));
}

CardListKeyMatch::CardListKeyMatch(const QString& key)
{
    // An empty line, or one with a character Windows-1251 lacks, leaves m_key empty, which callers
    // test through keyBytes(). Encoding such a line anyway would turn that character into '?' and
    // could match a card whose name holds a real '?'.
    m_matchesNothing = key.isEmpty() || cp1251::firstUnencodable(key) >= 0;
    if (!m_matchesNothing)
        m_key = cp1251::encode(key);
}

bool CardListKeyMatch::matches(CardRecordView record) const
{
    return !m_matchesNothing && hasListKey(record, m_key);
}

bool hasListKey(CardRecordView record, QByteArrayView key)
{
    const QByteArrayView surname = record.rawText(CardField::Surname);
    const QByteArrayView givenNames = record.rawText(CardField::GivenNames);
    // Comparing sizes first keeps first() and sliced() within the key; a 6-byte surname and 4-byte
    // given names match only an 11-byte key with a blank at index 6.
    return key.size() == surname.size() + 1 + givenNames.size() &&
           key.first(surname.size()) == surname && key.at(surname.size()) == ' ' &&
           key.sliced(surname.size() + 1) == givenNames;
}

std::vector<std::optional<ListedCard>> findListedCards(CardFile& file, const QStringList& lines)
{
    std::vector<std::optional<ListedCard>> found(std::size_t(lines.size()));
    // Lines with equal keys show the same card: one slot per distinct key.
    QHash<QByteArray, qsizetype> slotOfKey;
    std::vector<qsizetype> slotOfLine(std::size_t(lines.size()), -1);
    std::vector<std::optional<ListedCard>> cardsOfKeys;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const CardListKeyMatch match(lines.at(i));
        // Such a line keeps slot -1, and its entry in found stays nullopt.
        if (match.keyBytes().isEmpty())
            continue;
        // Equal lines share one slot, so the scan below hashes each record's key once, however
        // many lines name it.
        auto at = slotOfKey.constFind(match.keyBytes());
        if (at == slotOfKey.constEnd()) {
            at = slotOfKey.insert(match.keyBytes(), qsizetype(cardsOfKeys.size()));
            cardsOfKeys.emplace_back();
        }
        slotOfLine[std::size_t(i)] = at.value();
    }
    // When no line can match, the file is not read at all.
    if (!cardsOfKeys.empty()) {
        file.forEachRecordView([&](qint64 position, CardRecordView record) {
            const auto at = slotOfKey.constFind(cardListKeyBytes(record));
            if (at != slotOfKey.constEnd())
                cardsOfKeys[std::size_t(at.value())] =
                    ListedCard{position, CardRecord::fromBytes(record.bytes())};
            return true;
        });
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (slotOfLine[i] >= 0)
            found[i] = cardsOfKeys[std::size_t(slotOfLine[i])];
    }
    return found;
}

std::optional<ListedCard> findListedCard(CardFile& file, const QString& line)
{
    const CardListKeyMatch match(line);
    if (match.keyBytes().isEmpty())
        return std::nullopt;
    return findListedCard(file, QByteArrayView(match.keyBytes()));
}

std::optional<ListedCard> findListedCard(CardFile& file, QByteArrayView key)
{
    if (key.isEmpty())
        return std::nullopt;
    std::optional<ListedCard> found;
    file.forEachRecordView([&](qint64 position, CardRecordView record) {
        if (hasListKey(record, key))
            found = ListedCard{position, CardRecord::fromBytes(record.bytes())};
        return true;
    });
    return found;
}

QByteArray joinedNames(const CardRecord& record)
{
    QByteArray names = record.rawText(CardField::Surname).toByteArray();
    names += record.rawText(CardField::GivenNames).toByteArray();
    return names.left(80);
}

CardNameMatch::CardNameMatch(const QString& surname, const QString& givenNames)
{
    const QString joined = surname + givenNames;
    // Only unencodable names match nothing; empty names are kept, so two empty fields match a card
    // whose surname and given names are both empty.
    m_matchesNothing = cp1251::firstUnencodable(joined) >= 0;
    if (!m_matchesNothing)
        m_joined = cp1251::encode(joined);
}

bool CardNameMatch::matches(CardRecordView record) const
{
    if (m_matchesNothing)
        return false;
    // Each name holds at most 40 characters, so the joined form is never cut.
    const QByteArrayView surname = record.rawText(CardField::Surname);
    const QByteArrayView givenNames = record.rawText(CardField::GivenNames);
    const QByteArrayView joined(m_joined);
    // There is no blank between the parts: surname "AB" with given names "C" and surname "A" with
    // "BC" both match the typed "ABC".
    return joined.size() == surname.size() + givenNames.size() &&
           joined.first(surname.size()) == surname && joined.sliced(surname.size()) == givenNames;
}
