#pragma once

#include "platform/errorbox.h"
#include "settings/colorvalue.h"
#include "store/cardfile.h"
#include "store/cardlisting.h"
#include "store/cardrecord.h"
#include "ui/alphabet.h"
#include "ui/cardtext.h"

#include <QMainWindow>
#include <QRandomGenerator>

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
class RecognitionJob;
class QActionGroup;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class TAboutBox;
struct CardFileOpeningResult;
struct CardOutputValues;
class QToolButton;
class Storage;
class StorageWindow;
class TmyLabel3d;

// The main window: the button bar, the search bar, the card list, the letter tabs and the card.
// Handlers keep the names of the window's design; the logic that needs no widget lives in the
// small units beside this class.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    enum class ViewState
    {
        View,
        Edit,
        Add
    };

    TForm1(Dialogs& dialogs, Desktop& desktop, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up and exit.
    void FormCreate();
    void N7Click();

    // The card view and the card file.
    void ReadData(qint32 recordNo);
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
    void WriteData();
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

    // Colours and fonts of the card (Pop1) and of the list (Pop2).
    void P1Click();
    void C1Click();
    void C21Click();
    void P4Click();
    void P5Click();
    void C3Click();
    void C4Click();
    void C5Click();
    void C6Click();
    void C7Click();
    void C8Click();
    void C10Click();
    void P7Click();
    void P3Click();
    void P8Click();
    void P9Click();
    void P10Click();
    void P11Click();
    void P12Click();
    void P13Click();
    void FontRx1Click();
    // vCard export and import.
    void VCardExportClick();
    void VCardImportClick();
    // A vCard file handed to the program (opened from the file manager): asks, then imports it.
    void offerVCardImport(const QString& fileName);

    // Recognition of pictures of paper cards, chosen in a dialog or dropped on the window.
    void RecognizeClick();
    void recognizeImages(const QStringList& fileNames);

    // The card file start-up opens in place of "kardoli.kcf"; set before FormCreate.
    void setStartupCardFile(const QString& fileName) { m_startupCardFile = fileName; }

    // The store's state, for the output commands and for tests.
    CardFile& cardFile() { return m_cardFile; }
    qint32 currentRecordNo() const { return m_currentRecordNo; }
    qint64 currentPosition() const { return m_currentPosition; }
    bool addMode() const { return m_addMode == 1; }
    ViewState viewState() const { return m_state; }
    bool cardOnView() const { return m_cardOnView; }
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
    void createEditors();
    void connectHandlers();

    // Runs a handler the way the message loop does: a failure reaches the standard error box.
    template <class Handler> void guarded(Handler&& handler)
    {
        runGuarded(m_dialogs, this, std::forward<Handler>(handler));
    }

    void showCard(const CardRecord& record);
    void setLineText(int index, const QString& text);
    void setEditorText(int index, const QString& text);
    void setEditorsVisible(bool visible);
    void enterEditorState(ViewState state);
    // Which commands are enabled and shown follows from the view state here, and only here.
    void updateActions();
    void selectAlphabet(Alphabet alphabet);
    qint64 randomRecordNo();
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
    CardListing scanLines(const std::function<bool(CardRecordView)>& wanted, ReadFailure onFailure);
    void listAndShowFirst(CardListing lines);
    // Which cards a listing takes: those of a letter tab (none for a tab without a caption), or
    // those "Показать все" lists in the current alphabet.
    using CardFilter = std::function<bool(CardRecordView)>;
    CardFilter tabFilter(int tab) const;
    CardFilter showAllFilter() const;
    // PC1Change and BitBtn15Click with their lines already read, when given.
    void listCurrentTab(std::optional<CardListing> listed);
    void listAll(std::optional<CardListing> listed);
    bool refuseUnstorableText();
    // What the editors were filled from, while editing the card on view.
    std::optional<EditorOrigin> editedOrigin() const;
    void createVCardItems(QMenu* fileMenu);
    QStringList linesToExport() const;
    void importVCard(const QString& fileName);
    void createRecognitionItems(QMenu* fileMenu);
    void connectRecognition();
    void showNextRecognized();

    // Output.
    // The selected list lines in list order; visits the card of each that has one.
    QList<int> selectedListRows() const;
    void forEachSelectedCard(const QList<int>& rows,
                             const std::function<void(const CardOutputValues&)>& visit);
    // Shows the card of the last selected line, as a click on it would.
    void showLastSelected(const QList<int>& rows);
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
    // Runs ColorDlg, preset from `preset` when given, and applies the colour chosen; then saves.
    void chooseCardColor(std::optional<TColor> preset, const std::function<void(TColor)>& apply);
    // Runs FontDlg on the font of `presetFrom` and gives the font chosen to `targets`; then saves.
    void chooseCardFont(QWidget* presetFrom, const QList<QWidget*>& targets);

    Dialogs& m_dialogs;
    Desktop& m_desktop;

    // The card store's state.
    CardFile m_cardFile;
    CardRecord m_cardBuffer;
    qint32 m_currentRecordNo = 0;
    // Where the card on view lies in the file (-1: none); edits and deletion address it by this.
    qint64 m_currentPosition = -1;
    quint8 m_addMode = 0;
    ViewState m_state = ViewState::View;
    bool m_cardOnView = false;
    std::optional<EditorOrigin> m_editorOrigin;
    QRandomGenerator m_random;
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
    std::array<QWidget*, 9> m_editors{};            // E1…E9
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
    QString m_startupCardFile = QStringLiteral("kardoli.kcf");
    // Recognition.
    QAction* m_recognizeAction = nullptr;
    RecognitionJob* m_recognitionJob = nullptr;
    bool m_recognitionShown = false; // the add state holds a recognized card
};

// The local picture files a drag carries (by their names; their content is checked on reading).
QStringList draggedImageFiles(const QMimeData* data);
