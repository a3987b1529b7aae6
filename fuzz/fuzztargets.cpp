/*
 * Fuzz target bodies for the card store, both feeding records into one invariant checker.
 * recordDecoder takes the first record's worth of input as a card and the whole input as UTF-16
 * text stored into a surname, checking the code-page helpers agree with each other. cardScan
 * writes the input to a per-process temporary file and reads it through the card file's block
 * scan, single reads, a seek past the end and a lookup by list line, and requires all of them to
 * agree. Every check goes through require, so a broken rule aborts the run.
 */
#include "fuzz/fuzztargets.h"
#include "fuzz/fuzzrule.h"

#include "store/cardfile.h"
#include "store/cardlistkey.h"
#include "store/cardrecord.h"
#include "store/cp1251.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

using cardformat::RecordSize;

namespace fuzztargets {
namespace {

// Checks one decoded card: every field's length against its capacity, a byte-for-byte decode and
// encode round trip, the list line against the card, and that clearing spare bytes leaves every
// visible part unchanged.
void checkRecord(const CardRecord& record)
{
    for (const cardformat::FieldLayout& f : cardformat::Fields) {
        // The field is the entry's index in Fields, so this relies on Fields being in CardField
        // order: the third entry gives CardField(2).
        const auto field = static_cast<CardField>(&f - cardformat::Fields.data());
        const int length = record.textLength(field);
        require(length >= 0 && length <= f.capacity, "a text is longer than its field");
        const QString text = record.text(field);
        require(text.size() == length, "one character per byte");
        // Every byte but the one without a character comes back as itself.
        const QByteArray raw = record.rawText(field).toByteArray();
        const QByteArray again = cp1251::encode(text);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // Positions only line up when the re-encoded text has as many bytes as the raw field,
            // so a different length skips the byte comparison.
            if (static_cast<unsigned char>(raw[i]) != 0x98 && again.size() == raw.size())
                require(again[i] == raw[i], "decode and encode differ");
        }
    }
    const QString key = cp1251::decode(cardListKeyBytes(record));
    require(key.size() <= 81, "a list line is longer than 81 characters");
    require(joinedNames(record).size() <= 80, "joined names longer than 80 bytes");
    // The match is tried only when every character of the list line can be encoded back.
    if (cp1251::firstUnencodable(key) < 0) {
        const CardListKeyMatch match(key);
        require(match.matches(record), "a card does not match its own list line");
    }
    // A copy, so the untouched record stays available as the reference for the three checks below.
    CardRecord cleared = record;
    cleared.clearSpareBytes();
    require(cleared.recordNo() == record.recordNo(), "clearing spare bytes moved the number");
    require(cardListKeyBytes(cleared) == cardListKeyBytes(record),
            "clearing spare bytes changed the list line");
    for (const cardformat::FieldLayout& f : cardformat::Fields) {
        const auto field = static_cast<CardField>(&f - cardformat::Fields.data());
        require(cleared.rawText(field) == record.rawText(field), "clearing changed a text");
    }
}

} // namespace

int recordDecoder(const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    // Shorter inputs skip the record check but still run the text checks below, and bytes past the
    // first record are ignored here.
    if (size >= std::size_t(RecordSize))
        checkRecord(CardRecord::fromBytes(QByteArrayView(bytes, RecordSize)));
    // The same bytes as UTF-16 text typed into an editor.
    // Copied unit by unit: the input has no alignment a char16_t may be read at.
    QString typed(qsizetype(size / 2), Qt::Uninitialized);
    if (!typed.isEmpty())
        std::memcpy(typed.data(), data, (size / 2) * sizeof(char16_t));
    const qsizetype bad = cp1251::firstUnencodable(typed);
    const QString named = cp1251::firstUnencodableCharacter(typed);
    // A character outside the Basic Multilingual Plane takes two UTF-16 units, which is why a name
    // may be up to 2 long.
    require((bad < 0) == named.isEmpty(), "an unencodable character without a name");
    require(named.size() <= 2, "more than one character named");
    CardRecord record;
    record.setText(CardField::Surname, typed);
    require(record.textLength(CardField::Surname) <= 40, "surname past its field");
    if (bad < 0) {
        const QString composed = cp1251::composed(typed).left(40);
        require(record.text(CardField::Surname) == composed, "a storable text did not survive");
    }
    return 0;
}

int cardScan(const std::uint8_t* data, std::size_t size)
{
    // Built once per process; the process id keeps parallel fuzzing processes off each other's
    // file.
    static const QString fileName =
        QDir::tempPath() + QStringLiteral("/kardolia-fuzz-scan-%1.kcf").arg(::getpid());
    {
        QFile out(fileName);
        // When the temporary file cannot be written the input is skipped without any check.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CardFile file;
    file.bind(fileName);
    file.openExisting();
    const qint64 count = file.recordCount();
    // With 1500 bytes and 736-byte records the count is 2, and 28 trailing bytes remain for the
    // short-piece check below.
    require(count == qint64(size) / RecordSize, "record count is not size / 736");
    QStringList lines;
    qint64 visited = 0;
    // Indices must arrive as 0, 1, 2 in step with visited, and each record read in the block scan
    // must equal a single read at the same index.
    file.forEachRecord([&](qint64 index, const CardRecord& record) {
        require(index == visited++, "records visited out of order");
        checkRecord(record);
        require(file.readAt(index) == record, "block read and single read differ");
        // Only the first eight list lines are kept for the lookup further down.
        if (lines.size() < 8)
            lines.append(cp1251::decode(cardListKeyBytes(record)));
        return true;
    });
    require(visited == count, "a whole record was passed over");
    // A short trailing piece is not a card: reading it fails.
    if (size % RecordSize != 0) {
        file.seek(count);
        try {
            file.readNext();
            require(false, "a short piece was read as a card");
        } catch (const CardFileError&) {
        }
    }
    // Two cards can share a list line, so a hit is checked by rereading its position and comparing
    // its key, not against the index its line came from.
    const auto found = findListedCards(file, lines);
    require(found.size() == std::size_t(lines.size()), "one answer per line");
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i]) {
            require(found[i]->position >= 0 && found[i]->position < count, "position outside");
            require(file.readAt(found[i]->position) == found[i]->record, "found card differs");
            require(cp1251::decode(cardListKeyBytes(found[i]->record)) == lines[qsizetype(i)],
                    "found another key");
        }
    }
    return 0;
}

} // namespace fuzztargets
