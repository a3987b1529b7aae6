/*
 * Builds the main window and routes its events. The constructor creates actions and menus, then
 * stacks five bands in a zero-margin vertical layout in which only the card list stretches. It
 * then fixes the width, bounds the height, centres the window, and only after that connects
 * handlers, recognition and storage. Placement runs in two steps: centreOnScreen before showing,
 * and once more from moveEvent after the window manager has framed the window. Drops and work not
 * needed for the first picture are deferred to later turns of the event loop.
 */
#include "ui/tform1.h"

#include "appearance/fontlookup.h"
#include "platform/desktop.h"
#include "platform/maillabel.h"
#include "settings/storage.h"
#include "ui/cardlistview.h"
#include "ui/formgeometry.h"
#include "ui/formstyle.h"
#include "ui/lettertabbar.h"

#include <QAction>
#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMoveEvent>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace formstyle;

namespace {

using namespace formgeometry;

// Buttons take focus by Tab only, never by a click, so pressing one leaves focus where it was;
// `place` is absolute within the parent bar, with no layout.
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

} // namespace

TForm1::TForm1(Dialogs& dialogs, Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_desktop(desktop)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ostrel Кардолия  v1.30"));
    QFont windowFont(fontlookup::drawnFamily(QStringLiteral("MS Sans Serif")));
    windowFont.setPixelSize(11);
    setFont(windowFont);

    setAcceptDrops(true);
    // Actions and menus come first: the menu bar's height is read below to size the window, and
    // connectHandlers connects to the actions.
    createActions();
    createMenus();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    auto* bands = new QVBoxLayout(client);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    setCentralWidget(client);

    // The bands must exist before they are added to the layout below and before connectHandlers
    // connects to their widgets.
    createButtonBar();
    createSearchBar();
    createCardList();
    createLetterTabs();
    createCardView();
    bands->addWidget(m_buttonBar);
    bands->addWidget(m_searchBar);
    // Stretch 1 on the list alone: any change of window height goes to the list.
    bands->addWidget(m_cardList, 1);
    bands->addWidget(m_letterTabs);
    bands->addWidget(m_cardPanel);

    // The window's height holds the menu bar and the bands; the list takes what is left.
    m_cardList->setMinimumHeight(MinimumListHeight);
    const int menuHeight = menuBar()->sizeHint().height();
    setFixedWidth(ClientWidth);
    // The height bounds are the menu bar plus the fixed bands plus the list's own bounds, so the
    // list stays between MinimumListHeight and MaximumListHeight.
    setMinimumHeight(menuHeight + FixedBandsHeight + MinimumListHeight);
    setMaximumHeight(menuHeight + FixedBandsHeight + MaximumListHeight);
    resize(ClientWidth, menuHeight + FixedBandsHeight + InitialListHeight);
    centreOnScreen();
    // The position after the first centring, kept so moveEvent can tell whether anything else
    // moved the window before it was framed.
    m_centredAt = pos();

    connectHandlers();
    connectRecognition();
    // Storage comes after the handlers; updateActions runs last, once storage exists.
    createStorage();
    updateActions();
}

TForm1::~TForm1()
{
    // Runs in the destructor body, so storage is torn down before QObject deletes the child
    // widgets.
    destroyStorage();
}

void TForm1::centreOnScreen()
{
    // Falls back to the primary screen while the window has none; with neither there is nothing to
    // centre on.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame is known once a window manager has put one around the window; until then the
    // window alone is centred.
    const QRect frame = frameGeometry();
    // Before framing, frameGeometry equals geometry and the margins are zero. Example: a 400×500
    // window on an available area of 1920×1040 at the origin is centred on (959, 519) and moved to
    // (760, 270).
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(),
                           frame.bottom() - geometry().bottom());
    QRect outer(QPoint(), size().grownBy(margins));
    outer.moveCenter(screen->availableGeometry().center());
    move(outer.topLeft());
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    settingsPlaceWithFrame();
    // A window manager frames the window after it is shown: centre it once more with its frame,
    // unless something else (the stored place) has placed it by then.
    if (m_centredAt && frameGeometry() != geometry()) {
        const bool untouched = pos() == *m_centredAt && !m_placeRestored;
        // Reset before centring, so the move centreOnScreen makes does not re-enter this branch.
        m_centredAt.reset();
        if (untouched)
            centreOnScreen();
    }
}

namespace {

// The one local vCard file a drag carries, or nothing.
QString draggedVCardFile(const QMimeData* data)
{
    // Several URLs or a non-local file give an empty name, so a drop imports one file at most.
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() && isVCardFileName(url.toLocalFile()) ? url.toLocalFile() : QString();
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // Only an accepted drag leads to a dropEvent; any other drag is ignored here.
    if (!draggedVCardFile(event->mimeData()).isEmpty() ||
        !draggedImageFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    // Pictures of cards are recognized, as if chosen with "Распознать визитку…".
    if (const QStringList images = draggedImageFiles(event->mimeData()); !images.isEmpty()) {
        event->acceptProposedAction();
        // A zero timer runs recognition after the drop has ended; guarded shows any failure in the
        // error box, as for the handlers in connectHandlers.
        QTimer::singleShot(0, this, [this, images] { guarded([&] { recognizeImages(images); }); });
        return;
    }
    const QString fileName = draggedVCardFile(event->mimeData());
    if (fileName.isEmpty())
        return;
    event->acceptProposedAction();
    // Asked after the drop has ended, so the file manager is not held by the question.
    QTimer::singleShot(0, this, [this, fileName] { offerVCardImport(fileName); });
}

void TForm1::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // What the first card does not need comes after it is on screen: the next turn of the event
    // loop, once this picture has been flushed.
    if (!m_firstPaintSeen) {
        // Set before scheduling, so afterFirstPicture is queued by the first paint only.
        m_firstPaintSeen = true;
        QTimer::singleShot(0, this, [this] { afterFirstPicture(); });
    }
}

void TForm1::afterFirstPicture()
{
    createIcons();
    // A resize that waited for the first picture is now handled by FormResize, once.
    if (m_resizeSaveWaiting) {
        m_resizeSaveWaiting = false;
        FormResize();
    }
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
    // Exclusive: exactly one of the two state buttons is checked, Визитки at start.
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
    // Raised above the clear and write buttons made before them in the same places.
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
    // Tab skips the search box; it is reached from the keyboard through the find action, connected
    // to focusSearchBox.
    m_searchEdit->setFocusPolicy(Qt::ClickFocus);
    m_searchLabel->setBuddy(m_searchEdit);

    m_showAllButton = makeButton(m_searchBar, "BitBtn15", QStringLiteral("Показать все"),
                                 QRect(152, 1, 96, 22), true);
    m_rusButton =
        makeButton(m_searchBar, "SpdBtnRus", QStringLiteral("Rus"), QRect(248, 1, 47, 22), true);
    m_latButton =
        makeButton(m_searchBar, "SpdBtnLat", QStringLiteral("Lat"), QRect(296, 1, 47, 22), true);
    // alphabet() reads this group: Rus checked means Russian.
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
    // Russian captions match the Rus button checked in createSearchBar.
    m_letterTabs->setCaptions(tabCaptions(Alphabet::Russian));
    m_letterTabs->setCurrentIndex(StartTabIndex);
}

void TForm1::connectHandlers()
{
    // Every handler the user reaches runs guarded: a failure it lets out is shown in the
    // standard error box and the window goes on.
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        // The signal's arguments are dropped; the handler is called through its member pointer
        // inside guarded.
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(m_createAction, &QAction::triggered, &TForm1::N4Click);
    on(m_openAction, &QAction::triggered, &TForm1::N3Click);
    on(m_exitAction, &QAction::triggered, &TForm1::N7Click);
    on(m_printAction, &QAction::triggered, &TForm1::N11Click);
    on(m_printerAction, &QAction::triggered, &TForm1::N12Click);
    on(m_htmlAction, &QAction::triggered, &TForm1::HTML1Click);
    on(m_statisticsAction, &QAction::triggered, &TForm1::N22Click);
    on(m_helpAction, &QAction::triggered, &TForm1::N19Click);
    on(m_aboutAction, &QAction::triggered, &TForm1::N18Click);
    on(m_findAction, &QAction::triggered, &TForm1::focusSearchBox);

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
        // The menu pops up at the click point mapped to global coordinates.
        connect(owner, &QWidget::customContextMenuRequested, this,
                [owner, menu](const QPoint& pos) { menu->popup(owner->mapToGlobal(pos)); });
    };
    // The card panel and every card line share one menu; the list has its own.
    popUp(m_cardPanel, m_cardMenu);
    for (QWidget* line : m_lines)
        popUp(line, m_cardMenu);
    popUp(m_cardList, m_listMenu);
}

Alphabet TForm1::alphabet() const
{
    // Latin whenever Rus is unchecked; the exclusive group keeps one of the two buttons checked.
    return m_rusButton->isChecked() ? Alphabet::Russian : Alphabet::Latin;
}
