// The main menu, the pop-up menus and their actions.

#include "ui/tform1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

#include <array>
#include <tuple>

namespace {

// The style's standard pixmap is built as an argument on every call, even when the theme has the
// named icon.
QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

} // namespace

void TForm1::createActions()
{
    // Each action has the window as its Qt parent, which owns and deletes it.
    auto action = [this](const char* name, const QString& caption) {
        auto* created = new QAction(caption, this);
        created->setObjectName(QLatin1String(name));
        return created;
    };
    m_createAction = action("N4", QStringLiteral("Создать"));
    m_openAction = action("N3", QStringLiteral("Открыть"));
    m_printerAction = action("N12", QStringLiteral("Принтер"));
    m_printAction = action("N11", QStringLiteral("Печать"));
    m_htmlAction = action("HTML1", QStringLiteral("В HTML файл"));
    m_exitAction = action("N7", QStringLiteral("Выход"));

    m_startupGroup = new QActionGroup(this);
    // Checking one start-up mode unchecks the others, which applyStartupMode relies on.
    m_startupGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    const std::array<std::pair<const char*, QString>, 4> modes{{
        {"N8", QStringLiteral("Случайная")},
        {"N9", QStringLiteral("Первая")},
        {"N10", QStringLiteral("Последняя")},
        {"N13", QStringLiteral("Все")},
    }};
    // Aligned with modes by index: entry i of each array goes to the same action.
    const std::array<void (TForm1::*)(), 4> modeHandlers{&TForm1::N8Click, &TForm1::N9Click,
                                                         &TForm1::N10Click, &TForm1::N13Click};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        m_startupActions[i] = action(modes[i].first, modes[i].second);
        m_startupActions[i]->setCheckable(true);
        m_startupGroup->addAction(m_startupActions[i]);
        // The handler pointer is captured by value, since modeHandlers is a local array gone once
        // createActions returns; each call runs inside guarded.
        connect(m_startupActions[i], &QAction::triggered, this,
                [this, handler = modeHandlers[i]] { guarded([&] { (this->*handler)(); }); });
    }
    // Index 2 is the third of modes, "Последняя"; a later settings restore may check another mode,
    // which unchecks this one through the group.
    m_startupActions[2]->setChecked(true); // "Последняя" until settings say otherwise

    m_statisticsAction = action("N22", QStringLiteral("Статистика"));
    m_helpAction = action("N19", QStringLiteral("Помощь"));
    m_aboutAction = action("N18", QStringLiteral("О программе"));
    m_findAction = action("Find", QStringLiteral("Поиск"));
    // The find action sits in no menu; adding it to the window lets its Ctrl+F shortcut fire.
    addAction(m_findAction);

    // The keys people expect of a desktop program, beside the menus' own letters.
    const std::array<std::pair<QAction*, QKeySequence>, 5> keys{{
        {m_helpAction, QKeySequence(Qt::Key_F1)},
        {m_exitAction, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {m_findAction, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {m_printAction, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {m_openAction, QKeySequence(Qt::CTRL | Qt::Key_O)},
    }};
    for (const auto& [item, key] : keys)
        item->setShortcut(key);
}

void TForm1::focusSearchBox()
{
    m_searchEdit->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets the next typing replace it.
    m_searchEdit->selectAll();
}

// Dereferences the File-menu action pointers, so createActions must run first.
void TForm1::createIcons()
{
    // The style draws its fallback pictures at once, which costs more than the rest of the
    // menus together: this runs after the first card is on screen.
    // The program's own icon, the one installed for its launcher, so the window and the menu
    // entry look alike also where the program is not installed.
    setWindowIcon(QIcon(QStringLiteral(":/kardolia/org.kardolia.Kardolia-48.png")));
    // The File-menu items that carry pictures.
    const std::array<std::tuple<QAction*, const char*, QStyle::StandardPixmap>, 6> pictured{{
        {m_createAction, "document-new", QStyle::SP_FileIcon},
        {m_openAction, "document-open", QStyle::SP_DialogOpenButton},
        {m_printerAction, "printer", QStyle::SP_ComputerIcon},
        {m_printAction, "document-print", QStyle::SP_FileDialogContentsView},
        {m_htmlAction, "text-html", QStyle::SP_FileLinkIcon},
        {m_exitAction, "application-exit", QStyle::SP_DialogCloseButton},
    }};
    for (const auto& [item, iconName, fallback] : pictured)
        item->setIcon(themeIcon(iconName, fallback));
}

// Needs the actions of createActions. The vCard, sync and recognition builders append to the File
// menu in that order, so their items sit after the HTML item and before the last separator and
// Exit.
void TForm1::createMenus()
{
    auto separator = [](QMenu* menu, const char* name) {
        QAction* line = menu->addSeparator();
        line->setObjectName(QLatin1String(name));
    };
    auto menu = [](QWidget* owner, const char* name, const QString& caption) {
        auto* created = new QMenu(caption, owner);
        created->setObjectName(QLatin1String(name));
        // The menu and the action that shows it in its parent carry the same object name.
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
    createVCardItems(m_fileMenu);
    createSyncItems(m_fileMenu);
    createRecognitionItems(m_fileMenu);
    separator(m_fileMenu, "N_");
    m_fileMenu->addAction(m_exitAction);
    menuBar()->addMenu(m_fileMenu);

    m_settingsMenu = menu(this, "N2", QStringLiteral("Настройки"));
    m_startupMenu = menu(m_settingsMenu, "N5", QStringLiteral("При запуске"));
    // The start-up modes appear in the order of m_startupActions: Random, First, Last, All.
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
    m_cardMenu = menu(this, "Pop1", QString());
    // m_styleItems holds the three entries that updateActions hides outside the view state: this
    // item and the colour and font submenus. C10, added below, is not among them and stays visible
    // in every state.
    m_styleItems[0] = addLookItem(m_cardMenu, "P1");
    QMenu* textColours = menu(m_cardMenu, "P2", QStringLiteral("Цвет шрифта"));
    m_styleItems[1] = m_cardMenu->addMenu(textColours);
    QMenu* nameColours = menu(textColours, "C2", QStringLiteral("Ф.И.О."));
    for (const char* name : {"C21", "P4", "P5"})
        addLookItem(nameColours, name);
    // Added before the seven colour items, so the name-colour submenu comes first in the
    // text-colour menu.
    textColours->addMenu(nameColours);
    for (const char* name : {"C1", "C3", "C4", "C5", "C6", "C7", "C8"})
        addLookItem(textColours, name);
    QMenu* fonts = menu(m_cardMenu, "P6", QStringLiteral("Шрифт"));
    m_styleItems[2] = m_cardMenu->addMenu(fonts);
    for (const char* name : {"P7", "P3", "P8", "P9", "P10", "P11", "P12", "P13"})
        addLookItem(fonts, name);
    addLookItem(m_cardMenu, "C10");

    // Pop2: the list font.
    m_listMenu = menu(this, "Pop2", QString());
    // A single item; Pop2, like Pop1, has an empty caption.
    addLookItem(m_listMenu, "FontRx1");
}
