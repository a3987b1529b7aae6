#pragma once

// The card file a window works on and everything about it that is not a widget: the card on
// view, the view, edit and add states, what saving and deleting do to the file, and the listing
// on show. The window asks it and draws what it answers; nothing here needs a display.

#include "store/cardfile.h"
#include "store/cardfileopening.h"
#include "store/cardlisting.h"
#include "store/cardrecord.h"
#include "store/jobprogress.h"
#include "session/alphabet.h"
#include "session/cardtext.h"

#include <QRandomGenerator>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// Which cards a listing takes.
using CardFilter = std::function<bool(CardRecordView)>;

// The cards of a letter tab: those whose surname starts with its caption; none for a tab
// without one.
CardFilter letterTabFilter(const QString& caption);
// The cards "Показать все" lists in `alphabet`.
CardFilter showAllFilter(Alphabet alphabet);

// The texts of the editors E1…E9, line breaks as LF.
using EditorTexts = std::array<QString, 9>;

// What "Записать" came to. Every outcome but Saved leaves the file, the state and the typed
// texts as they were.
struct SaveResult
{
    enum class Outcome
    {
        Saved,
        NotEditing, // the view state: there is nothing to save
        NoSurname,  // the surname editor is empty or holds its placeholder
        Unstorable, // a character the card file cannot hold (see `unstorable`)
        Duplicate,  // a new card with the names of one in the file
    };
    Outcome outcome = Outcome::Saved;
    std::optional<UnstorableCharacter> unstorable;
    // After an add: the lines of the listing the caller asked for, new card included, read in the
    // duplicate check's pass. Nothing when they must be read anew (the file changed meanwhile).
    std::optional<CardListing> relisted;
};

class CardSession
{
public:
    enum class State
    {
        View,
        Edit, // the editors hold the card on view
        Add,  // the editors hold a new card
    };

    // The card file start-up opens unless told otherwise, in the current directory.
    static const QString DefaultFileName;
    // A deletion's copy of the surviving cards, in the current directory.
    static const QString WorkFileName;

    // Bound to DefaultFileName; random picks start from the clock.
    CardSession();
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    CardFile& file() { return m_file; }
    const CardFile& file() const { return m_file; }

    // Opens the bound file as start-up does: created when missing, read-only where it may not
    // be written. Throws nothing.
    CardFileOpeningResult openAtStartup();
    // Binds and opens a file the user chose; no card of it is on view until one is read.
    CardFileOpeningResult openChosen(const QString& fileName);
    // Binds `fileName` and creates it empty (an existing file is emptied). Throws CardFileError.
    void create(const QString& fileName);

    // The card on view: the last card read, where it lies and the number it carries. It stays
    // the card to return to while the editors are open, though the view is then blank.
    const CardRecord& card() const { return m_card; }
    qint32 currentRecordNo() const { return m_currentRecordNo; }
    // Its place in the file, -1 for none: edits and deletion address it by this.
    qint64 currentPosition() const { return m_currentPosition; }
    // Whether the card's lines are shown: false once the view is cleared or the editors open.
    bool cardOnView() const { return m_cardOnView; }

    // Reads the card at `position` and puts it on view. Throws CardFileError.
    void showCardAt(qint64 position);
    // Puts the card of a line of the listing on view; false, with nothing changed, when the line
    // has no card or the file cannot be read.
    bool showListedCard(qsizetype line);
    // The view shows no card.
    void clearView() { m_cardOnView = false; }
    // A random place in the file; 0 with no card, whose read then fails.
    qint64 randomPosition();

    State state() const { return m_state; }
    // Only a card on view in the view state may be edited or deleted: never a blank view, nor one
    // the user cannot see.
    bool canChangeCardOnView() const { return m_state == State::View && m_cardOnView; }
    // The edit state on the card on view, its editors given `given`; false when it cannot be
    // edited. What the editors were given is what a save compares them with.
    bool beginEdit(const EditorTexts& given);
    // The add state; false unless in the view state.
    bool beginAdd();
    // Back to the view state; what the editors hold is dropped.
    void returnToView();
    // Reads the card on view again, by its place in the file (by its number when no card was
    // read). Throws CardFileError.
    void showCardAgain();

    // "Записать": appends the new card in the add state, or writes the edited card in place,
    // where it still is as it was read. The state is then the view state again and card() the
    // card saved; an added card leaves the place of the card on view before it, which
    // showCardAgain() reads. After an add the listing is of the cards that
    // `listedAfterAdd(new card)` accepts. Throws CardFileError when the file fails; the state
    // and the file are then as they were.
    SaveResult save(const EditorTexts& editorTexts,
                    const std::function<CardFilter(const CardRecord&)>& listedAfterAdd);
    // "Удалить запись": removes the card on view from the file and returns the lines of the
    // cards `listed` accepts, read in the deletion's own pass. Nothing when no card may be
    // deleted (see canChangeCardOnView). Throws CardFileError; the file is then as it was.
    std::optional<CardListing> deleteCardOnView(const CardFilter& listed,
                                                JobProgress* progress = nullptr);

    // The lines on show, sorted. A view shares them through sharedListing().
    const CardListing& listing() const { return *m_listing; }
    std::shared_ptr<const CardListing> sharedListing() const { return m_listing; }
    void clearListing();
    // Lines read before: sorted, they become the listing.
    void setListing(CardListing lines);
    // Lists the cards `wanted` accepts. A read failure midway keeps the lines read before it and
    // is returned. Without an open file it throws CardFileError.
    std::optional<CardFileError> listCards(const CardFilter& wanted);
    // The card on view alone: its line finds the card by a scan, as the last one stored under
    // its key may be another.
    void listCardOnView();

private:
    // The record the editors give and, for the edit state, the card it replaces.
    void write(const EditorTexts& editorTexts);

    CardFile m_file;
    CardRecord m_card;
    qint32 m_currentRecordNo = 0;
    qint64 m_currentPosition = -1;
    bool m_cardOnView = false;
    State m_state = State::View;
    // What the editors were filled from, in the edit state.
    std::optional<EditorOrigin> m_editorOrigin;
    QRandomGenerator m_random;
    std::shared_ptr<const CardListing> m_listing;
};
