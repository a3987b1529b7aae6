/*
 * Turns a face that QRawFont has loaded into what a PDF needs to embed it as a CID font. The
 * constructor runs read(), which checks the head, hhea, maxp, hmtx, loca and glyf tables against
 * each other, keeps the raw tables and fills m_locations. It also works out the descriptor values
 * in thousandths of the em. subset(), characters() and toUnicodeMap() index m_locations by glyph
 * number, so they assume read() succeeded; the writer calls them only for valid faces. subset()
 * rebuilds a TrueType file from the kept tables, and each glyph keeps its number. All table reads
 * go through the bounds-checked big-endian helpers below.
 */
#include "output/pdffont.h"

#include "output/pdfsyntax.h"
#include "output/truetypelayout.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using namespace truetype;

// Reads at `at`, 0 past the end: every size is checked before the values that matter are read.
quint16 u16(const QByteArray& table, std::size_t at)
{
    // A read that would run past the end gives 0 rather than part of a value: with a 5-byte table,
    // at 4 needs bytes 4 and 5, so 6 > 5 and the result is 0.
    if (at + 2 > std::size_t(table.size()))
        return 0;
    return qFromBigEndian<quint16>(table.constData() + at);
}

qint16 s16(const QByteArray& table, std::size_t at)
{
    // Reinterprets the same 16 bits as signed, so 0xFFFF reads as -1.
    return qint16(u16(table, at));
}

quint32 u32(const QByteArray& table, std::size_t at)
{
    if (at + 4 > std::size_t(table.size()))
        return 0;
    return qFromBigEndian<quint32>(table.constData() + at);
}

// No bounds check: callers only write inside buffers they have already sized to hold the value.
void put16(QByteArray& bytes, std::size_t at, quint16 value)
{
    qToBigEndian<quint16>(value, bytes.data() + at);
}

void put32(QByteArray& bytes, std::size_t at, quint32 value)
{
    qToBigEndian<quint32>(value, bytes.data() + at);
}

// The TrueType table checksum: big-endian 32-bit words added modulo 2^32, with a short final word
// padded with zeros on the right (bytes 01 02 03 count as 0x01020300).
quint32 checksum(const QByteArray& table)
{
    quint32 sum = 0;
    const std::size_t size = std::size_t(table.size());
    for (std::size_t at = 0; at < size; at += 4) {
        quint32 word = 0;
        for (std::size_t i = 0; i < 4; ++i)
            word = (word << 8) | (at + i < size ? quint8(table[qsizetype(at + i)]) : 0u);
        sum += word;
    }
    return sum;
}

// The glyphs a composite glyph is made of.
std::vector<quint32> componentsOf(const QByteArray& glyf, quint32 start, quint32 end)
{
    std::vector<quint32> components;
    // An empty glyph, one too short for a header, or a non-negative contour count (a simple glyph)
    // has no components.
    if (end - start < GlyphHeaderSize || s16(glyf, start + GlyphContourCount) >= 0)
        return components;
    std::size_t at = start + GlyphHeaderSize;
    for (;;) {
        // Stops when the next component record would run past this glyph's end in glyf.
        if (at + ComponentArguments > end)
            break;
        const quint16 flags = u16(glyf, at + ComponentFlags);
        components.push_back(u16(glyf, at + ComponentGlyph));
        // The two placement arguments take 2 bytes each as words or 1 byte each otherwise, and the
        // optional transform adds 2, 4 or 8 bytes. For example, word arguments with separate x and
        // y scales skip ComponentArguments + 4 + 4.
        at += ComponentArguments + ((flags & ArgumentsAreWords) ? 4 : 2);
        if (flags & HasScale)
            at += 2;
        else if (flags & HasXAndYScale)
            at += 4;
        else if (flags & HasTwoByTwo)
            at += 8;
        // Only a set MoreComponents flag lets another record follow.
        if (!(flags & MoreComponents))
            break;
    }
    return components;
}

} // namespace

PdfFont::PdfFont(const QRawFont& font) : m_font(font)
{
    // Short-circuits, so read() never touches an invalid QRawFont.
    m_valid = m_font.isValid() && read();
}

bool PdfFont::read()
{
    m_head = m_font.fontTable("head");
    m_hhea = m_font.fontTable("hhea");
    m_maxp = m_font.fontTable("maxp");
    m_hmtx = m_font.fontTable("hmtx");
    m_glyf = m_font.fontTable("glyf");
    const QByteArray loca = m_font.fontTable("loca");
    // These minimum sizes allow the fixed-offset reads below to return real values rather than the
    // helpers' 0.
    if (m_head.size() < qsizetype(HeadSize) || m_hhea.size() < qsizetype(HheaSize) ||
        m_maxp.size() < qsizetype(MaxpMinimumSize) || m_glyf.isEmpty())
        return false;
    const QByteArray os2 = m_font.fontTable("OS/2");
    // A face whose licence bits are restricted is refused, so the writer draws it as outlines.
    if (os2.size() >= qsizetype(Os2MinimumSize) &&
        (u16(os2, Os2FsType) & FsTypeUsageMask) == FsTypeRestricted)
        return false;
    m_unitsPerEm = u16(m_head, HeadUnitsPerEm);
    const int glyphs = u16(m_maxp, MaxpNumGlyphs);
    const int metrics = u16(m_hhea, HheaNumberOfHMetrics);
    const bool longOffsets = s16(m_head, HeadIndexToLocFormat) == 1;
    // A units-per-em below 16 is rejected, which also keeps inThousandths from dividing by zero.
    // hmtx must hold every long metric, and loca must hold glyphs + 1 entries: 4 bytes each in the
    // long format, 2 in the short.
    if (m_unitsPerEm < 16 || glyphs == 0 || metrics == 0 || metrics > glyphs ||
        m_hmtx.size() < qsizetype(metrics * HMetricSize) ||
        loca.size() < qsizetype((glyphs + 1) * (longOffsets ? 4 : 2)))
        return false;

    m_locations.resize(std::size_t(glyphs) + 1);
    for (std::size_t i = 0; i < m_locations.size(); ++i) {
        // Short loca entries store half the offset: 0x0100 means byte 512.
        m_locations[i] = longOffsets ? u32(loca, i * 4) : quint32(u16(loca, i * 2)) * 2;
        // Each location must lie within glyf and must not be below the one before it. This keeps
        // m_locations[g + 1] - m_locations[g] a true glyph length that never wraps.
        if (m_locations[i] > quint32(m_glyf.size()) ||
            (i > 0 && m_locations[i] < m_locations[i - 1]))
            return false;
    }

    // The hinting tables are optional; an absent one comes back empty and is left out of the
    // subset.
    m_cvt = m_font.fontTable("cvt ");
    m_fpgm = m_font.fontTable("fpgm");
    m_prep = m_font.fontTable("prep");
    // With 2048 units per em, an xMin of -1024 becomes -500.
    m_box =
        QRectF(QPointF(inThousandths(s16(m_head, HeadXMin)), inThousandths(s16(m_head, HeadYMin))),
               QPointF(inThousandths(s16(m_head, HeadXMax)), inThousandths(s16(m_head, HeadYMax))));
    m_ascent = inThousandths(s16(m_hhea, HheaAscender));
    m_descent = inThousandths(s16(m_hhea, HheaDescender));
    // The OS/2 cap height is used only when the table reaches that field and the value is
    // positive; otherwise the ascent stands in.
    m_capHeight = os2.size() >= qsizetype(Os2CapHeight + 2) && s16(os2, Os2CapHeight) > 0
                      ? inThousandths(s16(os2, Os2CapHeight))
                      : m_ascent;
    const QByteArray post = m_font.fontTable("post");
    if (post.size() >= qsizetype(PostMinimumSize)) {
        // The italic angle is a signed 16.16 fixed-point number: 0xFFF40000 gives -12 degrees.
        m_italicAngle = qint32(u32(post, PostItalicAngle)) / 65536.0;
        m_fixedPitch = u32(post, PostIsFixedPitch) != 0;
    }
    return true;
}

QByteArray PdfFont::postScriptName() const
{
    // The face's own PostScript name, else its family and style; only what a PDF name may hold
    // unescaped.
    auto keep = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               c == u'-' || c == u'_';
    };
    QByteArray name;
    const QByteArray names = m_font.fontTable("name");
    // Without a name table both reads give 0, so the loop is skipped and the fallback below is
    // used.
    const std::size_t count = u16(names, NameCount);
    const std::size_t strings = u16(names, NameStringOffset);
    // Stops at the first record that yields at least one kept character.
    for (std::size_t i = 0; i < count && name.isEmpty(); ++i) {
        const std::size_t record = NameHeaderSize + i * NameRecordSize;
        const unsigned platform = u16(names, record + NameRecordPlatform);
        if (u16(names, record + NameRecordId) != PostScriptNameId ||
            (platform != MacintoshPlatform && platform != WindowsPlatform))
            continue;
        const std::size_t length = u16(names, record + NameRecordLength);
        const std::size_t at = strings + u16(names, record + NameRecordOffset);
        // A record pointing outside the table is skipped.
        if (at + length > std::size_t(names.size()))
            continue;
        // Windows names are UTF-16 big-endian, two bytes a character; Macintosh names take one
        // byte a character. A trailing odd byte is ignored.
        const std::size_t step = platform == WindowsPlatform ? 2 : 1;
        for (std::size_t c = 0; c + step <= length; c += step) {
            const char16_t unit = step == 2 ? u16(names, at + c) : quint8(names[qsizetype(at + c)]);
            if (keep(unit))
                name += char(unit);
        }
    }
    // Family "Foo Sans" and style "Bold" give "FooSans-Bold", since the spaces are dropped.
    if (name.isEmpty()) {
        for (const QChar c : m_font.familyName() + u'-' + m_font.styleName()) {
            if (keep(c.unicode()))
                name += char(c.unicode());
        }
    }
    return name;
}

QByteArray PdfFont::subset(std::vector<bool>& used) const
{
    // Sized to the glyph count.
    used.resize(m_locations.size() - 1);
    used[0] = true; // the missing glyph's own outline
    // A composite's components may themselves be composites: mark until nothing is added.
    std::vector<quint32> pending;
    for (quint32 g = 0; g < used.size(); ++g) {
        if (used[g])
            pending.push_back(g);
    }
    // Each glyph is marked before it is pushed, so it is pushed at most once; components that
    // refer back to each other cannot loop forever.
    while (!pending.empty()) {
        const quint32 g = pending.back();
        pending.pop_back();
        for (const quint32 part : componentsOf(m_glyf, m_locations[g], m_locations[g + 1])) {
            // Component numbers beyond the glyph count are ignored.
            if (part < used.size() && !used[part]) {
                used[part] = true;
                pending.push_back(part);
            }
        }
    }

    QByteArray glyf;
    // Long loca format: glyphs + 1 offsets of 4 bytes. An unused glyph gets the same offset as the
    // next glyph, so its length is zero.
    QByteArray loca((qsizetype(used.size()) + 1) * 4, '\0');
    for (std::size_t g = 0; g < used.size(); ++g) {
        put32(loca, g * 4, quint32(glyf.size()));
        if (used[g]) {
            glyf.append(m_glyf.constData() + m_locations[g], m_locations[g + 1] - m_locations[g]);
            // Padding keeps every glyph's start at a multiple of 4.
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    put32(loca, used.size() * 4, quint32(glyf.size()));
    // The head copy gets a zero checksum adjustment before the checksums are taken, and format 1
    // to match the long loca above.
    QByteArray head = m_head;
    put32(head, HeadChecksumAdjustment, 0);
    put16(head, HeadIndexToLocFormat, 1);

    // Tables in the order of their tags, as the directory lists them.
    std::vector<std::pair<const char*, const QByteArray*>> tables = {
        {"cvt ", &m_cvt}, {"fpgm", &m_fpgm}, {"glyf", &glyf},
        {"head", &head},  {"hhea", &m_hhea}, {"hmtx", &m_hmtx},
        {"loca", &loca},  {"maxp", &m_maxp}, {"prep", &m_prep}};
    // Empty tables are left out of both the directory and the file.
    std::erase_if(tables, [](const auto& table) { return table.second->isEmpty(); });
    const std::size_t count = tables.size();
    QByteArray file(qsizetype(HeaderSize + count * RecordSize), '\0');
    quint16 power = 1;
    quint16 log2 = 0;
    // power becomes the largest power of two not above count, and log2 its exponent. With 9
    // tables, power is 8 and log2 is 3, so the range shift is one record.
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    put32(file, HeaderVersion, 0x00010000);
    put16(file, HeaderTableCount, quint16(count));
    put16(file, HeaderSearchRange, quint16(power * RecordSize));
    put16(file, HeaderEntrySelector, log2);
    put16(file, HeaderRangeShift, quint16(count * RecordSize - power * RecordSize));
    std::size_t headAt = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const QByteArray& table = *tables[i].second;
        const std::size_t record = HeaderSize + i * RecordSize;
        std::copy_n(tables[i].first, 4, file.data() + record + RecordTag);
        // The checksum covers the unpadded table; the zero padding would not change it.
        put32(file, record + RecordChecksum, checksum(table));
        // Each table starts where the file ends now, which the padding below keeps at a multiple
        // of 4.
        put32(file, record + RecordOffset, quint32(file.size()));
        put32(file, record + RecordLength, quint32(table.size()));
        // Records where head lands so its checksum adjustment can be patched last.
        if (tables[i].second == &head)
            headAt = std::size_t(file.size());
        file += table;
        while (file.size() % 4)
            file.append('\0');
    }
    // The adjustment is FileChecksum minus the sum of the whole file, taken while the field is
    // still zero.
    put32(file, headAt + HeadChecksumAdjustment, FileChecksum - checksum(file));
    return file;
}

std::vector<char16_t> PdfFont::characters(const std::vector<bool>& used) const
{
    std::vector<char16_t> characters(used.size(), 0);
    // Every character of the plane but the surrogates and the control characters: a face may
    // show a tab by its blank, and a blank read back as a tab spaces the text wrongly.
    QList<QChar> chars;
    // Lists every character from U+0020 up to U+FFFF except U+007F to U+009F and the surrogates,
    // in ascending order.
    for (char32_t c = 0x20; c < 0x10000; ++c) {
        if ((c < 0x7F || c > 0x9F) && (c < 0xD800 || c > 0xDFFF))
            chars.append(QChar(char16_t(c)));
    }
    QList<quint32> glyphs(chars.size());
    int count = int(chars.size());
    // One call maps the whole list. If it fails or returns a different count, every glyph is left
    // at 0, so no text can be extracted from it.
    if (!m_font.glyphIndexesForChars(chars.constData(), int(chars.size()), glyphs.data(), &count) ||
        count != chars.size())
        return characters;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const quint32 g = glyphs[i];
        // Glyph 0 is skipped because characters the face lacks map to it. Because the list
        // ascends, the first character found for a glyph is its lowest: if U+0041 and U+0391 both
        // map to glyph 36, glyph 36 shows U+0041.
        if (g > 0 && g < used.size() && used[g] && characters[g] == 0)
            characters[g] = chars[i].unicode();
    }
    return characters;
}

QByteArray PdfFont::toUnicodeMap(const std::vector<bool>& used) const
{
    using namespace pdfsyntax;
    const std::vector<char16_t> shown = characters(used);
    std::vector<quint32> mapped;
    // Only glyphs that show some character get an entry.
    for (quint32 g = 0; g < shown.size(); ++g) {
        if (shown[g] != 0)
            mapped.push_back(g);
    }
    // Codes are two bytes, 0000 to FFFF, matching the four hex digits drawGlyphs writes for each
    // glyph number.
    QByteArray cmap("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    // At most 100 entries a block.
    for (std::size_t from = 0; from < mapped.size(); from += 100) {
        // 250 mapped glyphs give blocks of 100, 100 and 50.
        const std::size_t to = std::min(mapped.size(), from + 100);
        appendInteger(cmap, qint64(to - from));
        cmap.append(" beginbfchar\n");
        for (std::size_t i = from; i < to; ++i) {
            cmap.append('<');
            // Maps the glyph number to the single UTF-16 unit it shows.
            appendHex4(cmap, mapped[i]);
            cmap.append("> <");
            appendHex4(cmap, shown[mapped[i]]);
            cmap.append(">\n");
        }
        cmap.append("endbfchar\n");
    }
    cmap.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return cmap;
}
