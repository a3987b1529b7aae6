#include "ui/cardtextbox.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>
#include <set>

namespace {

bool breaksParagraph(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// A plain text's paragraphs as a document splits it into blocks: at LF, CR, CR LF and the
// paragraph separator. A line separator stays inside its paragraph, as a forced line break.
QStringList paragraphsOf(const QString& text)
{
    QStringList paragraphs;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!breaksParagraph(c))
            continue;
        paragraphs.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    paragraphs.append(text.mid(start));
    return paragraphs;
}

// An assistive technology reads a box's document, so every box hands its text over as soon as
// accessibility turns on; while it is on, a box takes each text through its document.
class AccessibilityWatch : public QAccessible::ActivationObserver
{
public:
    static AccessibilityWatch& instance()
    {
        static AccessibilityWatch watch;
        return watch;
    }
    void add(CardTextBox* box)
    {
        if (m_boxes.empty())
            QAccessible::installActivationObserver(this);
        m_boxes.insert(box);
    }
    void remove(CardTextBox* box)
    {
        m_boxes.erase(box);
        if (m_boxes.empty())
            QAccessible::removeActivationObserver(this);
    }
    void accessibilityActiveChanged(bool active) override
    {
        if (!active)
            return;
        for (CardTextBox* box : m_boxes)
            box->handOverToDocument();
    }

private:
    std::set<CardTextBox*> m_boxes;
};

} // namespace

QString documentText(const QTextDocument* document)
{
    QString text = document->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

CardTextBox::CardTextBox(QWidget* parent) : QPlainTextEdit(parent)
{
    // The own layout puts the text where a document without margin has it.
    document()->setDocumentMargin(0);
    AccessibilityWatch::instance().add(this);
}

CardTextBox::~CardTextBox()
{
    AccessibilityWatch::instance().remove(this);
}

void CardTextBox::showText(const QString& text)
{
    if (m_ownText ? text == m_text : documentText(document()) == text) {
        // Only a caret, a selection or a scrolled view the user left elsewhere goes back to the
        // start; the text keeps its layout and is not repainted.
        const QTextCursor cursor = textCursor();
        if (cursor.position() != 0 || cursor.hasSelection() || verticalScrollBar()->value() != 0 ||
            horizontalScrollBar()->value() != 0)
            setTextCursor(QTextCursor(document()));
        return;
    }
    m_text = text;
    dropLayout();
    if (QAccessible::isActive()) {
        m_ownText = true;
        handOverToDocument();
        return;
    }
    // The text of an earlier card the user reached into leaves the document, with its caret,
    // selection and scrolling.
    if (!m_ownText && !document()->isEmpty()) {
        document()->setPlainText(QString());
        setTextCursor(QTextCursor(document()));
    }
    m_ownText = true;
    viewport()->update();
}

QString CardTextBox::text() const
{
    if (!m_ownText)
        return documentText(document());
    return paragraphsOf(m_text)
        .join(QLatin1Char('\n'))
        .replace(QChar::LineSeparator, QLatin1Char('\n'));
}

void CardTextBox::handOverToDocument()
{
    if (!m_ownText)
        return;
    m_ownText = false;
    dropLayout();
    if (m_documentFontBehind) {
        document()->setDefaultFont(font());
        m_documentFontBehind = false;
    }
    // As QPlainTextEdit::setPlainText, without selecting the whole text to give it the box's
    // character format, which a read-only box never has.
    document()->setPlainText(m_text);
    setTextCursor(QTextCursor(document()));
}

bool CardTextBox::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        handOverToDocument();
        break;
    default:
        break;
    }
    return QPlainTextEdit::event(event);
}

bool CardTextBox::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::DragEnter:
        handOverToDocument();
        break;
    default:
        break;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void CardTextBox::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    dropLayout();
}

void CardTextBox::changeEvent(QEvent* event)
{
    const bool fontChange =
        event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange;
    if (fontChange && m_ownText) {
        // The base class would give the empty document the font, and the document would lay
        // its empty line out in it, loading a face that nothing may ever draw (an empty box's
        // italic, say). The document takes the font when it takes the text.
        QAbstractScrollArea::changeEvent(event);
        m_documentFontBehind = true;
    } else {
        QPlainTextEdit::changeEvent(event);
    }
    if (fontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LayoutDirectionChange)
        dropLayout();
}

void CardTextBox::dropLayout()
{
    m_paragraphs.clear();
    m_laidOut = false;
}

// Each paragraph as QPlainTextDocumentLayout lays out a block: the document's font and text
// option, lines across the viewport's width, their leading included.
void CardTextBox::layOut()
{
    if (m_laidOut)
        return;
    m_laidOut = true;
    // An empty text shows nothing; its one empty line would still load the font's face.
    if (m_text.isEmpty())
        return;
    // The box's font, which the base class makes the document's default font.
    const QFont font = this->font();
    const QTextOption option = document()->defaultTextOption();
    const qreal width = viewport()->width() > 0 ? qreal(viewport()->width()) : qreal(INT_MAX);
    for (const QString& paragraph : paragraphsOf(m_text)) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        layout->beginLayout();
        qreal height = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
            if (line.leading() < 0)
                height += qCeil(line.leading());
        }
        layout->endLayout();
        m_paragraphs.push_back(std::move(layout));
    }
}

// As QPlainTextEdit paints its blocks from the top of an unscrolled view: each paragraph below
// the one before, down to the first that ends past the viewport.
void CardTextBox::paintEvent(QPaintEvent* event)
{
    if (!m_ownText) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    layOut();
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.setClipRect(area);
    painter.setPen(palette().text().color());
    const int viewportHeight = viewport()->height();
    QPointF offset(0, 0);
    for (const auto& paragraph : m_paragraphs) {
        const qreal height = paragraph->boundingRect().bottom();
        if (offset.y() + height >= area.top() && offset.y() <= area.bottom())
            paragraph->draw(&painter, offset, {}, area);
        offset.ry() += height;
        if (offset.y() > viewportHeight)
            break;
    }
}
