#pragma once

#include <QPlainTextEdit>

// A plain-text box that holds at most a given number of characters: a key that would pass the
// limit is refused and a paste is cut to what still fits, so the text already there never
// changes. Text set by the program is not cut.
class LimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LimitedTextEdit(int maxLength, QWidget* parent = nullptr);
    int maxLength() const { return m_maxLength; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Characters that can still be added in place of the selection.
    int room() const;

    int m_maxLength;
};
