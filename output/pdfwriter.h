#pragma once

// A PDF file of pages of text, written page by page into an AtomicFile: each glyph run becomes
// one text operation per line of glyphs (a TJ array of glyph numbers with the shifts that place
// them), each TrueType face is embedded once as a CID font holding only its glyphs in use, with
// their widths and the characters they show, so a reader extracts the text. Each page's content
// is compressed and written when the page ends; the memory the file takes does not grow with
// its pages.
//
// Coordinates are the painter's: device pixels from the top left corner of the printable area,
// y downwards, a glyph placed by its baseline.

#include "output/pdffont.h"
#include "store/fileio.h"
#include "store/result.h"

#include <QByteArray>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class QPrinter;

class PdfWriter
{
public:
    struct Page
    {
        QSizeF size;           // in points
        QTransform fromDevice; // device pixels to the page's points, y upwards
    };

    // The page as the printer lays it out, as Qt's PDF engine sets it up: points, y upwards,
    // the painter's origin at the corner of the printable area.
    static Page pageOf(const QPrinter& printer);

    // Writes into `file`, open; nothing is written before begin().
    PdfWriter(fileio::AtomicFile& file, const Page& page, const QString& title,
              const QString& creator);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Writes the file's header and starts the first page.
    Result<> begin();
    // Draws `count` glyphs of `font`, each at its own position; a face the file cannot embed is
    // drawn as its outlines.
    void drawGlyphs(const QRawFont& font, const quint32* glyphs, const QPointF* positions,
                    qsizetype count);
    // Fills a rectangle in black (underline and strike-out).
    void fillRect(const QRectF& rect);
    // Ends the page and starts the next one.
    Result<> newPage();
    // Ends the last page and writes the fonts, the page tree and the cross-reference table.
    Result<> finish();

private:
    struct Font;
    Font& fontFor(const QRawFont& font);
    void drawOutlines(const QRawFont& font, const quint32* glyphs, const QPointF* positions,
                      qsizetype count);
    void endText();
    void startPage();
    Result<> endPage();
    int newObject();
    void startObject(int object);
    void put(QByteArrayView bytes);
    // Writes a stream object of `data`, compressed, with more of its dictionary.
    void putStream(int object, QByteArrayView data, QByteArrayView dictionary = {});
    void writeFont(Font& font);
    Result<> status() const;

    fileio::AtomicFile& m_file;
    Page m_page;
    QString m_title;
    QString m_creator;
    qint64 m_written = 0;
    std::optional<Failure> m_failure;
    std::vector<qint64> m_offsets; // per object number, its place in the file
    std::vector<int> m_pages;      // page objects
    std::vector<std::unique_ptr<Font>> m_fonts;
    Font* m_lastFont = nullptr;

    // The page being drawn.
    QByteArray m_content;
    QByteArray m_compressed;
    bool m_inText = false;
    const Font* m_pageFont = nullptr; // the font the text state holds
    // The TJ array being written: where the next glyph would go by its width alone.
    bool m_inArray = false;
    bool m_inHex = false;
    double m_penX = 0;
    double m_lineY = 0;

    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
};
