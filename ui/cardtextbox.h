#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <memory>
#include <vector>

class QTextDocument;
class QTextLayout;

// A plain-text document's text with every block and line break as LF: unlike toPlainText() this
// keeps non-breaking spaces, so a card saved unchanged keeps them too.
QString documentText(const QTextDocument* document);

// A read-only box of the card (L5…L8). Every card chosen gives it a new text, and a document
// would clear itself, take the text in block by block and lay it out once more for its view. The
// box instead lays the text out in layouts of its own, one a paragraph, exactly as its document's
// layout would, and paints them as QPlainTextEdit paints its blocks.
//
// The document takes the text only when something reaches into the box: the user's press,
// wheel, drag or focus (which select, copy and scroll) or an assistive technology, which reads
// the document. From then on the box is a QPlainTextEdit like any other until the next text.
class CardTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CardTextBox(QWidget* parent = nullptr);
    ~CardTextBox() override;

    // Shows `text` from its start: the caret there, nothing selected, the view not scrolled. A box
    // that already shows the text is not repainted.
    void showText(const QString& text);
    // The text shown as the document gives it back: every line break one LF.
    QString text() const;
    // True while the box paints the text itself and its document is empty.
    bool paintsOwnText() const { return m_ownText; }
    // Hands the text to the document, which then paints it and serves selection, copy and
    // scrolling; nothing changes on the screen.
    void handOverToDocument();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layOut();
    void dropLayout();

    QString m_text;                    // the text shown, line breaks as LF
    bool m_ownText = true;             // from the start: the text is empty, and so is the document
    bool m_documentFontBehind = false; // the document has yet to take the box's font
    std::vector<std::unique_ptr<QTextLayout>> m_paragraphs; // laid out when first painted
    bool m_laidOut = false;
};
