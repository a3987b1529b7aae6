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

#include <array>
#include <functional>
#include <memory>
#include <optional>

struct VCardContact
{
    CardFieldTexts fields;
    // What of this card did not reach its fields as written, in Russian.
    QStringList notes;
};

// A card as the import takes it: a field whose every character is one Windows-1251 holds may
// come as those bytes (`encoded`, the text not yet cut to its field), the others as texts.
struct VCardEncodedContact
{
    VCardContact contact; // the notes, and the texts of the fields not encoded
    std::array<QByteArray, cardformat::FieldCount> encoded;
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
