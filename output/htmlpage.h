#pragma once

// The HTML page of cards: Windows-1251, every line ended by CR LF, a head line, 19 lines per
// card and a tail line. Values are escaped, so a card's text can never become markup.

#include "output/cardoutputvalues.h"
#include "store/fileio.h"

#include <QByteArray>
#include <QString>

// The page's first and last line, CR LF included.
QByteArray htmlHead();
QByteArray htmlTail();
// The 19 lines of one card, CR LF after each.
QByteArray htmlCard(const CardOutputValues& card);
// The same appended to `page`.
void appendHtmlCard(QByteArray& page, const CardOutputValues& card);
// The same lines of the card `record` with its boxes laid out in `boxes`, as
// appendHtmlCard(page, cardOutputValues(record, boxes)) writes them: the single-line values are
// escaped straight from the record's bytes, nothing decoded.
void appendHtmlCard(QByteArray& page, const CardRecord& record, const CardBoxes& boxes);
// `text` in Windows-1251 with &, <, > and " escaped; a character the code page cannot hold
// becomes a numeric character reference.
QByteArray htmlText(const QString& text);

// Writes a page through a temporary file renamed over it: until commit() succeeds, a page
// written before stays as it was, and a page given up leaves no temporary file. Every failure
// throws OutputError naming the page and the system error in Russian.
class HtmlPageWriter
{
public:
    explicit HtmlPageWriter(const QString& fileName);
    void addCard(const CardOutputValues& card);
    void addCard(const CardRecord& record, const CardBoxes& boxes);
    void commit();

private:
    void write(const QByteArray& bytes);
    [[noreturn]] void fail(const QString& what, const Result<>& step);

    QString m_fileName;
    fileio::AtomicFile m_file;
    QByteArray m_card;
};
