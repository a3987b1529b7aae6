#include "output/printjob.h"

#include "output/outputerror.h"
#include "output/pdfwriter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPainter>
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

// Qt's PDF engine does not report a write that failed (a full disk): a document printed to a
// file must be a regular file that ends as a PDF file ends.
bool fileIsWhole(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return true;
    const QFileInfo info(printer.outputFileName());
    if (!info.isFile())
        return false;
    QFile file(info.filePath());
    constexpr qint64 Tail = 64;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::max<qint64>(0, file.size() - Tail)))
        return false;
    return file.read(Tail).trimmed().endsWith("%%EOF");
}

} // namespace

// What the job's pages are drawn on. The job places every glyph and line; a surface draws them.
class PrintSurface
{
public:
    virtual ~PrintSurface() = default;
    // The face of what is drawn next: the font, and the face it resolves to on the printer.
    virtual void useFace(const QFont& font, const QRawFont& glyphs) = 0;
    // Glyphs of the face at their places on the page.
    virtual void drawGlyphs(const QList<quint32>& glyphs, const QList<QPointF>& positions) = 0;
    // A text shaped as the painter's drawText shapes it, unlimited in width.
    virtual void drawText(const QString& text, qreal baseline) = 0;
    // A laid-out line moved by `offset`.
    virtual void drawLine(const QTextLine& line, QPointF offset) = 0;
    virtual bool newPage() = 0;
    // Ends the last page; false when the pages were not all written.
    virtual bool finish() = 0;
};

namespace {

// Qt's painter on the printer: a real printer, or Qt's PDF engine.
class PainterSurface final : public PrintSurface
{
public:
    explicit PainterSurface(QPrinter& printer) : m_printer(printer) {}
    ~PainterSurface() override
    {
        if (m_painter.isActive()) {
            // A job left unfinished by an error or a cancel is withdrawn, not half printed.
            m_printer.abort();
            m_painter.end();
        }
    }
    PainterSurface(const PainterSurface&) = delete;
    PainterSurface& operator=(const PainterSurface&) = delete;

    bool begin() { return m_painter.begin(&m_printer); }

    void useFace(const QFont& font, const QRawFont& glyphs) override
    {
        m_painter.setFont(font);
        m_run.setRawFont(glyphs);
    }
    void drawGlyphs(const QList<quint32>& glyphs, const QList<QPointF>& positions) override
    {
        m_run.setGlyphIndexes(glyphs);
        m_run.setPositions(positions);
        m_painter.drawGlyphRun(QPointF(0, 0), m_run);
    }
    void drawText(const QString& text, qreal baseline) override
    {
        m_painter.drawText(QPointF(0, baseline), text);
    }
    void drawLine(const QTextLine& line, QPointF offset) override { line.draw(&m_painter, offset); }
    bool newPage() override { return m_printer.newPage(); }
    bool finish() override
    {
        return m_painter.end() && m_printer.printerState() != QPrinter::Error &&
               fileIsWhole(m_printer);
    }

private:
    QPrinter& m_printer;
    QPainter m_painter;
    QGlyphRun m_run; // in the current face
};

// Our writer of the PDF file: what the painter's drawText and QTextLine::draw do, as glyph runs
// and the font's underline and strike-out.
class WriterSurface final : public PrintSurface
{
public:
    WriterSurface(QPrinter& printer, fileio::AtomicFile& file)
        : m_printer(printer),
          m_writer(file, PdfWriter::pageOf(printer), PrintJob::jobName(), printer.creator())
    {
    }

    bool begin() { return bool(m_writer.begin()); }

    void useFace(const QFont& font, const QRawFont& glyphs) override
    {
        m_font = font;
        m_glyphs = glyphs;
    }
    void drawGlyphs(const QList<quint32>& glyphs, const QList<QPointF>& positions) override
    {
        m_writer.drawGlyphs(m_glyphs, glyphs.constData(), positions.constData(), glyphs.size());
    }
    void drawText(const QString& text, qreal baseline) override
    {
        QTextLayout layout(text, m_font, &m_printer);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (line.isValid())
            drawLine(line, QPointF(0, baseline - line.y() - line.ascent()));
    }
    void drawLine(const QTextLine& line, QPointF offset) override;
    bool newPage() override { return bool(m_writer.newPage()); }
    bool finish() override { return bool(m_writer.finish()); }

private:
    QPrinter& m_printer;
    PdfWriter m_writer;
    QFont m_font;
    QRawFont m_glyphs;
};

void WriterSurface::drawLine(const QTextLine& line, QPointF offset)
{
    for (const QGlyphRun& run : line.glyphRuns()) {
        QList<QPointF> positions = run.positions();
        for (QPointF& position : positions)
            position += offset;
        const QList<quint32> glyphs = run.glyphIndexes();
        m_writer.drawGlyphs(run.rawFont(), glyphs.constData(), positions.constData(),
                            glyphs.size());
    }
    if (!m_font.underline() && !m_font.strikeOut())
        return;
    // Lines of the face's own thickness where the painter draws them: the underline at the
    // face's underline position, rounded up, the strike-out a third of the ascent above the
    // baseline.
    const qreal thickness = std::max<qreal>(1, m_glyphs.lineThickness());
    const qreal baseline = offset.y() + line.y() + line.ascent();
    const qreal left = std::floor(offset.x() + line.x());
    const qreal right = std::floor(offset.x() + line.x() + line.naturalTextWidth());
    auto rule = [&](qreal y) {
        m_writer.fillRect(QRectF(left, y - thickness / 2, right - left, thickness));
    };
    if (m_font.underline())
        rule(baseline + std::ceil(m_glyphs.underlinePosition()) + 0.5);
    if (m_font.strikeOut())
        rule(baseline - m_glyphs.ascent() / 3);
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
            auto writer = std::make_unique<WriterSurface>(m_printer, *m_pdf);
            if (!writer->begin())
                fail(QStringLiteral("Не удалось начать печать на принтере"));
            m_surface = std::move(writer);
        } else {
            m_printer.setOutputFileName(m_pdf->temporaryFileName());
        }
    }
    if (!m_surface) {
        auto painter = std::make_unique<PainterSurface>(m_printer);
        if (!painter->begin()) {
            restoreOutputFileName();
            fail(QStringLiteral("Не удалось начать печать на принтере"));
        }
        m_surface = std::move(painter);
    }
    const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
    m_pageWidth = page.width();
    m_pageHeight = page.height();
}

PrintJob::~PrintJob()
{
    // A painter still at work withdraws the job; a PDF file's stand-in is removed with m_pdf.
    m_surface.reset();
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
    m_surface->useFace(m_face->font, m_face->glyphs);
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
            m_surface->drawText(line.text, baseline);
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
        m_surface->drawLine(textLine, QPointF(0, m_y - textLine.y()));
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
    m_surface->drawGlyphs(m_glyphIndexes, m_glyphPositions);
    m_glyphIndexes.clear();
    m_glyphPositions.clear();
}

void PrintJob::newPage()
{
    drawQueuedGlyphs();
    if (!m_surface->newPage())
        fail(QStringLiteral("Ошибка печати на принтере"));
    m_y = 0;
    m_pageUsed = false;
}

void PrintJob::finish()
{
    drawQueuedGlyphs();
    const bool written = m_surface->finish();
    m_surface.reset();
    restoreOutputFileName();
    if (!written || (m_pdf && !m_pdf->commit()))
        fail(QStringLiteral("Ошибка печати на принтере"));
}

void PrintJob::fail(const QString& what)
{
    throw OutputError(outputErrorText(what, m_name, QString()));
}
