/*
 * Writes a PDF file straight to an AtomicFile in one pass. begin() writes the header and opens the
 * first page. drawGlyphs(), drawOutlines() and fillRect() append operators, in device pixels, to
 * the current page's content buffer. endPage() or newPage() writes that buffer as a compressed
 * stream followed by its page object. finish() writes the embedded font subsets, the shared
 * resources, the page tree, the information dictionary, the catalog and the cross-reference table.
 * Objects 1 to 4 are referred to from the start but written last, and every object's byte offset
 * is recorded as it is written. The first write failure is kept, later writes are skipped, and
 * status() reports it.
 */
#include "output/pdfwriter.h"

#include "output/pdfsyntax.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <zlib.h>

using namespace pdfsyntax;

namespace {

// The objects every file has; the others are numbered as they are written.
constexpr int CatalogObject = 1;
constexpr int PagesObject = 2;
constexpr int ResourcesObject = 3;
constexpr int InfoObject = 4;
// m_offsets starts with this many entries, so the first newObject() returns 5; entry 0 is the
// free-list head of the cross-reference table.
constexpr int FirstFreeObject = 5;

// How far a glyph may lie from its place, in device pixels, before a shift puts it back:
// 1/24,000 of an inch at the printer's 1200 dots an inch.
constexpr double MaximalDrift = 0.05;

// Bytes gathered before they are handed to the file, for the long lists written at the end.
constexpr qsizetype Piece = 64 * 1024;

// The subset prefix of a font's name: six capital letters, one name per font of the file.
QByteArray subsetTag(int index)
{
    // The index is written as three base-26 letters after the fixed prefix: index 27 gives A, B,
    // B.
    QByteArray tag("KDL");
    for (int place : {676, 26, 1})
        tag.append(char('A' + (index / place) % 26));
    return tag;
}

} // namespace

struct PdfWriter::Font
{
    explicit Font(const QRawFont& font, int number) : pdf(font), index(number)
    {
        // The pixel size is also the Tf size, since the page's cm maps device pixels.
        size = font.pixelSize();
        // An invalid face leaves used and widths empty; drawGlyphs sends it to drawOutlines before
        // either is touched.
        if (pdf.isValid()) {
            used.assign(std::size_t(pdf.glyphCount()), false);
            widths.assign(used.size(), std::numeric_limits<double>::quiet_NaN());
        }
    }

    // A glyph's advance at this size as the painter places it (hinted, unlike the advance the
    // font states), in thousandths of the size and rounded as the file states it: a line of
    // glyphs placed by their advances then needs no shift between them.
    double width(quint32 glyph)
    {
        double& known = widths[glyph];
        if (std::isnan(known)) {
            const QList<QPointF> advance = pdf.rawFont().advancesForGlyphIndexes({glyph});
            // An advance of 6.1 pixels at size 12 gives 508.333, which is what appendReal writes
            // to /W.
            known = advance.isEmpty() ? 0.0 : std::round(advance[0].x() / size * 1e6) / 1000.0;
        }
        return known;
    }

    PdfFont pdf;
    int index;
    double size;
    std::vector<bool> used;
    std::vector<double> widths; // per glyph, NaN until used
    int object = 0;             // the Type0 font, numbered when written
};

// One compressor for the whole file: setting one up costs more than a page's content.
struct PdfWriter::Deflater
{
    // Level 1, the fastest compression.
    Deflater() { ready = deflateInit(&stream, 1) == Z_OK; }
    ~Deflater()
    {
        if (ready)
            deflateEnd(&stream);
    }
    bool compress(QByteArrayView in, QByteArray& out)
    {
        // Each stream starts from a reset state, so each is a complete zlib stream on its own.
        if (!ready || deflateReset(&stream) != Z_OK)
            return false;
        // deflateBound makes room for the worst case, so a single Z_FINISH call can finish. If it
        // does not, the caller writes the data uncompressed.
        out.resize(qsizetype(deflateBound(&stream, uLong(in.size()))));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = uInt(in.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            return false;
        // total_out counts only the bytes written since the reset.
        out.resize(qsizetype(stream.total_out));
        return true;
    }

    z_stream stream{};
    bool ready = false;
};

PdfWriter::PdfWriter(fileio::AtomicFile& file, const Page& page, const QString& title,
                     const QString& creator)
    : m_file(file), m_page(page), m_title(title), m_creator(creator), m_offsets(FirstFreeObject, 0),
      m_deflater(std::make_unique<Deflater>())
{
}

PdfWriter::~PdfWriter() = default;

PdfWriter::Page PdfWriter::pageOf(const QPrinter& printer)
{
    const QPageLayout layout = printer.pageLayout();
    const qreal resolution = printer.resolution();
    Page page;
    page.size = layout.fullRectPoints().size();
    const qreal scale = 72.0 / resolution;
    // Scales device pixels to points and flips y, because PDF's origin is at the bottom left: at
    // 1200 dpi the scale is 0.06, and device y 0 lands at the page's height.
    page.fromDevice = QTransform(scale, 0, 0, -scale, 0, page.size.height());
    if (layout.mode() != QPageLayout::FullPageMode) {
        const QRect paint = layout.paintRectPixels(int(resolution));
        // Outside full-page mode the painter's origin is the paint rectangle's corner.
        // QTransform::translate applies the shift in device pixels before the scale and flip.
        page.fromDevice.translate(paint.left(), paint.top());
    }
    return page;
}

Result<> PdfWriter::begin()
{
    // The second line's bytes above 127 tell a transfer program the file is binary.
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Gives the drawing calls a page buffer to write into.
    startPage();
    return status();
}

Result<> PdfWriter::status() const
{
    if (m_failure)
        return *m_failure;
    return {};
}

void PdfWriter::put(QByteArrayView bytes)
{
    // After a failure nothing more is written.
    if (m_failure)
        return;
    if (Result<> written = m_file.write(bytes); !written)
        m_failure = written.failure();
    // m_written is the running file offset that startObject() and the cross-reference table
    // record.
    m_written += bytes.size();
}

int PdfWriter::newObject()
{
    // The number is reserved with offset 0 and gets its offset in startObject(). This lets an
    // object be referenced before it is written, as a page's contents are.
    m_offsets.push_back(0);
    return int(m_offsets.size()) - 1;
}

void PdfWriter::startObject(int object)
{
    m_offsets[std::size_t(object)] = m_written;
    QByteArray head;
    appendInteger(head, object);
    head.append(" 0 obj\n");
    put(head);
}

void PdfWriter::putStream(int object, QByteArrayView data, QByteArrayView dictionary)
{
    // If compression fails, the raw bytes are written and /Filter is left out. m_compressed is
    // reused from stream to stream.
    const bool compressed = m_deflater->compress(data, m_compressed);
    const QByteArrayView body = compressed ? QByteArrayView(m_compressed) : data;
    startObject(object);
    QByteArray head("<< /Length ");
    appendInteger(head, body.size());
    if (compressed)
        head.append(" /Filter /FlateDecode");
    // Extra entries must begin with a space, as " /Length1 N" does.
    head.append(dictionary);
    head.append(" >>\nstream\n");
    put(head);
    put(body);
    put("\nendstream\nendobj\n");
}

PdfWriter::Font& PdfWriter::fontFor(const QRawFont& font)
{
    // Consecutive runs usually share a face, so the last one is checked before the list is
    // searched.
    if (m_lastFont && m_lastFont->pdf.rawFont() == font)
        return *m_lastFont;
    for (const auto& known : m_fonts) {
        if (known->pdf.rawFont() == font) {
            m_lastFont = known.get();
            return *m_lastFont;
        }
    }
    // The index is the font's position in m_fonts; it names the font /F<index> and chooses its
    // subset tag. The unique_ptr keeps each Font's address fixed for m_lastFont and m_pageFont.
    m_fonts.push_back(std::make_unique<Font>(font, int(m_fonts.size())));
    m_lastFont = m_fonts.back().get();
    return *m_lastFont;
}

void PdfWriter::startPage()
{
    m_content.clear();
    // The q and cm make every later coordinate a device pixel. endPage() closes them with Q.
    m_content.append("q ");
    const QTransform& m = m_page.fromDevice;
    for (const double value : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()}) {
        appendReal(m_content, value);
        m_content.append(' ');
    }
    m_content.append("cm\n");
    // No text object or font is open on a new page, so the first text run writes BT and Tf again.
    m_inText = false;
    m_pageFont = nullptr;
}

void PdfWriter::endText()
{
    // Closes the hex string, then the TJ array, then the text object, in the order they were
    // opened. The font is forgotten so the next text object states it again.
    if (m_inHex)
        m_content.append('>');
    if (m_inArray)
        m_content.append("] TJ\n");
    m_inHex = m_inArray = false;
    if (m_inText)
        m_content.append("ET\n");
    m_inText = false;
    m_pageFont = nullptr;
}

void PdfWriter::drawGlyphs(const QRawFont& font, const quint32* glyphs, const QPointF* positions,
                           qsizetype count)
{
    Font& f = fontFor(font);
    // A face that cannot be embedded is drawn as filled outlines instead.
    if (!f.pdf.isValid()) {
        drawOutlines(font, glyphs, positions, count);
        return;
    }
    if (!m_inText) {
        m_content.append("BT\n");
        m_inText = true;
    }
    auto closeArray = [this] {
        if (m_inHex)
            m_content.append('>');
        if (m_inArray)
            m_content.append("] TJ\n");
        m_inHex = m_inArray = false;
    };
    if (m_pageFont != &f) {
        // Tf cannot stand inside a TJ array, so the open array is closed first.
        closeArray();
        m_content.append("/F");
        appendInteger(m_content, f.index);
        m_content.append(' ');
        appendReal(m_content, f.size);
        m_content.append(" Tf\n");
        m_pageFont = &f;
    }
    // Text space is the painter's, flipped back upright: a shift in a TJ array is in thousandths
    // of the font's size.
    const double scale = f.size / 1000.0;
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 glyph = glyphs[i];
        // Glyph numbers beyond the face's glyph count are skipped.
        if (glyph >= f.used.size())
            continue;
        f.used[glyph] = true;
        const double x = positions[i].x();
        const double y = positions[i].y();
        // A new baseline, or no open array, starts a new text matrix at the glyph's position. The
        // -1 turns the glyphs upright again under the page's flipped cm.
        if (!m_inArray || y != m_lineY) {
            closeArray();
            m_content.append("1 0 0 -1 ");
            appendReal(m_content, x);
            m_content.append(' ');
            appendReal(m_content, y);
            m_content.append(" Tm [");
            m_inArray = true;
            m_penX = x;
            m_lineY = y;
        } else if (std::abs(m_penX - x) > MaximalDrift) {
            const double shift = std::round((m_penX - x) / scale * 1000.0) / 1000.0;
            // Numbers may only stand between strings, so the open hex string is closed first.
            if (m_inHex)
                m_content.append('>');
            m_inHex = false;
            appendReal(m_content, shift);
            m_penX -= shift * scale;
        }
        if (!m_inHex) {
            m_content.append('<');
            m_inHex = true;
        }
        appendHex4(m_content, glyph);
        // The pen moves by the same rounded width that /W states, so a reader places the glyph
        // where the pen expects it.
        m_penX += f.width(glyph) * scale;
    }
}

void PdfWriter::drawOutlines(const QRawFont& font, const quint32* glyphs, const QPointF* positions,
                             qsizetype count)
{
    // Path operators are not allowed inside a text object.
    endText();
    for (qsizetype i = 0; i < count; ++i) {
        const QPainterPath path = font.pathForGlyph(glyphs[i]).translated(positions[i]);
        for (int e = 0; e < path.elementCount(); ++e) {
            const QPainterPath::Element element = path.elementAt(e);
            // A curve element is followed by two elements holding its remaining points; all three
            // are written together and then skipped.
            const int points = element.isCurveTo() ? 3 : 1;
            for (int p = 0; p < points; ++p) {
                const QPainterPath::Element at = path.elementAt(e + p);
                appendReal(m_content, at.x);
                m_content.append(' ');
                appendReal(m_content, at.y);
                m_content.append(' ');
            }
            m_content.append(element.isMoveTo() ? "m\n" : element.isLineTo() ? "l\n" : "c\n");
            e += points - 1;
        }
        if (path.elementCount() > 0)
            m_content.append(path.fillRule() == Qt::WindingFill ? "f\n" : "f*\n");
    }
}

void PdfWriter::fillRect(const QRectF& rect)
{
    endText();
    for (const double value : {rect.x(), rect.y(), rect.width(), rect.height()}) {
        appendReal(m_content, value);
        m_content.append(' ');
    }
    // Written in device pixels, which the page's cm maps to points.
    m_content.append("re f\n");
}

Result<> PdfWriter::endPage()
{
    endText();
    // Undoes the page's q and cm.
    m_content.append("Q\n");
    // The contents stream is written first so the page object can refer to it. Every page shares
    // resource object 3, which finish() fills.
    const int contents = newObject();
    putStream(contents, m_content);
    const int page = newObject();
    startObject(page);
    QByteArray dictionary("<< /Type /Page /Parent ");
    dictionary += objectReference(PagesObject);
    dictionary += " /MediaBox [0 0 ";
    appendReal(dictionary, m_page.size.width());
    dictionary += ' ';
    appendReal(dictionary, m_page.size.height());
    dictionary += "] /Resources " + objectReference(ResourcesObject);
    dictionary += " /Contents " + objectReference(contents) + " >>\nendobj\n";
    put(dictionary);
    m_pages.push_back(page);
    return status();
}

Result<> PdfWriter::newPage()
{
    const Result<> ended = endPage();
    // The next page is opened even when ending this one failed; that failure is returned.
    startPage();
    return ended;
}

void PdfWriter::writeFont(Font& f)
{
    const QByteArray name = "/" + subsetTag(f.index) + "+" + f.pdf.postScriptName();
    // subset() adds component glyphs to its own copy. f.used keeps only the glyphs actually drawn,
    // so /W and the ToUnicode map list just those.
    std::vector<bool> inProgram = f.used;
    const QByteArray program = f.pdf.subset(inProgram);
    const int fontFile = newObject();
    QByteArray length1(" /Length1 ");
    // /Length1 is the program's length before compression.
    appendInteger(length1, program.size());
    putStream(fontFile, program, length1);

    // What each glyph drawn shows, for a reader that extracts the text.
    const int toUnicode = newObject();
    putStream(toUnicode, f.pdf.toUnicodeMap(f.used));

    const int descriptor = newObject();
    startObject(descriptor);
    QByteArray text("<< /Type /FontDescriptor /FontName " + name + " /Flags ");
    // Symbolic (its own glyph set), fixed pitch and italic as the face is.
    appendInteger(text, 4 | (f.pdf.fixedPitch() ? 1 : 0) | (f.pdf.italicAngle() != 0 ? 64 : 0));
    text.append(" /FontBBox [");
    const QRectF box = f.pdf.boundingBox();
    // The box is not flipped, so top() is yMin and the entries come out as xMin yMin xMax yMax.
    for (const double value : {box.left(), box.top(), box.right(), box.bottom()}) {
        appendReal(text, value);
        text.append(' ');
    }
    text.append("] /ItalicAngle ");
    appendReal(text, f.pdf.italicAngle());
    text.append(" /Ascent ");
    appendReal(text, f.pdf.ascent());
    text.append(" /Descent ");
    appendReal(text, f.pdf.descent());
    text.append(" /CapHeight ");
    appendReal(text, f.pdf.capHeight());
    text.append(" /StemV 80 /FontFile2 " + objectReference(fontFile) + " >>\nendobj\n");
    put(text);

    const int cidFont = newObject();
    startObject(cidFont);
    // Identity CIDToGIDMap makes every CID its glyph number, matching the Identity-H codes that
    // drawGlyphs writes.
    text = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
           " /FontDescriptor " +
           objectReference(descriptor) + " /CIDToGIDMap /Identity /W [";
    // Runs of glyph numbers in a row, each with its widths.
    for (quint32 g = 0; g < f.used.size(); ++g) {
        if (!f.used[g])
            continue;
        appendInteger(text, g);
        text.append(" [");
        for (; g < f.used.size() && f.used[g]; ++g) {
            appendReal(text, f.width(g));
            text.append(' ');
        }
        text.append("] ");
    }
    text.append("] >>\nendobj\n");
    put(text);

    // A non-zero object number marks the font as written for the resource dictionary.
    f.object = newObject();
    startObject(f.object);
    put("<< /Type /Font /Subtype /Type0 /BaseFont " + name +
        " /Encoding /Identity-H /DescendantFonts [" + objectReference(cidFont) + "] /ToUnicode " +
        objectReference(toUnicode) + " >>\nendobj\n");
}

Result<> PdfWriter::finish()
{
    (void)endPage();
    for (const auto& font : m_fonts) {
        // A face that could not be embedded was drawn as outlines and gets no font objects.
        if (font->pdf.isValid())
            writeFont(*font);
    }

    startObject(ResourcesObject);
    QByteArray text("<< /Font << ");
    for (const auto& font : m_fonts) {
        if (font->object == 0)
            continue;
        text.append("/F");
        appendInteger(text, font->index);
        text.append(' ' + objectReference(font->object) + ' ');
    }
    text.append(">> /ProcSet [/PDF /Text] >>\nendobj\n");
    put(text);

    startObject(PagesObject);
    text = "<< /Type /Pages /Count ";
    appendInteger(text, qint64(m_pages.size()));
    text.append(" /Kids [");
    for (const int page : m_pages) {
        text.append(objectReference(page) + ' ');
        // Long lists are handed to the file in pieces rather than built whole.
        if (text.size() > Piece) {
            put(text);
            text.clear();
        }
    }
    text.append("] >>\nendobj\n");
    put(text);

    startObject(InfoObject);
    // The creation date is UTC, which the trailing Z states.
    text = "<< /Title " + textString(m_title) + " /Creator " + textString(m_creator) +
           " /CreationDate (D:" +
           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
           "Z) >>\nendobj\n";
    put(text);

    startObject(CatalogObject);
    put("<< /Type /Catalog /Pages " + objectReference(PagesObject) + " >>\nendobj\n");

    // The cross-reference table: each entry exactly 20 bytes.
    const qint64 table = m_written;
    // One subsection from object 0 covers every number handed out.
    text = "xref\n0 ";
    appendInteger(text, qint64(m_offsets.size()));
    text.append("\n0000000000 65535 f \n");
    for (std::size_t object = 1; object < m_offsets.size(); ++object) {
        char entry[21];
        // Ten-digit offset, five-digit generation, n, space and newline make 20 bytes. snprintf's
        // terminator, the 21st byte, is not copied.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", m_offsets[object]);
        text.append(entry, 20);
        if (text.size() > Piece) {
            put(text);
            text.clear();
        }
    }
    text.append("trailer\n<< /Size ");
    appendInteger(text, qint64(m_offsets.size()));
    text.append(" /Root " + objectReference(CatalogObject) + " /Info " +
                objectReference(InfoObject) + " >>\nstartxref\n");
    // startxref gives the offset where "xref" begins.
    appendInteger(text, table);
    text.append("\n%%EOF\n");
    put(text);
    return status();
}
