#include "ui/tform1.h"

#include "appearance/label3d.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/errorbox.h"
#include "platform/maillabel.h"
#include "ui/cardlistview.h"
#include "ui/cardtext.h"
#include "ui/lettertabbar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Client area and band heights of the window's design.
constexpr int ClientWidth = 344;
constexpr int ButtonBarHeight = 22;
constexpr int SearchBarHeight = 24;
constexpr int TabStripHeight = 21;
constexpr int CardHeight = 160;
constexpr int MinimumOuterHeight = 294;
constexpr int MaximumOuterHeight = 600;
constexpr int InitialOuterHeight = 494;
// Title bar and frame around the client area and the menu.
constexpr int WindowChromeHeight = 27;

// Typing limits of E1…E4.
constexpr std::array<int, 4> LineEditorTypingLimits{60, 30, 30, 60};

const QColor CardColor(182, 226, 241); // 15852214
const QColor ListColor(192, 192, 192);
const QColor EditorColor(255, 255, 255);
const QColor Navy(0, 0, 128);
const QColor Purple(128, 0, 128);

QFont cardFont(const QString& family, int pixelHeight, bool bold = false, bool italic = false,
               bool underline = false)
{
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QToolButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place,
                        bool checkable)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setCheckable(checkable);
    button->setGeometry(place);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QPlainTextEdit* makeMemo(QWidget* parent, const char* name, QRect place, Qt::Alignment alignment)
{
    auto* memo = new QPlainTextEdit(parent);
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
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(widget))
        return memo->toPlainText();
    if (auto* lineEdit = qobject_cast<const QLineEdit*>(widget))
        return lineEdit->text();
    return static_cast<const QLabel*>(widget)->text();
}

void setWidgetText(QWidget* widget, const QString& text)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
        memo->setPlainText(text);
    else if (auto* lineEdit = qobject_cast<QLineEdit*>(widget))
        lineEdit->setText(text);
    else
        static_cast<QLabel*>(widget)->setText(text);
}

QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

} // namespace

TForm1::TForm1(Dialogs& dialogs, Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_desktop(desktop)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ostrel Кардолия  v1.30"));
    setWindowIcon(themeIcon("x-office-address-book", QStyle::SP_FileDialogDetailedView));
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);

    createActions();
    createMenus();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    auto* bands = new QVBoxLayout(client);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    setCentralWidget(client);

    createButtonBar();
    createSearchBar();
    createCardList();
    createLetterTabs();
    createCardView();
    createEditors();
    bands->addWidget(m_buttonBar);
    bands->addWidget(m_searchBar);
    bands->addWidget(m_cardList, 1);
    bands->addWidget(m_letterTabs);
    bands->addWidget(m_cardPanel);

    const int menuHeight = menuBar()->sizeHint().height();
    const int chrome = WindowChromeHeight + menuHeight;
    setFixedWidth(ClientWidth);
    setMinimumHeight(MinimumOuterHeight - chrome);
    setMaximumHeight(MaximumOuterHeight - chrome);
    resize(ClientWidth, InitialOuterHeight - chrome);

    connectHandlers();
    // Random picks start from the clock, once per run.
    m_random = QRandomGenerator(quint32(QDateTime::currentMSecsSinceEpoch()));
}

TForm1::~TForm1() = default;

void TForm1::createActions()
{
    auto action = [this](const char* name, const QString& caption) {
        auto* created = new QAction(caption, this);
        created->setObjectName(QLatin1String(name));
        return created;
    };
    m_createAction = action("N4", QStringLiteral("Создать"));
    m_createAction->setIcon(themeIcon("document-new", QStyle::SP_FileIcon));
    m_openAction = action("N3", QStringLiteral("Открыть"));
    m_openAction->setIcon(themeIcon("document-open", QStyle::SP_DialogOpenButton));
    m_printerAction = action("N12", QStringLiteral("Принтер"));
    m_printerAction->setIcon(themeIcon("printer", QStyle::SP_ComputerIcon));
    m_printAction = action("N11", QStringLiteral("Печать"));
    m_printAction->setIcon(themeIcon("document-print", QStyle::SP_FileDialogContentsView));
    m_htmlAction = action("HTML1", QStringLiteral("В HTML файл"));
    m_htmlAction->setIcon(themeIcon("text-html", QStyle::SP_FileLinkIcon));
    m_exitAction = action("N7", QStringLiteral("Выход"));
    m_exitAction->setIcon(themeIcon("application-exit", QStyle::SP_DialogCloseButton));

    m_startupGroup = new QActionGroup(this);
    m_startupGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    const std::array<std::pair<const char*, QString>, 4> modes{{
        {"N8", QStringLiteral("Случайная")},
        {"N9", QStringLiteral("Первая")},
        {"N10", QStringLiteral("Последняя")},
        {"N13", QStringLiteral("Все")},
    }};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        m_startupActions[i] = action(modes[i].first, modes[i].second);
        m_startupActions[i]->setCheckable(true);
        m_startupGroup->addAction(m_startupActions[i]);
    }
    m_startupActions[2]->setChecked(true); // "Последняя" until settings say otherwise

    m_statisticsAction = action("N22", QStringLiteral("Статистика"));
    m_helpAction = action("N19", QStringLiteral("Помощь"));
    m_aboutAction = action("N18", QStringLiteral("О программе"));
}

void TForm1::createMenus()
{
    auto separator = [](QMenu* menu, const char* name) {
        QAction* line = menu->addSeparator();
        line->setObjectName(QLatin1String(name));
    };
    auto menu = [](QWidget* owner, const char* name, const QString& caption) {
        auto* created = new QMenu(caption, owner);
        created->setObjectName(QLatin1String(name));
        created->menuAction()->setObjectName(QLatin1String(name));
        return created;
    };

    m_fileMenu = menu(this, "N1", QStringLiteral("Файл"));
    m_fileMenu->addAction(m_createAction);
    m_fileMenu->addAction(m_openAction);
    separator(m_fileMenu, "N6");
    m_fileMenu->addAction(m_printerAction);
    m_fileMenu->addAction(m_printAction);
    separator(m_fileMenu, "N16");
    m_fileMenu->addAction(m_htmlAction);
    separator(m_fileMenu, "N_");
    m_fileMenu->addAction(m_exitAction);
    menuBar()->addMenu(m_fileMenu);

    m_settingsMenu = menu(this, "N2", QStringLiteral("Настройки"));
    m_startupMenu = menu(m_settingsMenu, "N5", QStringLiteral("При запуске"));
    for (QAction* mode : m_startupActions)
        m_startupMenu->addAction(mode);
    m_settingsMenu->addMenu(m_startupMenu);
    separator(m_settingsMenu, "N14");
    m_settingsMenu->addAction(m_statisticsAction);
    separator(m_settingsMenu, "N15");
    menuBar()->addMenu(m_settingsMenu);

    m_helpMenu = menu(this, "N17", QStringLiteral("Помощь"));
    m_helpMenu->addAction(m_helpAction);
    separator(m_helpMenu, "N20");
    m_helpMenu->addAction(m_aboutAction);
    menuBar()->addMenu(m_helpMenu);

    // Pop1: colours and fonts of the card.
    auto item = [](QMenu* owner, const char* name, const QString& caption) {
        QAction* created = owner->addAction(caption);
        created->setObjectName(QLatin1String(name));
        return created;
    };
    m_cardMenu = menu(this, "Pop1", QString());
    m_styleItems[0] = item(m_cardMenu, "P1", QStringLiteral("Цвет визитки"));
    QMenu* textColours = menu(m_cardMenu, "P2", QStringLiteral("Цвет шрифта"));
    m_styleItems[1] = m_cardMenu->addMenu(textColours);
    QMenu* nameColours = menu(textColours, "C2", QStringLiteral("Ф.И.О."));
    item(nameColours, "C21", QStringLiteral("Цвет шрифта"));
    item(nameColours, "P4", QStringLiteral("Цвет верхней тени"));
    item(nameColours, "P5", QStringLiteral("Цвет нижней тени"));
    item(textColours, "C1", QStringLiteral("Организация"));
    textColours->addMenu(nameColours);
    item(textColours, "C3", QStringLiteral("Должность"));
    item(textColours, "C4", QStringLiteral("Адрес"));
    item(textColours, "C5", QStringLiteral("Телефон"));
    item(textColours, "C6", QStringLiteral("Коментарии"));
    item(textColours, "C7", QStringLiteral("Дата рождения"));
    item(textColours, "C8", QStringLiteral("E-Mail"));
    QMenu* fonts = menu(m_cardMenu, "P6", QStringLiteral("Шрифт"));
    m_styleItems[2] = m_cardMenu->addMenu(fonts);
    item(fonts, "P7", QStringLiteral("Организация"));
    item(fonts, "P3", QStringLiteral("Ф.И.О."));
    item(fonts, "P8", QStringLiteral("Должность"));
    item(fonts, "P9", QStringLiteral("Адрес"));
    item(fonts, "P10", QStringLiteral("Телефон"));
    item(fonts, "P11", QStringLiteral("Комментарии"));
    item(fonts, "P12", QStringLiteral("Дата рождения"));
    item(fonts, "P13", QStringLiteral("E-Mail (активный)"));
    item(m_cardMenu, "C10", QStringLiteral("Цвет линий"));

    // Pop2: the list font.
    m_listMenu = menu(this, "Pop2", QString());
    item(m_listMenu, "FontRx1", QStringLiteral("Шрифт"));
}

void TForm1::createButtonBar()
{
    m_buttonBar = new QFrame(this);
    m_buttonBar->setObjectName(QStringLiteral("Panel2"));
    m_buttonBar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_buttonBar->setFixedHeight(ButtonBarHeight);

    m_kardoliButton = makeButton(m_buttonBar, "SpdBtnKardoli", QStringLiteral("Визитки"),
                                 QRect(0, 0, 64, 22), true);
    m_editButton = makeButton(m_buttonBar, "SpdBtnEdit", QStringLiteral("Редактировать"),
                              QRect(64, 0, 88, 22), true);
    m_stateGroup = new QButtonGroup(this);
    m_stateGroup->setExclusive(true);
    m_stateGroup->addButton(m_kardoliButton);
    m_stateGroup->addButton(m_editButton);
    m_kardoliButton->setChecked(true);

    // The delete and add buttons lie over the clear and write buttons and are hidden while
    // the editors are open.
    m_clearButton = makeButton(m_buttonBar, "SpdBtnClear", QStringLiteral("Очистить"),
                               QRect(152, 0, 96, 22), false);
    m_deleteButton = makeButton(m_buttonBar, "BitBtnDel", QStringLiteral("Удалить запись"),
                                QRect(152, 0, 96, 22), false);
    m_deleteButton->setToolTip(QStringLiteral("Удалить запись"));
    m_writeButton = makeButton(m_buttonBar, "SpdBtnWrite", QStringLiteral("Записать"),
                               QRect(248, 0, 95, 22), false);
    m_writeButton->setToolTip(QStringLiteral("Записать визитку"));
    m_addButton = makeButton(m_buttonBar, "BitBtnAdd", QStringLiteral("Добавить запись"),
                             QRect(248, 0, 95, 22), false);
    m_addButton->setToolTip(QStringLiteral("Добавить запись"));
    m_deleteButton->raise();
    m_addButton->raise();
}

void TForm1::createSearchBar()
{
    m_searchBar = new QFrame(this);
    m_searchBar->setObjectName(QStringLiteral("Panel3"));
    m_searchBar->setFixedHeight(SearchBarHeight);

    m_searchLabel = new QLabel(QStringLiteral("Поиск"), m_searchBar);
    m_searchLabel->setObjectName(QStringLiteral("Label1"));
    m_searchLabel->setGeometry(12, 4, 48, 16);
    m_searchLabel->setCursor(Qt::PointingHandCursor);

    m_searchEdit = new QLineEdit(m_searchBar);
    m_searchEdit->setObjectName(QStringLiteral("Edit11"));
    m_searchEdit->setGeometry(64, 1, 88, 21);
    m_searchEdit->setFocusPolicy(Qt::ClickFocus);
    m_searchLabel->setBuddy(m_searchEdit);

    m_showAllButton = makeButton(m_searchBar, "BitBtn15", QStringLiteral("Показать все"),
                                 QRect(152, 1, 96, 22), true);
    m_rusButton =
        makeButton(m_searchBar, "SpdBtnRus", QStringLiteral("Rus"), QRect(248, 1, 47, 22), true);
    m_latButton =
        makeButton(m_searchBar, "SpdBtnLat", QStringLiteral("Lat"), QRect(296, 1, 47, 22), true);
    m_alphabetGroup = new QButtonGroup(this);
    m_alphabetGroup->setExclusive(true);
    m_alphabetGroup->addButton(m_rusButton);
    m_alphabetGroup->addButton(m_latButton);
    m_rusButton->setChecked(true);
}

void TForm1::createCardList()
{
    m_cardList = new CardListView(this);
    m_cardList->setObjectName(QStringLiteral("RxEdit1"));
    m_cardList->setFocusPolicy(Qt::ClickFocus);
    setBackground(m_cardList, ListColor);
    m_cardList->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TForm1::createLetterTabs()
{
    m_letterTabs = new LetterTabBar(this);
    m_letterTabs->setObjectName(QStringLiteral("PC1"));
    m_letterTabs->setFixedHeight(TabStripHeight);
    m_letterTabs->setFont(cardFont(QStringLiteral("Courier New Cyr"), 11));
    m_letterTabs->setCaptions(tabCaptions(Alphabet::Russian));
    m_letterTabs->setCurrentIndex(19); // T20, "Ф"
}

void TForm1::createCardView()
{
    m_cardPanel = new QFrame(this);
    m_cardPanel->setObjectName(QStringLiteral("Panel4"));
    m_cardPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_cardPanel->setLineWidth(1);
    m_cardPanel->setFixedHeight(CardHeight);
    setBackground(m_cardPanel, CardColor);
    m_cardPanel->setContextMenuPolicy(Qt::CustomContextMenu);

    // Places inside the panel's single border.
    const int border = 1;
    auto upperLine = [&](QLabel* line, const char* name, int y, int height) {
        line->setObjectName(QLatin1String(name));
        line->setGeometry(border, border + y, 340, height);
        line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        line->setTextFormat(Qt::PlainText);
    };
    m_organizationLine = new QLabel(m_cardPanel);
    upperLine(m_organizationLine, "L1", 0, 16);
    m_organizationLine->setFont(cardFont(QStringLiteral("Courier New Cyr"), 13, true));
    setTextColor(m_organizationLine, Navy);
    setBackground(m_organizationLine, CardColor);

    m_surnameLine = new TmyLabel3d(m_cardPanel);
    upperLine(m_surnameLine, "L2", 16, 24);
    m_surnameLine->setFont(cardFont(QStringLiteral("Times New Roman Cyr"), 21, true));
    m_surnameLine->setAStyle3D(T3DEffect::Raised3d);
    setTextColor(m_surnameLine, Purple);

    m_givenNamesLine = new TmyLabel3d(m_cardPanel);
    upperLine(m_givenNamesLine, "L3", 40, 22);
    m_givenNamesLine->setFont(cardFont(QStringLiteral("Times New Roman Cyr"), 19, true));
    m_givenNamesLine->setAStyle3D(T3DEffect::Raised3d);
    m_givenNamesLine->setAVShadeOffSet(-2);
    setTextColor(m_givenNamesLine, Purple);

    m_positionLine = new QLabel(m_cardPanel);
    upperLine(m_positionLine, "L4", 62, 16);
    m_positionLine->setFont(cardFont(QStringLiteral("Arial"), 13));
    setTextColor(m_positionLine, palette().color(QPalette::WindowText));
    setBackground(m_positionLine, CardColor);

    m_lowerPanel = new QFrame(m_cardPanel);
    m_lowerPanel->setObjectName(QStringLiteral("Panel1"));
    m_lowerPanel->setGeometry(border, border + 78, 342, CardHeight - 2 * border - 78);
    setBackground(m_lowerPanel, palette().color(QPalette::Button));

    const QFont memoFont = cardFont(QStringLiteral("Courier New Cyr"), 11);
    const std::array<std::tuple<const char*, QRect, Qt::Alignment>, 4> memos{{
        {"L5", QRect(0, 1, 219, 42), Qt::AlignLeft},
        {"L6", QRect(220, 1, 120, 42), Qt::AlignRight},
        {"L7", QRect(0, 44, 219, 38), Qt::AlignLeft},
        {"L8", QRect(220, 44, 120, 18), Qt::AlignHCenter},
    }};
    for (std::size_t i = 0; i < memos.size(); ++i) {
        const auto& [name, place, alignment] = memos[i];
        QPlainTextEdit* memo = makeMemo(m_lowerPanel, name, place, alignment);
        memo->setReadOnly(true);
        memo->setFocusPolicy(Qt::ClickFocus);
        memo->setFont(memoFont);
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        setBackground(memo, CardColor);
        setTextColor(memo, Qt::black);
        m_memoLines[i] = memo;
    }
    QFont commentFont = memoFont;
    commentFont.setItalic(true);
    m_memoLines[2]->setFont(commentFont);

    m_mailLine = new MailLabel(m_lowerPanel);
    m_mailLine->setObjectName(QStringLiteral("L9"));
    m_mailLine->setGeometry(220, 63, 120, 18);
    m_mailLine->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_mailLine->setWordWrap(true);
    m_mailLine->setTextFormat(Qt::PlainText);
    m_mailLine->setFont(cardFont(QStringLiteral("MS Sans Serif"), 11, false, false, true));
    m_mailLine->setToolTip(QStringLiteral("Написать письмо"));
    setBackground(m_mailLine, CardColor);
    m_mailLine->setTextColor(QColor(0, 0, 255));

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
    const int border = 1;
    const std::array<std::tuple<QRect, QFont, QColor>, 4> singleLine{{
        {QRect(1, 1, 338, 15), cardFont(QStringLiteral("Courier New Cyr"), 13, true), Navy},
        {QRect(1, 17, 338, 23), cardFont(QStringLiteral("Times New Roman Cyr"), 21, true), Purple},
        {QRect(1, 41, 338, 21), cardFont(QStringLiteral("Times New Roman Cyr"), 19, true), Purple},
        {QRect(1, 63, 338, 16), cardFont(QStringLiteral("Arial"), 13), Qt::black},
    }};
    for (std::size_t i = 0; i < singleLine.size(); ++i) {
        const auto& [place, font, color] = singleLine[i];
        const int limit = LineEditorTypingLimits[i];
        auto* editor = new QLineEdit(m_cardPanel);
        editor->setObjectName(QLatin1String(CardEditorFields[i].editorName));
        editor->setFrame(false);
        editor->setGeometry(place.translated(border, border));
        editor->setFont(font);
        editor->setMaxLength(limit);
        editor->setAlignment(Qt::AlignLeft);
        setTextColor(editor, color);
        setBackground(editor, EditorColor);
        m_lineEditors[i] = editor;
    }
    const QFont memoFont = cardFont(QStringLiteral("Courier New Cyr"), 11);
    const std::array<std::tuple<QRect, Qt::Alignment, bool>, 5> multiLine{{
        {QRect(0, 1, 219, 42), Qt::AlignLeft, true},
        {QRect(220, 1, 120, 42), Qt::AlignLeft, true},
        {QRect(0, 44, 219, 38), Qt::AlignLeft, true},
        {QRect(220, 44, 120, 18), Qt::AlignHCenter, false},
        {QRect(220, 63, 120, 18), Qt::AlignHCenter, false},
    }};
    for (std::size_t i = 0; i < multiLine.size(); ++i) {
        const auto& [place, alignment, wrap] = multiLine[i];
        QPlainTextEdit* editor =
            makeMemo(m_lowerPanel, CardEditorFields[i + 4].editorName, place, alignment);
        editor->setFont(memoFont);
        setBackground(editor, EditorColor);
        setTextColor(editor, Qt::black);
        editor->setTabChangesFocus(true);
        editor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        m_memoEditors[i] = editor;
    }
    m_editors = {m_lineEditors[0], m_lineEditors[1], m_lineEditors[2],
                 m_lineEditors[3], m_memoEditors[0], m_memoEditors[1],
                 m_memoEditors[2], m_memoEditors[3], m_memoEditors[4]};
    for (std::size_t i = 0; i + 1 < m_editors.size(); ++i)
        setTabOrder(m_editors[i], m_editors[i + 1]);
    setEditorsVisible(false);

    // The e-mail editor takes at most 40 characters, typed or pasted.
    QPlainTextEdit* mailEditor = m_memoEditors[4];
    connect(mailEditor, &QPlainTextEdit::textChanged, this, [mailEditor] {
        constexpr int limit = 40;
        const QString text = mailEditor->toPlainText();
        if (text.size() <= limit)
            return;
        QTextCursor cursor = mailEditor->textCursor();
        const int position = qMin(cursor.position(), limit);
        mailEditor->setPlainText(text.left(limit));
        cursor = mailEditor->textCursor();
        cursor.setPosition(position);
        mailEditor->setTextCursor(cursor);
    });
}

void TForm1::connectHandlers()
{
    // Every handler the user reaches runs guarded: a failure it lets out is shown in the
    // standard error box and the window goes on.
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(m_createAction, &QAction::triggered, &TForm1::N4Click);
    on(m_openAction, &QAction::triggered, &TForm1::N3Click);
    on(m_exitAction, &QAction::triggered, &TForm1::N7Click);

    on(m_kardoliButton, &QToolButton::clicked, &TForm1::SpdBtnKardoliClick);
    on(m_editButton, &QToolButton::clicked, &TForm1::SpdBtnEditClick);
    on(m_clearButton, &QToolButton::clicked, &TForm1::SpdBtnClearClick);
    on(m_deleteButton, &QToolButton::clicked, &TForm1::BitBtnDelClick);
    on(m_writeButton, &QToolButton::clicked, &TForm1::SpdBtnWriteClick);
    on(m_addButton, &QToolButton::clicked, &TForm1::BitBtnAddClick);

    on(m_searchEdit, &QLineEdit::textChanged, &TForm1::Edit11Change);
    on(m_showAllButton, &QToolButton::clicked, &TForm1::BitBtn15Click);
    on(m_rusButton, &QToolButton::clicked, &TForm1::SpdBtnRusClick);
    on(m_latButton, &QToolButton::clicked, &TForm1::SpdBtnLatClick);

    on(m_cardList, &CardListView::lineChosen, &TForm1::RxEdit1Click);
    on(m_letterTabs, &LetterTabBar::pressed, &TForm1::PC1MouseDown);
    on(m_letterTabs, &LetterTabBar::currentChanged, &TForm1::PC1Change);
    on(m_mailLine, &MailLabel::clicked, &TForm1::L9Click);

    auto popUp = [this](QWidget* owner, QMenu* menu) {
        connect(owner, &QWidget::customContextMenuRequested, this,
                [owner, menu](const QPoint& pos) { menu->popup(owner->mapToGlobal(pos)); });
    };
    popUp(m_cardPanel, m_cardMenu);
    for (QWidget* line : m_lines)
        popUp(line, m_cardMenu);
    popUp(m_cardList, m_listMenu);
}

Alphabet TForm1::alphabet() const
{
    return m_rusButton->isChecked() ? Alphabet::Russian : Alphabet::Latin;
}

QString TForm1::lineText(int index) const
{
    return widgetText(m_lines[std::size_t(index)]);
}

void TForm1::setLineText(int index, const QString& text)
{
    setWidgetText(m_lines[std::size_t(index)], text);
}

QString TForm1::editorText(int index) const
{
    return widgetText(m_editors[std::size_t(index)]);
}

void TForm1::setEditorText(int index, const QString& text)
{
    QWidget* editor = m_editors[std::size_t(index)];
    // The typing limit must not cut a longer stored text the editor is given.
    if (auto* lineEditor = qobject_cast<QLineEdit*>(editor))
        lineEditor->setMaxLength(
            qMax(LineEditorTypingLimits[std::size_t(index)], int(text.size())));
    setWidgetText(editor, text);
}

void TForm1::setEditorsVisible(bool visible)
{
    for (QWidget* editor : m_editors) {
        editor->setVisible(visible);
        if (visible)
            editor->raise();
    }
}
