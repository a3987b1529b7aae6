#pragma once

// A print job painted page by page: each line of the print text in its format, broken at the
// width of the printable area when it is wider, lines moved to the next page when they do not
// fit. No margins of our own, no header, footer or page number.

#include "output/charadvances.h"
#include "output/printtext.h"
#include "store/fileio.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class PrintSurface;
class QPrinter;
class QTextLine;

class PrintJob
{
public:
    // Who writes a PDF file: our own writer, or Qt's PDF engine as for any other printer (which
    // the tests compare it with). A real printer is always painted through Qt.
    enum class PdfEngine
    {
        Own,
        Qt,
    };

    // The name the job has in the print queue; it is not printed.
    static QString jobName();

    // Starts the job on `printer`; throws OutputError when the printer cannot be used. A PDF
    // file is written beside its name and put in its place by finish(), so a job that fails or
    // is given up leaves a file printed before as it was.
    explicit PrintJob(QPrinter& printer, PdfEngine engine = PdfEngine::Own);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    void print(const PrintLine& line);
    // Ends the job and hands it to the printer; throws OutputError when that fails.
    void finish();

private:
    void restoreOutputFileName();
    [[noreturn]] void fail(const QString& what);
    void newPage();
    void useFormat(const PrintFormat& format);
    // Queues a line that fits the page as its characters' own glyphs placed by m_advances,
    // unshaped; false, queueing nothing, when shaping could draw it otherwise.
    bool queueUnshaped(const QString& text, qreal baseline);
    // Draws the queued glyphs: before the face or the page changes, before anything else is
    // drawn and at the end.
    void drawQueuedGlyphs();

    QPrinter& m_printer;
    qreal m_pageWidth = 0;
    qreal m_pageHeight = 0;
    qreal m_y = 0;
    bool m_pageUsed = false;
    // The fonts of the formats met so far: a print changes between a few of them card by card.
    struct Face
    {
        PrintFormat format;
        QFont font;
        std::unique_ptr<CharAdvances> advances;
        QRawFont glyphs;          // the face the painter draws the font with on this printer
        bool plainGlyphs = false; // a character's glyph is the font's own for it, unshaped
    };
    std::vector<Face> m_faces;
    const Face* m_face = nullptr;
    std::vector<qreal> m_advances; // of the line being printed
    // Glyphs queued in the current face on the current page.
    QList<quint32> m_glyphIndexes;
    QList<QPointF> m_glyphPositions;
    QString m_name;                          // the printer or the file, as messages name it
    std::optional<fileio::AtomicFile> m_pdf; // the PDF file's stand-in until finish()
    // What the pages are drawn on: Qt's painter on the printer, or our writer of m_pdf.
    std::unique_ptr<PrintSurface> m_surface;
};
