/*
 * Keeps a plain-text box within its limit on every user path in: typed keys, input-method commits
 * and pasted or dropped text are each measured against room(), the stored length less the
 * selection the input would replace.
 */
#include "ui/limitedtextedit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>

LimitedTextEdit::LimitedTextEdit(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength)
{
}

int LimitedTextEdit::room() const
{
    // Line breaks count as one character each, as they are stored.
    const int length = document()->characterCount() - 1;
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    // Example: limit 10, 8 characters held, 3 selected gives 10 - (8 - 3) = 5. Text set past the
    // limit makes this negative, hence the clamps to zero below.
    return m_maxLength - (length - selected);
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool inserts = !text.isEmpty() && (text.at(0).isPrint() || text == QLatin1String("\r") ||
                                             text == QLatin1String("\n"));
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Keys held with Ctrl or Alt pass on unchecked, even when they carry printable text.
    if (inserts && !shortcut && int(text.size()) > room()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const int fits = std::max(0, room());
    if (event->commitString().size() > fits) {
        // Keeps the preedit and its attributes and commits only the first `fits` characters over
        // the same replacement range.
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(event->commitString().left(fits), event->replacementStart(),
                            event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    QString text = source->text();
    // A Windows line end becomes one break, counted as the one character room() sees.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const int fits = std::max(0, room());
    if (fits == 0)
        return;
    QMimeData cut;
    cut.setText(text.left(fits));
    QPlainTextEdit::insertFromMimeData(&cut);
}
