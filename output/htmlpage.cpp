#include "output/htmlpage.h"

#include "output/outputerror.h"
#include "store/cp1251.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const QByteArray Crlf("\r\n");

// The bytes of a card written at a cursor: room is made before each piece or value, so nothing
// is checked or resized per byte. The page keeps its bytes up to the cursor when this ends.
class PageOut
{
public:
    explicit PageOut(QByteArray& page) : m_page(page), m_used(page.size())
    {
        m_page.resize(m_used + 2048); // most cards need no more
    }
    ~PageOut() { m_page.resize(m_used); }
    PageOut(const PageOut&) = delete;
    PageOut& operator=(const PageOut&) = delete;

    // Where `n` more bytes may be written; done() takes the end of what was written.
    char* room(qsizetype n)
    {
        if (m_page.size() - m_used < n)
            m_page.resize(std::max(m_used + n, 2 * m_page.size()));
        return m_page.data() + m_used;
    }
    void done(const char* end) { m_used = end - m_page.constData(); }

    // A literal piece of the page, by its known length.
    template <std::size_t N> void piece(const char (&text)[N])
    {
        char* out = room(qsizetype(N - 1));
        std::memcpy(out, text, N - 1);
        done(out + N - 1);
    }

private:
    QByteArray& m_page;
    qsizetype m_used;
};

// No character takes more than "&#65535;".
constexpr qsizetype MaxBytesPerCharacter = 8;

// `out` past `piece`, written there. The cursor is passed by value, so the loops that write byte
// by byte keep it in a register.
char* put(char* out, const char* piece, std::size_t length)
{
    std::memcpy(out, piece, length);
    return out + length;
}

// The four characters markup would take for its own, written as their entities at `out`: the
// cursor past the entity, or null for any other character.
char* putMarkupEntity(char* out, char16_t c)
{
    switch (c) {
    case '&':
        return put(out, "&amp;", 5);
    case '<':
        return put(out, "&lt;", 4);
    case '>':
        return put(out, "&gt;", 4);
    case '"':
        return put(out, "&quot;", 6);
    default:
        return nullptr;
    }
}

// `text` escaped and encoded at the cursor. Each character is encoded alone: a run of
// characters the code page holds needs no composing, and any other is a reference of its own.
void appendText(PageOut& page, QStringView text)
{
    char* out = page.room(text.size() * MaxBytesPerCharacter);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (char* after = putMarkupEntity(out, c.unicode())) {
            out = after;
            continue;
        }
        switch (c.unicode()) {
        case '\r':
            // CR LF, a lone CR and a lone LF are each one break: the page's lines all end in
            // CR LF, and the value shows its lines as the card view does.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                break;
            out = put(out, "<BR>", 4);
            break;
        case '\n':
            out = put(out, "<BR>", 4);
            break;
        default:
            if (const int b = cp1251::encodeChar(c); b >= 0) {
                *out++ = char(b);
            } else {
                const QByteArray number = QByteArray::number(c.unicode());
                out = put(out, "&#", 2);
                out = put(out, number.constData(), std::size_t(number.size()));
                out = put(out, ";", 1);
            }
        }
    }
    page.done(out);
}

// Display lines 1 to 3 of a box, always joined by two "<BR>", also around empty lines.
void appendJoined(PageOut& page, const QStringList& lines)
{
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            page.piece("<BR>");
        if (i < lines.size())
            appendText(page, lines.at(i));
    }
}

} // namespace

QByteArray htmlText(const QString& text)
{
    QByteArray bytes;
    {
        PageOut page(bytes);
        appendText(page, text);
    }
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
    return QByteArrayLiteral("</body></html>\r\n");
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
template <class Values> void appendCardLines(QByteArray& bytes, const Values& values)
{
    // The fixed text between two values is one piece, its line ends within it.
    PageOut page(bytes);
    page.piece("  <table BGCOLOR=#40A0EE BORDER=1 WIDTH=\"350\"><tr><td>\r\n"
               "   <table BGCOLOR=#E4F9FF CELLSPACING=2 CELLPADDING=0 COLS=2 WIDTH=100% "
               "HEIGHT=100% >\r\n"
               "     <tr><td ALIGN=RIGHT COLSPAN=\"2\">\r\n"
               "     <b><font color=\"#000099\">");
    values.text(page, CardField::Organization);
    page.piece("&nbsp; </font></b>\r\n"
               "     </td></tr>\r\n"
               "     <tr><td ALIGN=CENTER COLSPAN=\"2\">\r\n"
               "     <b><font face=\"Times New Roman Cyr\" color=\"#CC33CC\" size=+1>");
    values.text(page, CardField::Surname);
    page.piece(" ");
    values.text(page, CardField::GivenNames);
    page.piece("</font></b>\r\n"
               "     </td></tr>\r\n"
               "     <tr><td ALIGN=CENTER COLSPAN=\"2\">\r\n"
               "     <font size=-1>");
    values.text(page, CardField::Position);
    page.piece("</font><BR><hr>\r\n"
               "     </td></tr>\r\n"
               "     <tr><td WIDTH=\"70%\"><font face=\"Arial Cyr\" size=-1>");
    values.joined(page, CardField::Address);
    page.piece("</font></td>\r\n"
               "     <td WIDTH=\"30%\" ALIGN=RIGHT><font face=\"Arial Cyr\" size=-1>");
    values.joined(page, CardField::Phone);
    page.piece("</font></td></tr>\r\n"
               "     <tr><td VALIGN=TOP WIDTH=\"70%\"><HR><font face=\"Arial Cyr\" size=-1>");
    values.joined(page, CardField::Comments);
    page.piece("</font></td>\r\n"
               "     <td VALIGN=TOP WIDTH=\"30%\" ALIGN=RIGHT><HR><font size=-1>");
    values.text(page, CardField::BirthDate);
    // The anchor's start tag has no ">": the address follows once more as visible text. An
    // address has no line breaks: the link takes its lines run together.
    page.piece("</font><BR>\r\n"
               "     <A HREF=\"mailto:");
    values.link(page);
    page.piece("\"</A><font size=-1>");
    values.text(page, CardField::EMail);
    page.piece("</font></td>\r\n"
               "     </tr>\r\n"
               "   </table>\r\n"
               "  </td></tr></table><BR>\r\n");
}

// The values as the card shows them, already decoded and laid out.
class ShownValues
{
public:
    explicit ShownValues(const CardOutputValues& card) : m_card(card) {}
    void text(PageOut& page, CardField field) const { appendText(page, single(field)); }
    void joined(PageOut& page, CardField field) const
    {
        appendJoined(page, field == CardField::Address ? m_card.address
                           : field == CardField::Phone ? m_card.phone
                                                       : m_card.comments);
    }
    void link(PageOut& page) const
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

// What a stored byte is on the page: itself, an entity, a break or a reference.
enum ByteKind : unsigned char
{
    Itself,
    Markup,      // &, <, > and "
    Return,      // CR
    LineFeed,    // LF
    NoCharacter, // 0x98, which the code page leaves without a character
};

constexpr std::array<ByteKind, 256> byteKinds()
{
    std::array<ByteKind, 256> kinds{};
    for (const unsigned char c : {'&', '<', '>', '"'})
        kinds[c] = Markup;
    kinds['\r'] = Return;
    kinds['\n'] = LineFeed;
    kinds[0x98] = NoCharacter;
    return kinds;
}
constexpr std::array<ByteKind, 256> ByteKinds = byteKinds();

// A stored text's bytes as appendText writes the text the card shows, CR LF being one break:
// each byte is its own character's byte in the code page, except 0x98, which has no character
// and is written as the reference of U+FFFD. Without `keepBreaks` the breaks are left out.
void appendStoredText(PageOut& page, QByteArrayView stored, bool keepBreaks)
{
    char* out = page.room(stored.size() * MaxBytesPerCharacter);
    const qsizetype size = stored.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char b = stored[i];
        const ByteKind kind = ByteKinds[static_cast<unsigned char>(b)];
        if (kind == Itself) {
            *out++ = b;
            continue;
        }
        switch (kind) {
        case Markup:
            out = putMarkupEntity(out, static_cast<unsigned char>(b));
            break;
        case Return:
            // The card shows CR LF as one LF, and a CR right before such a pair as nothing
            // (appendText folds a CR followed by LF); any other CR is a break of its own.
            if (i + 1 < size && stored[i + 1] == '\n') {
                ++i;
            } else if (i + 2 < size && stored[i + 1] == '\r' && stored[i + 2] == '\n') {
                break;
            }
            if (keepBreaks)
                out = put(out, "<BR>", 4);
            break;
        case LineFeed:
            if (keepBreaks)
                out = put(out, "<BR>", 4);
            break;
        case NoCharacter:
            out = put(out, "&#65533;", 8);
            break;
        case Itself:
            break;
        }
    }
    page.done(out);
}

// The values of a record: single-line ones straight from its bytes, the boxes laid out.
class StoredValues
{
public:
    StoredValues(const CardRecord& record, const CardBoxes& boxes)
        : m_record(record), m_boxes(boxes)
    {
    }
    void text(PageOut& page, CardField field) const
    {
        appendStoredText(page, m_record.rawText(field), true);
    }
    void joined(PageOut& page, CardField field) const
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
                    page.piece("<BR>");
                appendStoredText(page, stored.sliced(lines[i].start, lines[i].length), true);
            }
            return;
        }
        appendJoined(page, cardBoxLines(m_record, field, box, 3));
    }
    void link(PageOut& page) const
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
    // A page of many cards is large, and the program never reads it back.
    m_file.streamToDisk();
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
