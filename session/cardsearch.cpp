/*
 * Matches cards by surname on raw Windows-1251 bytes: the first byte for letter tabs, and a byte
 * prefix for the search box. The search text is trimmed and encoded once, when the matcher is
 * built, and every record is then compared with those bytes.
 */
#include "session/cardsearch.h"

#include "store/cp1251.h"

#include <cstring>

std::optional<unsigned char> surnameInitial(CardRecordView record)
{
    const QByteArrayView surname = record.rawText(CardField::Surname);
    if (surname.isEmpty())
        return std::nullopt;
    return static_cast<unsigned char>(surname.front());
}

QString trimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code 32 and below covers the space and control characters; the second loop stops at `begin`,
    // so all-blank text becomes empty.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString normalizedSearchText(const QString& text)
{
    if (text.size() == 1) {
        const char16_t ch = text.at(0).unicode();
        if (ch >= u'a' && ch <= u'z')
            return QString(QChar(ch - u'a' + u'A'));
    }
    return text;
}

SurnamePrefixMatch::SurnamePrefixMatch(const QString& searchText)
    : m_prefixLength(searchText.size())
{
    const QString trimmed = trimControl(searchText);
    // A character the card file cannot hold appears in no surname.
    m_matchesNothing = cp1251::firstUnencodable(trimmed) >= 0;
    m_trimmed = cp1251::encode(trimmed);
}

bool SurnamePrefixMatch::matches(CardRecordView record) const
{
    if (m_matchesNothing)
        return false;
    const QByteArrayView surname = record.rawText(CardField::Surname);
    // Example: typed " Iv" (N = 3) gives T = "Iv" of 2 bytes, compared with the surname's first 3
    // bytes, so only the surname "Iv" matches. A surname shorter than N is compared whole.
    const QByteArrayView prefix = surname.first(qMin(surname.size(), m_prefixLength));
    return prefix == QByteArrayView(m_trimmed);
}
