#include "output/printjob.h"

#include "output/outputerror.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>

namespace {

QFont fontOf(const PrintFormat& format)
{
    QFont font(printFontFamily());
    // Where the family is missing, a fixed-pitch face keeps the labelled values lined up.
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(format.pointSize);
    font.setBold(format.bold);
    font.setItalic(format.italic);
    font.setUnderline(format.underline);
    font.setStrikeOut(format.strikeOut);
    return font;
}

QString printerName(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return printer.outputFileName();
    return printer.printerName();
}

// A PDF file can be written beside its name and renamed into place when the name is free or
// leads to a regular file; anything else (a device, a pipe) is written directly.
bool printsToReplaceableFile(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return false;
    const QFileInfo info(printer.outputFileName());
    return !info.exists() ? !info.isSymLink() : info.isFile();
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

// Whether shaping may put other glyphs than each character's own in a text of letters, digits
// and punctuation: the font's substitution table (GSUB) holds a feature the shaper applies by
// default that joins or replaces characters in context. Composition ("ccmp") touches marks
// only, which are never drawn unshaped.
bool substitutesInContext(const QRawFont& font)
{
    const QByteArray gsub = font.fontTable("GSUB");
    if (gsub.isEmpty())
        return false;
    // Header: version (4 bytes), then the offsets of the script, feature and lookup lists.
    if (gsub.size() < 10)
        return true;
    const qsizetype features = bigEndian16(gsub, 6);
    if (features + 2 > gsub.size())
        return true;
    const qsizetype count = bigEndian16(gsub, features);
    // Each feature record: a 4-byte tag and a 2-byte offset.
    if (features + 2 + count * 6 > gsub.size())
        return true;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArrayView tag(gsub.constData() + features + 2 + i * 6, 4);
        for (const char* contextual : {"liga", "clig", "calt", "rlig", "rclt"}) {
            if (tag == QByteArrayView(contextual, 4))
                return true;
        }
    }
    return false;
}

// Our writer embeds TrueType faces; a print font of another kind goes through Qt's engine.
bool writerEmbeds(const QPrinter& printer, const QFont& font)
{
    return PdfFont(QRawFont::fromFont(QFont(font, &printer))).isValid();
}

} // namespace

QString PrintJob::jobName()
{
    return QStringLiteral("Визитная карточка");
}

PrintJob::PrintJob(QPrinter& printer, PdfEngine engine)
    : m_printer(printer), m_name(printerName(printer))
{
    m_printer.setDocName(jobName());
    // The painter's origin is the corner of the printable area, which the text fills whole:
    // the page keeps only the margins the printer itself cannot print on.
    m_printer.setFullPage(false);
    m_printer.setPageMargins(m_printer.pageLayout().minimumMargins(),
                             m_printer.pageLayout().units());
    if (printsToReplaceableFile(m_printer)) {
        m_pdf.emplace(m_printer.outputFileName());
        if (!m_pdf->open())
            fail(QStringLiteral("Не удалось начать печать на принтере"));
        if (engine == PdfEngine::Own && writerEmbeds(m_printer, fontOf(PrintFormat{}))) {
            m_writer = std::make_unique<PdfWriter>(*m_pdf, PdfWriter::pageOf(m_printer), jobName(),
                                                   m_printer.creator());
            if (!m_writer->begin())
                fail(QStringLiteral("Не удалось начать печать на принтере"));
        } else {
            m_printer.setOutputFileName(m_pdf->temporaryFileName());
        }
    }
    if (!m_writer && !m_painter.begin(&m_printer)) {
        restoreOutputFileName();
        fail(QStringLiteral("Не удалось начать печать на принтере"));
    }
    const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
    m_pageWidth = page.width();
    m_pageHeight = page.height();
}

PrintJob::~PrintJob()
{
    if (m_painter.isActive()) {
        // A job left unfinished by an error or a cancel is withdrawn, not half printed; a PDF
        // file's stand-in is removed with m_pdf.
        m_printer.abort();
        m_painter.end();
    }
    restoreOutputFileName();
}

void PrintJob::restoreOutputFileName()
{
    if (m_pdf && m_printer.outputFileName() != m_name)
        m_printer.setOutputFileName(m_name);
}

void PrintJob::useFormat(const PrintFormat& format)
{
    if (m_face && m_face->format == format)
        return;
    drawQueuedGlyphs();
    const auto known = std::find_if(m_faces.begin(), m_faces.end(),
                                    [&](const Face& face) { return face.format == format; });
    if (known != m_faces.end()) {
        m_face = &*known;
    } else {
        QFont font = fontOf(format);
        auto advances = std::make_unique<CharAdvances>(font, &m_printer);
        // The face and size the painter resolves the font to on this printer.
        const QRawFont glyphs = QRawFont::fromFont(QFont(font, &m_printer));
        const bool plainGlyphs = glyphs.isValid() && !font.underline() && !font.strikeOut() &&
                                 !substitutesInContext(glyphs);
        m_faces.push_back(Face{format, font, std::move(advances), glyphs, plainGlyphs});
        m_face = &m_faces.back();
    }
    if (!m_writer)
        m_painter.setFont(m_face->font);
}

void PrintJob::print(const PrintLine& line)
{
    useFormat(line.format);
    // A line that fits the page is drawn as it is: most lines do, and laying them out costs
    // more than the drawing. Summed advances far enough inside the page tell so without shaping
    // the line.
    const QFontMetricsF& metrics = m_face->advances->metrics();
    m_advances.clear();
    const bool measured = m_face->advances->advances(line.text, m_advances);
    const qreal sum =
        measured ? std::accumulate(m_advances.begin(), m_advances.end(), qreal(0)) : qreal(-1);
    const qreal tolerance = CharAdvances::tolerance(m_pageWidth);
    const bool fits = measured && std::abs(sum - m_pageWidth) > tolerance
                          ? sum < m_pageWidth
                          : !line.text.contains(QLatin1Char('\t')) &&
                                metrics.horizontalAdvance(line.text) <= m_pageWidth;
    if (fits) {
        const qreal height = metrics.lineSpacing();
        if (m_pageUsed && m_y + height > m_pageHeight)
            newPage();
        const qreal baseline = m_y + metrics.ascent();
        if (!measured || !queueUnshaped(line.text, baseline)) {
            drawQueuedGlyphs();
            if (m_writer)
                writeShaped(line.text, baseline);
            else
                m_painter.drawText(QPointF(0, baseline), line.text);
        }
        m_y += height;
        m_pageUsed = true;
        return;
    }

    drawQueuedGlyphs();
    QTextLayout layout(line.text, m_face->font, &m_printer);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    // Lay out first: a line that does not fit on the rest of the page starts a new one.
    std::vector<QTextLine> lines;
    layout.beginLayout();
    for (;;) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLeadingIncluded(true);
        textLine.setLineWidth(m_pageWidth);
        lines.push_back(textLine);
    }
    layout.endLayout();

    for (QTextLine& textLine : lines) {
        if (m_pageUsed && m_y + textLine.height() > m_pageHeight)
            newPage();
        if (m_writer)
            writeLine(textLine, QPointF(0, m_y - textLine.y()));
        else
            textLine.draw(&m_painter, QPointF(0, m_y - textLine.y()));
        m_y += textLine.height();
        m_pageUsed = true;
    }
}

bool PrintJob::queueUnshaped(const QString& text, qreal baseline)
{
    // Shaping a line costs more than writing it into the page. Text of letters, digits and
    // punctuation in a face that substitutes nothing in context shapes to each character's own
    // glyph, placed by its advance and the kerning of each pair (m_advances, summed for the fit
    // test). The PDF engine maps glyphs back to characters by the font's own character map, so a
    // reader extracts the same text. The lines of one face on one page go into one glyph run:
    // each drawing call costs the engine a text object of its own.
    if (!m_face->plainGlyphs)
        return false;
    const qsizetype start = m_glyphIndexes.size();
    m_glyphIndexes.resize(start + text.size());
    int glyphCount = int(text.size());
    if (!m_face->glyphs.glyphIndexesForChars(text.constData(), int(text.size()),
                                             m_glyphIndexes.data() + start, &glyphCount) ||
        glyphCount != text.size() ||
        // A character the face lacks is drawn by another face, which only shaping picks.
        std::find(m_glyphIndexes.begin() + start, m_glyphIndexes.end(), 0u) !=
            m_glyphIndexes.end()) {
        m_glyphIndexes.resize(start);
        return false;
    }
    qreal x = 0;
    for (const qreal advance : m_advances) {
        m_glyphPositions.append(QPointF(x, baseline));
        x += advance;
    }
    return true;
}

void PrintJob::drawQueuedGlyphs()
{
    if (m_glyphIndexes.isEmpty())
        return;
    if (m_writer) {
        m_writer->drawGlyphs(m_face->glyphs, m_glyphIndexes.constData(),
                             m_glyphPositions.constData(), m_glyphIndexes.size());
        m_glyphIndexes.clear();
        m_glyphPositions.clear();
        return;
    }
    m_run.setRawFont(m_face->glyphs);
    m_run.setGlyphIndexes(m_glyphIndexes);
    m_run.setPositions(m_glyphPositions);
    m_painter.drawGlyphRun(QPointF(0, 0), m_run);
    m_glyphIndexes.clear();
    m_glyphPositions.clear();
}

void PrintJob::writeShaped(const QString& text, qreal baseline)
{
    // Unlimited in width, as the painter draws a text at a point.
    QTextLayout layout(text, m_face->font, &m_printer);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (line.isValid())
        writeLine(line, QPointF(0, baseline - line.y() - line.ascent()));
}

void PrintJob::writeLine(const QTextLine& line, QPointF offset)
{
    for (const QGlyphRun& run : line.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions)
            position += offset;
        const QList<quint32> glyphs = run.glyphIndexes();
        m_writer->drawGlyphs(run.rawFont(), glyphs.constData(), positions.constData(),
                             glyphs.size());
    }
    const QFont& font = m_face->font;
    if (!font.underline() && !font.strikeOut())
        return;
    // Lines of the face's own thickness where the painter draws them: the underline at the
    // face's underline position, rounded up, the strike-out a third of the ascent above the
    // baseline.
    const QRawFont& face = m_face->glyphs;
    const qreal thickness = std::max<qreal>(1, face.lineThickness());
    const qreal baseline = offset.y() + line.y() + line.ascent();
    const qreal left = std::floor(offset.x() + line.x());
    const qreal right = std::floor(offset.x() + line.x() + line.naturalTextWidth());
    auto rule = [&](qreal y) {
        m_writer->fillRect(QRectF(left, y - thickness / 2, right - left, thickness));
    };
    if (font.underline())
        rule(baseline + std::ceil(face.underlinePosition()) + 0.5);
    if (font.strikeOut())
        rule(baseline - face.ascent() / 3);
}

void PrintJob::newPage()
{
    drawQueuedGlyphs();
    if (m_writer) {
        if (!m_writer->newPage())
            fail(QStringLiteral("Ошибка печати на принтере"));
        m_y = 0;
        m_pageUsed = false;
        return;
    }
    if (!m_printer.newPage())
        fail(QStringLiteral("Ошибка печати на принтере"));
    m_y = 0;
    m_pageUsed = false;
}

void PrintJob::finish()
{
    drawQueuedGlyphs();
    if (m_writer) {
        const bool written = bool(m_writer->finish());
        m_writer.reset();
        if (!written || !m_pdf->commit())
            fail(QStringLiteral("Ошибка печати на принтере"));
        return;
    }
    const bool ended = m_painter.end() && m_printer.printerState() != QPrinter::Error;
    const bool whole = ended && fileIsWhole();
    restoreOutputFileName();
    if (!whole || (m_pdf && !m_pdf->commit()))
        fail(QStringLiteral("Ошибка печати на принтере"));
}

bool PrintJob::fileIsWhole() const
{
    // The PDF writer does not report a write that failed (a full disk): a document printed to a
    // file must be a regular file that ends as a PDF file ends.
    if (m_printer.outputFormat() != QPrinter::PdfFormat || m_printer.outputFileName().isEmpty())
        return true;
    const QFileInfo info(m_printer.outputFileName());
    if (!info.isFile())
        return false;
    QFile file(info.filePath());
    constexpr qint64 Tail = 64;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::max<qint64>(0, file.size() - Tail)))
        return false;
    return file.read(Tail).trimmed().endsWith("%%EOF");
}

void PrintJob::fail(const QString& what)
{
    throw OutputError(outputErrorText(what, m_name, QString()));
}
