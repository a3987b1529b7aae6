#pragma once

// Reads vCard 2.1, 3.0 and 4.0 files into card texts. Bytes in, cards out, with a note of
// everything that was passed over or changed on the way.
//
// The input is taken in blocks and handed out one card at a time, in time linear in its size and
// in memory bounded by the longest property kept: a property (one logical line) longer than
// MaxPropertySize is passed over, with a note, and never held whole.

#include "interchange/vcardproperty.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct VCardContact
{
    CardFieldTexts fields;
    // What of this card did not reach its fields as written, in Russian.
    QStringList notes;
};

// The Windows-1251 bytes of one field as the reader writes them: its room is kept from card to
// card, and a value is written straight into it, with no call to make room per byte or value.
class EncodedBytes
{
public:
    // Never null, also before any room was made: an empty field is still somewhere.
    const char* data() const { return m_room.empty() ? "" : m_room.data(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const char* cbegin() const { return data(); }
    const char* cend() const { return data() + m_size; }
    operator QByteArrayView() const { return QByteArrayView(data(), m_size); }

    // Room for `more` bytes after the end, which stays where it is: where they go.
    char* roomAtEnd(qsizetype more)
    {
        if (m_size + more > qsizetype(m_room.size()))
            m_room.resize(std::max(std::size_t(m_size + more), 2 * m_room.size()));
        return m_room.data() + m_size;
    }
    // The end moved to `end`, inside the room.
    void setEnd(const char* end) { m_size = end - m_room.data(); }
    void truncate(qsizetype size) { m_size = std::min(size, m_size); }
    void clear() { m_size = 0; }
    void append(QByteArrayView bytes)
    {
        char* at = roomAtEnd(bytes.size());
        if (!bytes.isEmpty())
            std::memcpy(at, bytes.data(), std::size_t(bytes.size()));
        m_size += bytes.size();
    }
    void append(char byte) { append(QByteArrayView(&byte, 1)); }
    void remove(qsizetype from, qsizetype count)
    {
        std::memmove(m_room.data() + from, m_room.data() + from + count,
                     std::size_t(m_size - from - count));
        m_size -= count;
    }

private:
    std::vector<char> m_room;
    qsizetype m_size = 0;
};

// A card as the import takes it: a field whose every character is one Windows-1251 holds may
// come as those bytes (`encoded`, the text not yet cut to its field), the others as texts.
struct VCardEncodedContact
{
    VCardContact contact; // the notes, and the texts of the fields not encoded
    std::array<EncodedBytes, cardformat::FieldCount> encoded;
    std::array<bool, cardformat::FieldCount> isEncoded{};

    // The field's text, decoded when it came as bytes.
    QString text(CardField field) const;
    // The card with every field as text.
    VCardContact decoded() &&;
};

struct VCardReadResult
{
    // False when the bytes hold no "BEGIN:VCARD" at all.
    bool isVCard = false;
    QList<VCardContact> contacts;
    // What was passed over outside any card.
    QStringList notes;
};

// Far more than any field of a card can hold, far less than a hostile file can offer.
inline constexpr qsizetype MaxPropertySize = qsizetype(1) << 20;

class VCardReader
{
public:
    // Fills `data` with up to `size` bytes of the input: how many, 0 at its end, or -1 with
    // errno set when the reading fails.
    using Source = std::function<qint64(char* data, qint64 size)>;

    explicit VCardReader(Source source, qsizetype maxPropertySize = MaxPropertySize);
    // Reads `bytes`, which must outlive the reader.
    explicit VCardReader(QByteArrayView bytes, qsizetype maxPropertySize = MaxPropertySize);
    ~VCardReader();
    VCardReader(const VCardReader&) = delete;
    VCardReader& operator=(const VCardReader&) = delete;

    // The next card, or nothing once the input is used up or cannot be read (error()).
    std::optional<VCardContact> next();
    // The same, with the fields of common values left as Windows-1251 bytes; the card stays the
    // reader's own and is valid until the next call.
    const VCardEncodedContact* nextEncoded();
    // Whether a "BEGIN:VCARD" was met so far.
    bool isVCard() const;
    // What was passed over outside any card so far.
    QStringList notes() const;
    // Reads every value the general way, without the quick ways for common values: for the
    // tests that require both to give the same cards.
    void setGeneralDecodingOnly(bool general);
    // The system error that stopped the reading, 0 when none did.
    int error() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Every card of `bytes` at once, for callers that hold the whole file.
VCardReadResult readVCards(QByteArrayView bytes);
