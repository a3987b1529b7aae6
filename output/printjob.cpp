#include "output/printjob.h"

#include "output/outputerror.h"

#include <algorithm>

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

} // namespace

QString PrintJob::jobName()
{
    return QStringLiteral("Визитная карточка");
}

PrintJob::PrintJob(QPrinter& printer) : m_printer(printer)
{
    m_printer.setDocName(jobName());
    // The painter's origin is the corner of the printable area, which the text fills whole:
    // the page keeps only the margins the printer itself cannot print on.
    m_printer.setFullPage(false);
    m_printer.setPageMargins(m_printer.pageLayout().minimumMargins(),
                             m_printer.pageLayout().units());
    if (!m_painter.begin(&m_printer))
        fail(QStringLiteral("Не удалось начать печать на принтере"));
    const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
    m_pageWidth = page.width();
    m_pageHeight = page.height();
}

PrintJob::~PrintJob()
{
    if (m_painter.isActive()) {
        // A job left unfinished by an error is withdrawn, not half printed.
        m_printer.abort();
        m_painter.end();
    }
}

void PrintJob::useFormat(const PrintFormat& format)
{
    if (m_font && m_format == format)
        return;
    m_format = format;
    m_font = fontOf(format);
    m_metrics.emplace(*m_font, &m_printer);
    m_painter.setFont(*m_font);
}

void PrintJob::print(const PrintLine& line)
{
    useFormat(line.format);
    // A line that fits the page is drawn as it is: most lines do, and laying them out costs
    // more than the drawing.
    if (!line.text.contains(QLatin1Char('\t')) &&
        m_metrics->horizontalAdvance(line.text) <= m_pageWidth) {
        const qreal height = m_metrics->lineSpacing();
        if (m_pageUsed && m_y + height > m_pageHeight)
            newPage();
        m_painter.drawText(QPointF(0, m_y + m_metrics->ascent()), line.text);
        m_y += height;
        m_pageUsed = true;
        return;
    }

    QTextLayout layout(line.text, *m_font, &m_printer);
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
    if (!m_painter.end() || m_printer.printerState() == QPrinter::Error || !fileIsWhole())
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
    throw OutputError(outputErrorText(what, printerName(m_printer), QString()));
}
