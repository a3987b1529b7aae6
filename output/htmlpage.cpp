#include "output/htmlpage.h"

#include "output/outputerror.h"
#include "store/cp1251.h"

namespace {

const QByteArray Crlf("\r\n");

// Display lines 1 to 3 of a box, always joined by two "<BR>", also around empty lines.
QByteArray joined(const QStringList& lines)
{
    QByteArray bytes;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            bytes += "<BR>";
        if (i < lines.size())
            bytes += htmlText(lines.at(i));
    }
    return bytes;
}

QByteArray line(const char* text)
{
    return QByteArray(text) + Crlf;
}

} // namespace

QByteArray htmlText(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() + 16);
    // Runs of plain characters are encoded at once; the rest one by one.
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes += cp1251::encode(QStringView(text).sliced(runStart, end - runStart));
        runStart = end + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char* entity = nullptr;
        switch (c.unicode()) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\r':
            // CR LF, a lone CR and a lone LF are each one break: the page's lines all end in
            // CR LF, and the value shows its lines as the card view does.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                flush(i);
                continue;
            }
            entity = "<BR>";
            break;
        case '\n':
            entity = "<BR>";
            break;
        default:
            if (cp1251::canEncode(c))
                continue;
        }
        flush(i);
        if (entity)
            bytes += entity;
        else
            bytes += "&#" + QByteArray::number(c.unicode()) + ';';
    }
    flush(text.size());
    return bytes;
}

QByteArray htmlHead()
{
    // The character set is declared, or a browser outside a Russian locale guesses another.
    return cp1251::encode(u"<html><head><meta charset=\"windows-1251\"><title>Визитки</title>"
                          u"</head><body BGCOLOR=#55AAEE>") +
           Crlf;
}

QByteArray htmlTail()
{
    return line("</body></html>");
}

QByteArray htmlCard(const CardOutputValues& card)
{
    QByteArray page;
    page.reserve(1024);
    page += line("  <table BGCOLOR=#40A0EE BORDER=1 WIDTH=\"350\"><tr><td>");
    page += line("   <table BGCOLOR=#E4F9FF CELLSPACING=2 CELLPADDING=0 COLS=2 WIDTH=100% "
                 "HEIGHT=100% >");
    page += line("     <tr><td ALIGN=RIGHT COLSPAN=\"2\">");
    page += "     <b><font color=\"#000099\">" + htmlText(card.organization) +
            "&nbsp; </font></b>" + Crlf;
    page += line("     </td></tr>");
    page += line("     <tr><td ALIGN=CENTER COLSPAN=\"2\">");
    page += "     <b><font face=\"Times New Roman Cyr\" color=\"#CC33CC\" size=+1>" +
            htmlText(card.surname) + ' ' + htmlText(card.givenNames) + "</font></b>" + Crlf;
    page += line("     </td></tr>");
    page += line("     <tr><td ALIGN=CENTER COLSPAN=\"2\">");
    page += "     <font size=-1>" + htmlText(card.position) + "</font><BR><hr>" + Crlf;
    page += line("     </td></tr>");
    page += "     <tr><td WIDTH=\"70%\"><font face=\"Arial Cyr\" size=-1>" + joined(card.address) +
            "</font></td>" + Crlf;
    page += "     <td WIDTH=\"30%\" ALIGN=RIGHT><font face=\"Arial Cyr\" size=-1>" +
            joined(card.phone) + "</font></td></tr>" + Crlf;
    page += "     <tr><td VALIGN=TOP WIDTH=\"70%\"><HR><font face=\"Arial Cyr\" size=-1>" +
            joined(card.comments) + "</font></td>" + Crlf;
    page += "     <td VALIGN=TOP WIDTH=\"30%\" ALIGN=RIGHT><HR><font size=-1>" +
            htmlText(card.birthDate) + "</font><BR>" + Crlf;
    // The anchor's start tag has no ">": the address follows once more as visible text. An
    // address has no line breaks: the link takes its lines run together.
    QString address = card.email;
    address.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    page += "     <A HREF=\"mailto:" + htmlText(address) + "\"</A><font size=-1>" +
            htmlText(card.email) + "</font></td>" + Crlf;
    page += line("     </tr>");
    page += line("   </table>");
    page += line("  </td></tr></table><BR>");
    return page;
}

HtmlPageWriter::HtmlPageWriter(const QString& fileName) : m_fileName(fileName), m_file(fileName)
{
    if (const Result<> opened = m_file.open(); !opened)
        fail(QStringLiteral("Не удалось создать файл"), opened);
    write(htmlHead());
}

void HtmlPageWriter::addCard(const CardOutputValues& card)
{
    write(htmlCard(card));
}

void HtmlPageWriter::commit()
{
    write(htmlTail());
    if (const Result<> committed = m_file.commit(); !committed)
        fail(QStringLiteral("Ошибка записи в файл"), committed);
}

void HtmlPageWriter::write(const QByteArray& bytes)
{
    if (const Result<> written = m_file.write(bytes); !written)
        fail(QStringLiteral("Ошибка записи в файл"), written);
}

void HtmlPageWriter::fail(const QString& what, const Result<>& step)
{
    // A failed call has already removed the temporary file.
    throw OutputError(outputErrorText(what, m_fileName, step.failure().message));
}
