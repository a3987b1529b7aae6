#pragma once

// The card list's lines as one scan of the card file leaves them: each line's key in the file's
// own bytes (surname, one blank, given names) with the record number of the card it shows. A
// large listing costs a few bytes a line besides its keys, and nothing is decoded until shown.

#include "store/cardfile.h"
#include "store/cardlistkey.h"
#include "store/cardrecord.h"
#include "store/largebuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CardListing
{
public:
    qsizetype size() const { return qsizetype(m_record.size()); }
    bool isEmpty() const { return m_record.empty(); }
    void clear();

    // Makes room for `lines` more lines at most, without touching the memory until it is used.
    void reserve(qint64 lines);
    // Adds a line: the key of the card at `record`.
    void append(QByteArrayView key, qint64 record);
    // Adds the line of `card`, which lies at `record`.
    void appendCard(CardRecordView card, qint64 record);
    QByteArrayView key(qsizetype line) const
    {
        const quint64 at = m_keyAt[std::size_t(line)];
        return QByteArrayView(m_keys.data() + (at >> KeyLengthBits), qsizetype(at & KeyLengthMask));
    }
    // Hints that key(line) will soon be read, for a reader that jumps about the listing: the
    // first asks for where the key lies, the second (once that has come) for its bytes.
    void prefetchKeyPlace(qsizetype line) const { __builtin_prefetch(&m_keyAt[std::size_t(line)]); }
    void prefetchKey(qsizetype line) const
    {
        __builtin_prefetch(m_keys.data() + (m_keyAt[std::size_t(line)] >> KeyLengthBits));
    }
    // The line as the list shows it.
    QString text(qsizetype line) const;
    // The record number of the card the line shows: the last one stored under its key.
    qint64 record(qsizetype line) const { return m_record[std::size_t(line)]; }

    // Puts the lines in `order`, a permutation of 0…size()-1 in which lines with equal keys stand
    // together, as any sort leaves them. Each line then shows the last card stored under its key.
    // With `KeyRuns::Marked` an entry of `order` carries SameKeyAsBefore when its line's key is
    // the one of the line before it, so no key is read; otherwise the keys are compared.
    enum class KeyRuns
    {
        Compared,
        Marked,
    };
    static constexpr quint32 SameKeyAsBefore = quint32(1) << 31;
    void reorder(const LargeVector<quint32>& order, KeyRuns runs = KeyRuns::Compared);

    // The file's stamp when the listing was read whole; record numbers are trusted only while the
    // file still has it. None for a listing cut short or made of lines alone.
    const std::optional<CardFileStamp>& stamp() const { return m_stamp; }
    void setStamp(std::optional<CardFileStamp> stamp) { m_stamp = stamp; }

    // The card a line shows. Read directly by its record number while the file is as it was
    // listed and the record still carries the line's key; otherwise found by a scan for the last
    // card stored under the key. Throws CardFileError when the file cannot be read.
    std::optional<ListedCard> cardOf(CardFile& file, qsizetype line) const;

private:
    static constexpr int KeyLengthBits = 8;
    static constexpr quint64 KeyLengthMask = (quint64(1) << KeyLengthBits) - 1;

    UninitialisedLargeVector<char> m_keys; // every line's key, one after another
    LargeVector<quint64> m_keyAt;          // per line: offset in m_keys << 8 | key length
    LargeVector<quint32> m_record;         // per line: the record number of its card
    std::optional<CardFileStamp> m_stamp;
};

// Lists, in file order, every card `wanted` accepts, in one scan. The stamp is set when the scan
// read the whole file and the file did not change meanwhile. A read failure keeps the lines read
// before it, without a stamp, and throws CardFileError.
void listCards(CardFile& file, const std::function<bool(CardRecordView)>& wanted,
               CardListing& listing);
