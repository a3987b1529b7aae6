#include "output/printjob.h"

#include "output/outputerror.h"

#include <algorithm>
#include <cmath>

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

} // namespace

QString PrintJob::jobName()
{
    return QStringLiteral("Визитная карточка");
}

PrintJob::PrintJob(QPrinter& printer) : m_printer(printer), m_name(printerName(printer))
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
        m_printer.setOutputFileName(m_pdf->temporaryFileName());
    }
    if (!m_painter.begin(&m_printer)) {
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
    const auto known = std::find_if(m_faces.begin(), m_faces.end(),
                                    [&](const Face& face) { return face.format == format; });
    if (known != m_faces.end()) {
        m_face = &*known;
    } else {
        QFont font = fontOf(format);
        auto advances = std::make_unique<CharAdvances>(font, &m_printer);
        m_faces.push_back(Face{format, font, std::move(advances)});
        m_face = &m_faces.back();
    }
    m_painter.setFont(m_face->font);
}

void PrintJob::print(const PrintLine& line)
{
    useFormat(line.format);
    // A line that fits the page is drawn as it is: most lines do, and laying them out costs
    // more than the drawing. Summed advances far enough inside the page tell so without shaping
    // the line, which the drawing does once.
    const QFontMetricsF& metrics = m_face->advances->metrics();
    const qreal sum = m_face->advances->sum(line.text);
    const qreal tolerance = CharAdvances::tolerance(m_pageWidth);
    const bool fits = sum >= 0 && std::abs(sum - m_pageWidth) > tolerance
                          ? sum < m_pageWidth
                          : !line.text.contains(QLatin1Char('\t')) &&
                                metrics.horizontalAdvance(line.text) <= m_pageWidth;
    if (fits) {
        const qreal height = metrics.lineSpacing();
        if (m_pageUsed && m_y + height > m_pageHeight)
            newPage();
        m_painter.drawText(QPointF(0, m_y + metrics.ascent()), line.text);
        m_y += height;
        m_pageUsed = true;
        return;
    }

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
        textLine.draw(&m_painter, QPointF(0, m_y - textLine.y()));
        m_y += textLine.height();
        m_pageUsed = true;
    }
}

void PrintJob::newPage()
{
    if (!m_printer.newPage())
        fail(QStringLiteral("Ошибка печати на принтере"));
    m_y = 0;
    m_pageUsed = false;
}

void PrintJob::finish()
{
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
