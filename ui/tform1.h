#pragma once

#include "platform/errorbox.h"
#include "recognition/recognitionservice.h"
#include "session/alphabet.h"
#include "session/cardsession.h"
#include "settings/colorvalue.h"
#include "settings/fontvalue.h"
#include "store/cardrecord.h"
#include "store/jobprogress.h"

#include <QMainWindow>

#include <QColor>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class CardListView;
class Desktop;
class Dialogs;
class LetterTabBar;
class MailLabel;
class QAction;
class QMimeData;
class QActionGroup;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QTimer;
class TAboutBox;
struct CardFileOpeningResult;
struct CardLookItem;
struct CardBoxes;
class QToolButton;
class Storage;
class StorageWindow;
class TmyLabel3d;

// The main window: the button bar, the search bar, the card list, the letter tabs and the card.
// Handlers keep the names of the window's design. The card file, the card on view, the state
// and the listing are the session's (CardSession): the window asks it and draws what it answers.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    TForm1(Dialogs& dialogs, Desktop& desktop, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up and exit.
    void FormCreate();
    void N7Click();

    // The card view and the card file.
    void ReadData(qint64 position);
    void ClearData();
    void N3Click();
    void N4Click();

    // Browsing.
    void SetRU();
    void SetEN();
    void SetRuEn();
    void SpdBtnRusClick();
    void SpdBtnLatClick();
    void PC1MouseDown();
    void PC1Change();
    void BitBtn15Click();
    void RxEdit1Click();
    // Shows the card of the current list line; false when there is none to show.
    bool ReadOfClick();
    void L5Change();
    void L9Click();
    void Edit11Change();

    // Viewing, editing and adding.
    void SpdBtnEditClick();
    void BitBtnAddClick();
    void SpdBtnKardoliClick();
    void SpdBtnClearClick();

    // Saving and deleting.
    void SpdBtnWriteClick();
    void BitBtnDelClick();

    // Output: printing, the HTML page, statistics, help and the about box.
    void N11Click();
    void N12Click();
    void HTML1Click();
    void N22Click();
    void N19Click();
    void N18Click();
    // The printer of every print run, as the last printer set-up left it.
    QPrinter& printer();
    TAboutBox& aboutBox();
    // Settings: the start-up mode items, and the saves on resizing and on mouse movement.
    void N8Click();
    void N9Click();
    void N10Click();
    void N13Click();
    void FormResize();
    void FormMouseMove();
    Storage& storage() { return *m_storage; }

    // vCard export and import.
    void VCardExportClick();
    void VCardImportClick();
    void SyncSetupClick();
    void SyncClick();
    // A vCard file handed to the program (opened from the file manager): asks, then imports it.
    void offerVCardImport(const QString& fileName);

    // Recognition of pictures of paper cards, chosen in a dialog or dropped on the window.
    void RecognizeClick();
    void recognizeImages(const QStringList& fileNames);

    // The card file start-up opens in place of "kardoli.kcf"; set before FormCreate.
    void setStartupCardFile(const QString& fileName) { m_session.file().bind(fileName); }

    // The card file, the card on view and the state, for tests.
    const CardSession& session() const { return m_session; }
    Alphabet alphabet() const;

    // The texts of the card lines L1…L9 and the editors E1…E9 (index 0…8), line breaks as LF.
    QString lineText(int index) const;
    QString editorText(int index) const;
    std::array<QString, 9> editorTexts() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A vCard file dropped on the window is offered for import, as one opened from the desktop.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Puts the window, frame included, in the middle of its screen.
    void centreOnScreen();
    void createActions();
    // The window's and the menu items' pictures, given once the window is first on screen.
    void createIcons();
    // What the first card does not need, done right after it is on screen.
    void afterFirstPicture();
    void createMenus();
    // Ctrl+F: the search box takes the keys, its text selected.
    void focusSearchBox();
    void createButtonBar();
    void createSearchBar();
    void createCardList();
    void createLetterTabs();
    void createCardView();
    // E1…E9, built on their first use (the edit and add states, a font item of the card's
    // menu): the first card does not show them. Does nothing once they exist.
    void createEditors();
    void connectHandlers();

    // Runs a handler the way the message loop does: a failure reaches the standard error box.
    template <class Handler> void guarded(Handler&& handler)
    {
        runGuarded(m_dialogs, this, std::forward<Handler>(handler));
    }

    // L1…L9 show the session's card on view, or nothing when none is.
    void drawCard();
    void setLineText(int index, const QString& text);
    void setEditorText(int index, const QString& text);
    // The font of editor `index`, kept until the editors are built and given to them then.
    TFont editorFont(int index) const;
    void setEditorFont(int index, const TFont& font);
    void setEditorsVisible(bool visible);
    // The editors are open: the commands follow and E1 takes the keys.
    void enterEditorState();
    // Which commands are enabled and shown follows from the view state here, and only here.
    void updateActions();
    void selectAlphabet(Alphabet alphabet);
    bool openStartupCardFile();
    // Tells the user what an opening found beside the card file, if anything.
    void showOpeningNotice(const CardFileOpeningResult& opened);
    // Empties the view and the list and asks for a card file; nothing when cancelled.
    std::optional<QString> chooseCardFile();
    void applyStartupMode();
    void showOneCardInList();
    // What a read failure in the middle of a listing does: the tabs list what was read before
    // it; the search shows that too and then reports the failure.
    enum class ReadFailure
    {
        EndsListSilently,
        IsReported
    };
    void scanLines(const CardFilter& wanted, ReadFailure onFailure);
    // The list shows the session's listing; emptied, both hold no line.
    void showListing();
    void clearLines();
    // Makes the first line current and shows its card.
    void showFirstLine();
    // The cards of a letter tab (none for a tab without a caption, or for no tab).
    CardFilter tabFilter(int tab) const;
    // PC1Change and BitBtn15Click with their lines already read, when given.
    void listCurrentTab(std::optional<CardListing> listed);
    void listAll(std::optional<CardListing> listed);
    // Tells the user why "Записать" saved nothing.
    void reportUnsaved(const SaveResult& result, const EditorTexts& editorTexts);
    void createVCardItems(QMenu* fileMenu);
    void createSyncItems(QMenu* fileMenu);
    void importVCard(const QString& fileName);
    void createRecognitionItems(QMenu* fileMenu);
    void connectRecognition();
    bool startRecognitionJob();
    void showNextRecognized();
    void waitForRecognition();
    void recognitionTick();
    void endRecognitionWait();

    // Output.
    // The selected list lines in list order.
    std::vector<qsizetype> selectedListRows() const;
    // The card's address, telephone and comment boxes as output lays their lines out.
    CardBoxes outputBoxes() const;
    // Shows the card of the last selected line, as a click on it would.
    void showLastSelected(const std::vector<qsizetype>& rows);
    // Settings and the card's look.
    friend class FormStorageWindow;
    void applyDesignLook();
    void createStorage();
    void destroyStorage();
    // The settings component restores the settings when the window is first shown.
    void settingsFirstShown();
    // Gives the stored place once more when the window has its frame.
    void settingsPlaceWithFrame();
    // A save of the window's own moments (resize, mouse): a failure is reported once until a
    // save succeeds again.
    void saveSettingsQuietly();
    // The colour and font items of the card's pop-up menu (Pop1) and of the list's (Pop2): the
    // item `name` of their table, added to `menu` and connected.
    QAction* addLookItem(QMenu* menu, const char* name);
    void chooseLook(const CardLookItem& item);
    // The card's control of that name (L1…L9, E1…E9, Panel1, Panel4, RxEdit1).
    QWidget* lookTarget(const QString& name);
    // Runs ColorDlg, preset from `preset` when given, and applies the colour chosen; then saves.
    void chooseCardColor(std::optional<TColor> preset, const std::function<void(TColor)>& apply);
    // Runs FontDlg on the font of `presetFrom` and gives the font chosen to `targets`; then saves.
    void chooseCardFont(QWidget* presetFrom, const QList<QWidget*>& targets);

    Dialogs& m_dialogs;
    Desktop& m_desktop;

    CardSession m_session;
    // Where the window was centred before it had a frame, until the frame is known.
    std::optional<QPoint> m_centredAt;
    // What waits for the first picture of the window has been asked for.
    bool m_firstPaintSeen = false;
    // A resize before the first picture left its save for after it.
    bool m_resizeSaveWaiting = false;

    // Menus and actions.
    QMenu* m_fileMenu = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_startupMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_cardMenu = nullptr; // Pop1
    QMenu* m_listMenu = nullptr; // Pop2
    QAction* m_createAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_printerAction = nullptr;
    QAction* m_printAction = nullptr;
    QAction* m_htmlAction = nullptr;
    QAction* m_exitAction = nullptr;
    QActionGroup* m_startupGroup = nullptr;
    std::array<QAction*, 4> m_startupActions{}; // N8, N9, N10, N13
    QAction* m_statisticsAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_findAction = nullptr;        // no menu item: Ctrl+F
    std::array<QAction*, 3> m_styleItems{}; // P1, P2, P6: hidden while editing

    // Bands.
    QFrame* m_buttonBar = nullptr; // Panel2
    QToolButton* m_kardoliButton = nullptr;
    QToolButton* m_editButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_writeButton = nullptr;
    QToolButton* m_addButton = nullptr;
    QButtonGroup* m_stateGroup = nullptr;

    QFrame* m_searchBar = nullptr; // Panel3
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_searchEdit = nullptr;      // Edit11
    QToolButton* m_showAllButton = nullptr; // BitBtn15
    QToolButton* m_rusButton = nullptr;
    QToolButton* m_latButton = nullptr;
    QButtonGroup* m_alphabetGroup = nullptr;

    CardListView* m_cardList = nullptr;   // RxEdit1
    LetterTabBar* m_letterTabs = nullptr; // PC1

    QFrame* m_cardPanel = nullptr;                  // Panel4
    QFrame* m_lowerPanel = nullptr;                 // Panel1
    QLabel* m_organizationLine = nullptr;           // L1
    TmyLabel3d* m_surnameLine = nullptr;            // L2
    TmyLabel3d* m_givenNamesLine = nullptr;         // L3
    QLabel* m_positionLine = nullptr;               // L4
    std::array<QPlainTextEdit*, 4> m_memoLines{};   // L5…L8
    MailLabel* m_mailLine = nullptr;                // L9
    std::array<QWidget*, 9> m_lines{};              // L1…L9
    std::array<QLineEdit*, 4> m_lineEditors{};      // E1…E4
    std::array<QPlainTextEdit*, 5> m_memoEditors{}; // E5…E9
    std::array<QWidget*, 9> m_editors{};            // E1…E9, null until first used
    std::array<TFont, 9> m_editorFonts{};           // their fonts until then
    QPlainTextEdit* m_printText = nullptr;          // RxEditPrint

    // Output.
    std::unique_ptr<QPrinter> m_printer;
    TAboutBox* m_aboutBox = nullptr; // AboutBox
    // Settings.
    std::unique_ptr<StorageWindow> m_storageWindow;
    std::unique_ptr<Storage> m_storage;
    QColor m_colorDlgColor = Qt::black; // ColorDlg keeps its colour through the run
    bool m_placeRestored = false;       // the settings put the window in its place
    bool m_settingsFailureShown = false;
    bool m_settingsShown = false;
    // vCard.
    QAction* m_vcardExportAction = nullptr;
    QAction* m_vcardImportAction = nullptr;
    QString m_lastVCardFile; // the export dialog offers it again
    QAction* m_syncSetupAction = nullptr;
    QAction* m_syncAction = nullptr;
    QString m_syncPassword; // asked this session where no secret store keeps it
    // Recognition.
    QAction* m_recognizeAction = nullptr;
    // Made on the first recognition: the engine's module is loaded only then.
    std::unique_ptr<RecognitionQueue> m_recognitionJob;
    bool m_recognitionShown = false; // the add state holds a recognized card
    // While the window waits for the next card read: the progress dialog and its clock.
    std::unique_ptr<JobProgress> m_recognitionProgress;
    QTimer* m_recognitionTimer = nullptr;
    bool m_recognitionTicking = false; // inside the dialog's look at the events
    bool m_recognitionArrived = false; // a card came meanwhile, to be shown after it
};

// The local picture files a drag carries (by their names; their content is checked on reading).
QStringList draggedImageFiles(const QMimeData* data);
