#include "output/htmlpage.h"

#include "output/outputerror.h"
#include "store/cp1251.h"

#include <cstring>

namespace {

const QByteArray Crlf("\r\n");

// The four characters markup would take for its own, written as their entities onto `out`;
// false for any other character.
bool putMarkupEntity(char*& out, char16_t c)
{
    auto put = [&out](const char* entity, std::size_t length) {
        std::memcpy(out, entity, length);
        out += length;
        return true;
    };
    switch (c) {
    case '&':
        return put("&amp;", 5);
    case '<':
        return put("&lt;", 4);
    case '>':
        return put("&gt;", 4);
    case '"':
        return put("&quot;", 6);
    default:
        return false;
    }
}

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
        if (putMarkupEntity(out, c.unicode()))
            continue;
        switch (c.unicode()) {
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

namespace {

// The page's 19 lines of one card. `values` appends each value escaped: text() a single-line
// value, joined() display lines 1 to 3 of a box, link() the e-mail address inside the link.
template <class Values> void appendCardLines(QByteArray& page, const Values& values)
{
    page.reserve(page.size() + 1024);
    appendLine(page, "  <table BGCOLOR=#40A0EE BORDER=1 WIDTH=\"350\"><tr><td>");
    appendLine(page, "   <table BGCOLOR=#E4F9FF CELLSPACING=2 CELLPADDING=0 COLS=2 WIDTH=100% "
                     "HEIGHT=100% >");
    appendLine(page, "     <tr><td ALIGN=RIGHT COLSPAN=\"2\">");
    appendPiece(page, "     <b><font color=\"#000099\">");
    values.text(page, CardField::Organization);
    appendLine(page, "&nbsp; </font></b>");
    appendLine(page, "     </td></tr>");
    appendLine(page, "     <tr><td ALIGN=CENTER COLSPAN=\"2\">");
    appendPiece(page, "     <b><font face=\"Times New Roman Cyr\" color=\"#CC33CC\" size=+1>");
    values.text(page, CardField::Surname);
    appendPiece(page, " ");
    values.text(page, CardField::GivenNames);
    appendLine(page, "</font></b>");
    appendLine(page, "     </td></tr>");
    appendLine(page, "     <tr><td ALIGN=CENTER COLSPAN=\"2\">");
    appendPiece(page, "     <font size=-1>");
    values.text(page, CardField::Position);
    appendLine(page, "</font><BR><hr>");
    appendLine(page, "     </td></tr>");
    appendPiece(page, "     <tr><td WIDTH=\"70%\"><font face=\"Arial Cyr\" size=-1>");
    values.joined(page, CardField::Address);
    appendLine(page, "</font></td>");
    appendPiece(page, "     <td WIDTH=\"30%\" ALIGN=RIGHT><font face=\"Arial Cyr\" size=-1>");
    values.joined(page, CardField::Phone);
    appendLine(page, "</font></td></tr>");
    appendPiece(page,
                "     <tr><td VALIGN=TOP WIDTH=\"70%\"><HR><font face=\"Arial Cyr\" size=-1>");
    values.joined(page, CardField::Comments);
    appendLine(page, "</font></td>");
    appendPiece(page, "     <td VALIGN=TOP WIDTH=\"30%\" ALIGN=RIGHT><HR><font size=-1>");
    values.text(page, CardField::BirthDate);
    appendLine(page, "</font><BR>");
    // The anchor's start tag has no ">": the address follows once more as visible text. An
    // address has no line breaks: the link takes its lines run together.
    appendPiece(page, "     <A HREF=\"mailto:");
    values.link(page);
    appendPiece(page, "\"</A><font size=-1>");
    values.text(page, CardField::EMail);
    appendLine(page, "</font></td>");
    appendLine(page, "     </tr>");
    appendLine(page, "   </table>");
    appendLine(page, "  </td></tr></table><BR>");
}

// The values as the card shows them, already decoded and laid out.
class ShownValues
{
public:
    explicit ShownValues(const CardOutputValues& card) : m_card(card) {}
    void text(QByteArray& page, CardField field) const { appendText(page, single(field)); }
    void joined(QByteArray& page, CardField field) const
    {
        appendJoined(page, field == CardField::Address ? m_card.address
                           : field == CardField::Phone ? m_card.phone
                                                       : m_card.comments);
    }
    void link(QByteArray& page) const
    {
        QString address = m_card.email;
        address.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        appendText(page, address);
    }

private:
    const QString& single(CardField field) const
    {
        switch (field) {
        case CardField::Organization:
            return m_card.organization;
        case CardField::Surname:
            return m_card.surname;
        case CardField::GivenNames:
            return m_card.givenNames;
        case CardField::Position:
            return m_card.position;
        case CardField::BirthDate:
            return m_card.birthDate;
        default:
            return m_card.email;
        }
    }

    const CardOutputValues& m_card;
};

// A stored text's bytes as appendText writes the text the card shows (its CR LF taken as one
// break): each byte is its own character's byte in the code page, except 0x98, which has no
// character and is written as the reference of U+FFFD.
void appendStoredText(QByteArray& page, QByteArrayView stored, bool keepBreaks)
{
    // CR LF as the card shows it: one LF.
    char shown[256];
    qsizetype length = 0;
    for (qsizetype i = 0; i < stored.size() && length < qsizetype(sizeof shown); ++i) {
        if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')
            ++i;
        shown[length++] = stored[i];
    }
    const qsizetype start = page.size();
    page.resize(start + length * 8); // "&#65533;" is the longest
    char* out = page.data() + start;
    auto put = [&out](const char* piece, std::size_t size) {
        std::memcpy(out, piece, size);
        out += size;
    };
    for (qsizetype i = 0; i < length; ++i) {
        if (putMarkupEntity(out, static_cast<unsigned char>(shown[i])))
            continue;
        switch (shown[i]) {
        case '\r':
            if (!keepBreaks || (i + 1 < length && shown[i + 1] == '\n'))
                break;
            put("<BR>", 4);
            break;
        case '\n':
            if (keepBreaks)
                put("<BR>", 4);
            break;
        case '\x98':
            put("&#65533;", 8);
            break;
        default:
            *out++ = shown[i];
        }
    }
    page.resize(out - page.constData());
}

// The values of a record: single-line ones straight from its bytes, the boxes laid out.
class StoredValues
{
public:
    StoredValues(const CardRecord& record, const CardBoxes& boxes)
        : m_record(record), m_boxes(boxes)
    {
    }
    void text(QByteArray& page, CardField field) const
    {
        appendStoredText(page, m_record.rawText(field), true);
    }
    void joined(QByteArray& page, CardField field) const
    {
        const DisplayBox& box = field == CardField::Address ? m_boxes.address
                                : field == CardField::Phone ? m_boxes.phone
                                                            : m_boxes.comments;
        // Most boxes are measured by summed advances alone: their lines are then written
        // straight from the stored bytes.
        const QByteArrayView stored = m_record.rawText(field);
        thread_local std::vector<StoredLine> lines;
        if (storedDisplayLines(stored, box, 3, lines)) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    appendPiece(page, "<BR>");
                appendStoredText(page, stored.sliced(lines[i].start, lines[i].length), true);
            }
            return;
        }
        appendJoined(page, cardBoxLines(m_record, field, box, 3));
    }
    void link(QByteArray& page) const
    {
        appendStoredText(page, m_record.rawText(CardField::EMail), false);
    }

private:
    const CardRecord& m_record;
    const CardBoxes& m_boxes;
};

} // namespace

void appendHtmlCard(QByteArray& page, const CardOutputValues& card)
{
    appendCardLines(page, ShownValues(card));
}

void appendHtmlCard(QByteArray& page, const CardRecord& record, const CardBoxes& boxes)
{
    appendCardLines(page, StoredValues(record, boxes));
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

void HtmlPageWriter::addCard(const CardRecord& record, const CardBoxes& boxes)
{
    m_card.resize(0);
    appendHtmlCard(m_card, record, boxes);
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
