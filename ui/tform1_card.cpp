// The card: its lines, the lower panel and the editors over them.

#include "ui/tform1.h"

#include "appearance/cardlook.h"
#include "appearance/label3d.h"
#include "platform/maillabel.h"
#include "session/cardtext.h"
#include "ui/cardtextbox.h"
#include "ui/formgeometry.h"
#include "ui/formstyle.h"
#include "ui/limitedtextedit.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

using namespace formstyle;

namespace {

// Places in the lower panel of L5…L9, where E5…E9 lie over them.
const std::array<QRect, 5> LowerPlaces{{
    {0, 1, 219, 42},    // address
    {220, 1, 120, 42},  // phone
    {0, 44, 219, 38},   // comments
    {220, 44, 120, 18}, // birth date
    {220, 63, 120, 18}, // e-mail
}};

// Typing limits of E1…E4.
constexpr std::array<int, 4> LineEditorTypingLimits{60, 30, 30, 60};

// Strips the frame, the scroll bars and the document margin so the text starts at the place's
// edges; the alignment goes through the document's default text option, as QPlainTextEdit has no
// alignment of its own. Returns the box it was given.
QPlainTextEdit* makeMemo(QPlainTextEdit* memo, const char* name, QRect place,
                         Qt::Alignment alignment)
{
    memo->setObjectName(QLatin1String(name));
    memo->setFrameShape(QFrame::NoFrame);
    memo->setGeometry(place);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->document()->setDocumentMargin(0);
    QTextOption option = memo->document()->defaultTextOption();
    option.setAlignment(alignment);
    memo->document()->setDefaultTextOption(option);
    return memo;
}

// The card lines and editors are labels, line edits and plain-text boxes.
QString widgetText(const QWidget* widget)
{
    // CardTextBox is tested before QPlainTextEdit, which it derives from, so a card line's own
    // text is read rather than its document's.
    if (auto* box = qobject_cast<const CardTextBox*>(widget))
        return box->text();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(widget))
        return documentText(memo->document());
    if (auto* lineEdit = qobject_cast<const QLineEdit*>(widget))
        return lineEdit->text();
    // Anything else is taken to be a label without a check, so only labels may reach this line.
    return static_cast<const QLabel*>(widget)->text();
}

void setWidgetText(QWidget* widget, const QString& text)
{
    // Same order as widgetText: a CardTextBox gets showText, not setPlainText.
    if (auto* box = qobject_cast<CardTextBox*>(widget))
        box->showText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        memo->setPlainText(text);
    else if (auto* lineEdit = qobject_cast<QLineEdit*>(widget))
        lineEdit->setText(text);
    else
        static_cast<QLabel*>(widget)->setText(text);
}

} // namespace

// The lines' and editors' fonts come from the card's design look (applyDesignLook), given right
// after: setting others first would only lay their texts out once more in fonts never shown.
void TForm1::createCardView()
{
    m_cardPanel = new QFrame(this);
    m_cardPanel->setObjectName(QStringLiteral("Panel4"));
    m_cardPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_cardPanel->setLineWidth(1);
    // The panel's height is fixed; the lower panel below is sized from the same CardHeight.
    m_cardPanel->setFixedHeight(formgeometry::CardHeight);
    setBackground(m_cardPanel, CardColor);
    m_cardPanel->setContextMenuPolicy(Qt::CustomContextMenu);

    // Places inside the panel's single border.
    const int border = 1;
    // Each upper line is 340 wide, one pixel inside the border; the offsets 0, 16, 40 and 62 with
    // heights 16, 24, 22 and 16 stack L1…L4 without gaps, ending at 78, where the lower panel
    // begins.
    auto upperLine = [&](QLabel* line, const char* name, int y, int height) {
        line->setObjectName(QLatin1String(name));
        line->setGeometry(border, border + y, 340, height);
        line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        line->setTextFormat(Qt::PlainText);
    };
    m_organizationLine = new QLabel(m_cardPanel);
    upperLine(m_organizationLine, "L1", 0, 16);
    setTextColor(m_organizationLine, Navy);
    setBackground(m_organizationLine, CardColor);

    m_surnameLine = new TmyLabel3d(m_cardPanel);
    upperLine(m_surnameLine, "L2", 16, 24);
    m_surnameLine->setAStyle3D(T3DEffect::Raised3d);
    setTextColor(m_surnameLine, Purple);

    m_givenNamesLine = new TmyLabel3d(m_cardPanel);
    upperLine(m_givenNamesLine, "L3", 40, 22);
    m_givenNamesLine->setAStyle3D(T3DEffect::Raised3d);
    m_givenNamesLine->setAVShadeOffSet(-2);
    setTextColor(m_givenNamesLine, Purple);

    m_positionLine = new QLabel(m_cardPanel);
    upperLine(m_positionLine, "L4", 62, 16);
    setTextColor(m_positionLine, palette().color(QPalette::WindowText));
    setBackground(m_positionLine, CardColor);

    m_lowerPanel = new QFrame(m_cardPanel);
    m_lowerPanel->setObjectName(QStringLiteral("Panel1"));
    // The lower panel fills the rest inside both borders: its height is CardHeight minus 2 for the
    // borders minus the 78 of the upper lines.
    m_lowerPanel->setGeometry(border, border + 78, 342, formgeometry::CardHeight - 2 * border - 78);
    setBackground(m_lowerPanel, palette().color(QPalette::Button));

    // L5…L8 take LowerPlaces[0…3] in this order; L9 takes LowerPlaces[4].
    const std::array<std::pair<const char*, Qt::Alignment>, 4> memos{{
        {"L5", Qt::AlignLeft},
        {"L6", Qt::AlignRight},
        {"L7", Qt::AlignLeft},
        {"L8", Qt::AlignHCenter},
    }};
    for (std::size_t i = 0; i < memos.size(); ++i) {
        const auto& [name, alignment] = memos[i];
        auto* memo = new CardTextBox(m_lowerPanel);
        makeMemo(memo, name, LowerPlaces[i], alignment);
        // Read-only with click focus: a click can put the caret in the text for selecting, while
        // Tab does not stop on these lines.
        memo->setReadOnly(true);
        memo->setFocusPolicy(Qt::ClickFocus);
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        setBackground(memo, CardColor);
        setTextColor(memo, Qt::black);
        m_memoLines[i] = memo;
    }

    m_mailLine = new MailLabel(m_lowerPanel);
    m_mailLine->setObjectName(QStringLiteral("L9"));
    m_mailLine->setGeometry(LowerPlaces[4]);
    m_mailLine->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_mailLine->setWordWrap(true);
    m_mailLine->setTextFormat(Qt::PlainText);
    m_mailLine->setToolTip(QStringLiteral("Написать письмо"));
    setBackground(m_mailLine, CardColor);
    m_mailLine->setTextColor(QColor(0, 0, 255));

    // This order is the index of lineText and setLineText, 0 for L1 to 8 for L9, and the order in
    // which lookTarget searches.
    m_lines = {m_organizationLine, m_surnameLine,  m_givenNamesLine, m_positionLine, m_memoLines[0],
               m_memoLines[1],     m_memoLines[2], m_memoLines[3],   m_mailLine};
    for (QWidget* line : m_lines)
        line->setContextMenuPolicy(Qt::CustomContextMenu);

    // Hidden control through which the print text is laid out.
    m_printText = new QPlainTextEdit(m_cardPanel);
    m_printText->setObjectName(QStringLiteral("RxEditPrint"));
    m_printText->hide();
}

void TForm1::createEditors()
{
    // All nine editors are built together, so a non-null first editor means every one exists.
    if (m_editors.front())
        return;
    const int border = 1;
    // Moved by the border, these rects put E1…E4 one pixel right of and below L1…L4: E2's (1, 17)
    // becomes (2, 18), over L2 at (1, 17).
    const std::array<std::pair<QRect, QColor>, 4> singleLine{{
        {QRect(1, 1, 338, 15), Navy},
        {QRect(1, 17, 338, 23), Purple},
        {QRect(1, 41, 338, 21), Purple},
        {QRect(1, 63, 338, 16), Qt::black},
    }};
    for (std::size_t i = 0; i < singleLine.size(); ++i) {
        const auto& [place, color] = singleLine[i];
        const int limit = LineEditorTypingLimits[i];
        auto* editor = new QLineEdit(m_cardPanel);
        // CardEditorFields holds the editors' names in E1…E9 order: entries 0…3 here, 4…8 for the
        // boxes below.
        editor->setObjectName(QLatin1String(CardEditorFields[i].editorName));
        editor->setFrame(false);
        editor->setGeometry(place.translated(border, border));
        editor->setMaxLength(limit);
        editor->setAlignment(Qt::AlignLeft);
        setTextColor(editor, color);
        setBackground(editor, EditorColor);
        m_lineEditors[i] = editor;
    }
    const std::array<std::pair<Qt::Alignment, bool>, 5> multiLine{{
        {Qt::AlignLeft, true},
        {Qt::AlignLeft, true},
        {Qt::AlignLeft, true},
        {Qt::AlignHCenter, false},
        {Qt::AlignHCenter, false},
    }};
    for (std::size_t i = 0; i < multiLine.size(); ++i) {
        const auto& [alignment, wrap] = multiLine[i];
        // E5…E9 sit on the lower panel at the same places as L5…L9, directly over them.
        const QRect place = LowerPlaces[i];
        const CardEditorField& field = CardEditorFields[i + 4];
        // Only the e-mail editor has a typing limit, the capacity of its field.
        auto* box =
            field.field == CardField::EMail
                ? new LimitedTextEdit(cardformat::layout(CardField::EMail).capacity, m_lowerPanel)
                : new QPlainTextEdit(m_lowerPanel);
        QPlainTextEdit* editor = makeMemo(box, field.editorName, place, alignment);
        setBackground(editor, EditorColor);
        setTextColor(editor, Qt::black);
        // Tab moves the focus instead of typing a tab, so the tab order set below walks E1 to E9.
        editor->setTabChangesFocus(true);
        // Address, phone and comments wrap at the box's width; birth date and e-mail do not wrap.
        editor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        m_memoEditors[i] = editor;
    }
    m_editors = {m_lineEditors[0], m_lineEditors[1], m_lineEditors[2],
                 m_lineEditors[3], m_memoEditors[0], m_memoEditors[1],
                 m_memoEditors[2], m_memoEditors[3], m_memoEditors[4]};
    for (std::size_t i = 0; i + 1 < m_editors.size(); ++i)
        setTabOrder(m_editors[i], m_editors[i + 1]);
    // Fonts given through setEditorFont before the editors existed reach them here.
    for (std::size_t i = 0; i < m_editors.size(); ++i)
        cardlook::setFont(m_editors[i], m_editorFonts[i]);
    // The editors are built hidden; only setEditorsVisible(true) shows them.
    setEditorsVisible(false);
}

QString TForm1::lineText(int index) const
{
    // The index must be 0…8, for L1…L9; it is not checked.
    return widgetText(m_lines[std::size_t(index)]);
}

void TForm1::setLineText(int index, const QString& text)
{
    setWidgetText(m_lines[std::size_t(index)], text);
}

QString TForm1::editorText(int index) const
{
    // Editors not yet built are empty.
    return m_editors.front() ? widgetText(m_editors[std::size_t(index)]) : QString();
}

void TForm1::setEditorText(int index, const QString& text)
{
    // Giving a text builds the editors, which stay hidden unless they are already shown.
    createEditors();
    // For E1 (limit 60) a stored 75-character text raises the maximum length to 75, since
    // QLineEdit::setText cuts at it; a later 20-character text sets it back to 60. E5…E9 are left
    // as they are.
    QWidget* editor = m_editors[std::size_t(index)];
    // The typing limit must not cut a longer stored text the editor is given.
    if (auto* lineEditor = qobject_cast<QLineEdit*>(editor))
        lineEditor->setMaxLength(
            qMax(LineEditorTypingLimits[std::size_t(index)], int(text.size())));
    setWidgetText(editor, text);
}

TFont TForm1::editorFont(int index) const
{
    // Before the editors are built the stored font answers; after, the editor's own, which a font
    // item of the card's menu may have changed.
    QWidget* editor = m_editors[std::size_t(index)];
    return editor ? cardlook::font(editor) : m_editorFonts[std::size_t(index)];
}

void TForm1::setEditorFont(int index, const TFont& font)
{
    // Stored as well, so editors built later still get it.
    m_editorFonts[std::size_t(index)] = font;
    if (QWidget* editor = m_editors[std::size_t(index)])
        cardlook::setFont(editor, font);
}

void TForm1::setEditorsVisible(bool visible)
{
    // Showing builds the editors; hiding never does, and does nothing while there are none.
    if (visible)
        createEditors();
    else if (!m_editors.front())
        return;
    for (QWidget* editor : m_editors) {
        editor->setVisible(visible);
        // raise puts each editor above the card line it covers, as both are children of the same
        // panel.
        if (visible)
            editor->raise();
    }
}
