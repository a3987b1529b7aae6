#include "output/htmlpage.h"

#include "output/outputerror.h"
#include "store/cp1251.h"

#include <cstring>

namespace {

const QByteArray Crlf("\r\n");

// `text` escaped and encoded onto the end of `bytes`. Each character is encoded alone: a run of
// characters the code page holds needs no composing, and any other is a reference of its own.
void appendText(QByteArray& bytes, QStringView text)
{
    // Written in place: no character takes more than "&#65535;".
    const qsizetype start = bytes.size();
    bytes.resize(start + text.size() * 8);
    char* out = bytes.data() + start;
    auto put = [&out](const char* piece, std::size_t length) {
        std::memcpy(out, piece, length);
        out += length;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case '&':
            put("&amp;", 5);
            break;
        case '<':
            put("&lt;", 4);
            break;
        case '>':
            put("&gt;", 4);
            break;
        case '"':
            put("&quot;", 6);
            break;
        case '\r':
            // CR LF, a lone CR and a lone LF are each one break: the page's lines all end in
            // CR LF, and the value shows its lines as the card view does.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                break;
            put("<BR>", 4);
            break;
        case '\n':
            put("<BR>", 4);
            break;
        default:
            if (const int b = cp1251::encodeChar(c); b >= 0) {
                *out++ = char(b);
            } else {
                const QByteArray number = QByteArray::number(c.unicode());
                put("&#", 2);
                put(number.constData(), std::size_t(number.size()));
                put(";", 1);
            }
        }
    }
    bytes.resize(out - bytes.constData());
}

// Display lines 1 to 3 of a box, always joined by two "<BR>", also around empty lines.
void appendJoined(QByteArray& bytes, const QStringList& lines)
{
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            bytes += "<BR>";
        if (i < lines.size())
            appendText(bytes, lines.at(i));
    }
}

// A literal piece of the page, by its known length.
template <std::size_t N> void appendPiece(QByteArray& bytes, const char (&text)[N])
{
    const qsizetype at = bytes.size();
    bytes.resize(at + qsizetype(N - 1));
    std::memcpy(bytes.data() + at, text, N - 1);
}

template <std::size_t N> void appendLine(QByteArray& bytes, const char (&text)[N])
{
    appendPiece(bytes, text);
    appendPiece(bytes, "\r\n");
}

} // namespace

QByteArray htmlText(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() + 16);
    appendText(bytes, text);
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
    QByteArray bytes;
    appendLine(bytes, "</body></html>");
    return bytes;
}

QByteArray htmlCard(const CardOutputValues& card)
{
    QByteArray page;
    appendHtmlCard(page, card);
    return page;
}

void appendHtmlCard(QByteArray& page, const CardOutputValues& card)
{
    page.reserve(page.size() + 1024);
    appendLine(page, "  <table BGCOLOR=#40A0EE BORDER=1 WIDTH=\"350\"><tr><td>");
    appendLine(page, "   <table BGCOLOR=#E4F9FF CELLSPACING=2 CELLPADDING=0 COLS=2 WIDTH=100% "
                     "HEIGHT=100% >");
    appendLine(page, "     <tr><td ALIGN=RIGHT COLSPAN=\"2\">");
    appendPiece(page, "     <b><font color=\"#000099\">");
    appendText(page, card.organization);
    appendLine(page, "&nbsp; </font></b>");
    appendLine(page, "     </td></tr>");
    appendLine(page, "     <tr><td ALIGN=CENTER COLSPAN=\"2\">");
    appendPiece(page, "     <b><font face=\"Times New Roman Cyr\" color=\"#CC33CC\" size=+1>");
    appendText(page, card.surname);
    appendPiece(page, " ");
    appendText(page, card.givenNames);
    appendLine(page, "</font></b>");
    appendLine(page, "     </td></tr>");
    appendLine(page, "     <tr><td ALIGN=CENTER COLSPAN=\"2\">");
    appendPiece(page, "     <font size=-1>");
    appendText(page, card.position);
    appendLine(page, "</font><BR><hr>");
    appendLine(page, "     </td></tr>");
    appendPiece(page, "     <tr><td WIDTH=\"70%\"><font face=\"Arial Cyr\" size=-1>");
    appendJoined(page, card.address);
    appendLine(page, "</font></td>");
    appendPiece(page, "     <td WIDTH=\"30%\" ALIGN=RIGHT><font face=\"Arial Cyr\" size=-1>");
    appendJoined(page, card.phone);
    appendLine(page, "</font></td></tr>");
    appendPiece(page,
                "     <tr><td VALIGN=TOP WIDTH=\"70%\"><HR><font face=\"Arial Cyr\" size=-1>");
    appendJoined(page, card.comments);
    appendLine(page, "</font></td>");
    appendPiece(page, "     <td VALIGN=TOP WIDTH=\"30%\" ALIGN=RIGHT><HR><font size=-1>");
    appendText(page, card.birthDate);
    appendLine(page, "</font><BR>");
    // The anchor's start tag has no ">": the address follows once more as visible text. An
    // address has no line breaks: the link takes its lines run together.
    QString address = card.email;
    address.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    appendPiece(page, "     <A HREF=\"mailto:");
    appendText(page, address);
    appendPiece(page, "\"</A><font size=-1>");
    appendText(page, card.email);
    appendLine(page, "</font></td>");
    appendLine(page, "     </tr>");
    appendLine(page, "   </table>");
    appendLine(page, "  </td></tr></table><BR>");
}

HtmlPageWriter::HtmlPageWriter(const QString& fileName) : m_fileName(fileName), m_file(fileName)
{
    if (const Result<> opened = m_file.open(); !opened)
        fail(QStringLiteral("Не удалось создать файл"), opened);
    write(htmlHead());
}

void HtmlPageWriter::addCard(const CardOutputValues& card)
{
    // One buffer for every card: its capacity is kept from card to card.
    m_card.resize(0);
    appendHtmlCard(m_card, card);
    write(m_card);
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
