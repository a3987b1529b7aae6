// The card session without a window: opening, browsing, the view, edit and add states, and what
// "Записать" and "Удалить запись" do to the file, as results a window turns into message boxes.

#include "session/cardsession.h"
#include "store/cardformat.h"
#include "tests/testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using Outcome = SaveResult::Outcome;
using State = CardSession::State;

Q_DECLARE_METATYPE(Outcome)

namespace {

CardRecord card(const QString& surname, const QString& givenNames, const QString& organization,
                qint32 recordNo)
{
    CardRecord record;
    record.setText(CardField::Surname, surname);
    record.setText(CardField::GivenNames, givenNames);
    record.setText(CardField::Organization, organization);
    record.setRecordNo(recordNo);
    return record;
}

// Cards numbered by their place: surname, given names, organization.
QList<CardRecord> cards(const QList<QStringList>& texts)
{
    QList<CardRecord> records;
    for (const QStringList& one : texts)
        records.append(card(one.value(0), one.value(1), one.value(2), qint32(records.size())));
    return records;
}

QList<CardRecord> fiveCards()
{
    return cards({{"Иванов", "Иван", "Рога и копыта"},
                  {"Петров", "Пётр"},
                  {"Жуков", "Олег", "Порт"},
                  {"Иванов", ""},
                  {"Smith", "John"}});
}

QList<CardRecord> readCards(const QString& name = CardSession::DefaultFileName)
{
    const QByteArray bytes = testfiles::readFile(name);
    QList<CardRecord> records;
    for (qsizetype at = 0; at + cardformat::RecordSize <= bytes.size();
         at += cardformat::RecordSize)
        records.append(CardRecord::fromBytes(QByteArrayView(bytes).sliced(at)));
    return records;
}

void writeCards(const QList<CardRecord>& records,
                const QString& name = CardSession::DefaultFileName)
{
    testfiles::writeFile(name, testfiles::bytesOf(records));
}

// What the window gives the editors of a new card: every placeholder.
EditorTexts placeholders()
{
    EditorTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = QString::fromUtf16(CardEditorFields[i].placeholder);
    return texts;
}

// What the window gives the editors of the card on view: its texts, or the placeholders.
EditorTexts givenTexts(const CardRecord& record)
{
    EditorTexts texts = placeholders();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString shown = shownText(record.text(CardEditorFields[i].field));
        if (!shown.isEmpty())
            texts[i] = shown;
    }
    return texts;
}

QStringList lines(const CardListing& listing)
{
    QStringList texts;
    for (qsizetype line = 0; line < listing.size(); ++line)
        texts.append(listing.text(line));
    return texts;
}

// After an add, the lines of the new card's initial.
CardFilter tabOfInitial(const CardRecord& added)
{
    return letterTabFilter(added.text(CardField::Surname).left(1));
}

// Opens the file start-up opens; the test fails unless it opened for writing.
void open(CardSession& session)
{
    const CardFileOpeningResult opened = session.openAtStartup();
    if (opened.outcome != CardFileOpening::Opened)
        testfiles::fail(QStringLiteral("the card file did not open: %1")
                            .arg(opened.error ? opened.error->message() : QString()));
}

CardFileError::Code failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CardFileError& error) {
        return error.code();
    }
    testfiles::fail(QStringLiteral("no CardFileError"));
}

} // namespace

class TestCardSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opening();
    void showsTheCardAtItsPlace();
    void listingIsSortedAndFiltered();
    void lineShowsCardAfterFileChangedBehindIt_data();
    void lineShowsCardAfterFileChangedBehindIt();
    void stateChanges();
    void saveChecks_data();
    void saveChecks();
    void addAppendsAndListsItsTab();
    void editWritesInPlaceKeepingUntouchedBytes();
    void editWritesNothingOverAnotherCard_data();
    void editWritesNothingOverAnotherCard();
    void deleteRemovesTheCardOnViewOnly();
    void joinedFilesEditAndDeleteTheCardOnView();
    void randomPositionStaysInTheFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
};

void TestCardSession::init()
{
    // The session's files lie in the current directory, as the window's do.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
}

void TestCardSession::cleanup()
{
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

void TestCardSession::opening()
{
    CardSession session;
    QCOMPARE(session.file().fileName(), QStringLiteral("kardoli.kcf"));
    // Start-up creates the file that is missing; a file the user chose must exist.
    QCOMPARE(session.openAtStartup().outcome, CardFileOpening::Created);
    QVERIFY(QFileInfo(QStringLiteral("kardoli.kcf")).isFile());
    QCOMPARE(session.openChosen(QStringLiteral("missing.kcf")).outcome, CardFileOpening::Failed);
    QVERIFY(!session.file().isOpen());
    QVERIFY(!QFileInfo::exists(QStringLiteral("missing.kcf")));

    // Another file: no card of it is on view until one is read, so no write in place can land
    // on a card of it.
    writeCards(fiveCards(), QStringLiteral("other.kcf"));
    QCOMPARE(session.openChosen(QStringLiteral("other.kcf")).outcome, CardFileOpening::Opened);
    session.showCardAt(3);
    QCOMPARE(session.openChosen(QStringLiteral("other.kcf")).outcome, CardFileOpening::Opened);
    QCOMPARE(session.currentPosition(), qint64(-1));
    QCOMPARE(session.currentRecordNo(), 0);

    // "Создать" empties the file it is given.
    session.showCardAt(3);
    session.create(QStringLiteral("other.kcf"));
    QCOMPARE(QFileInfo(QStringLiteral("other.kcf")).size(), 0);
    QCOMPARE(session.file().recordCount(), 0);
    QCOMPARE(session.currentPosition(), qint64(-1));
}

void TestCardSession::showsTheCardAtItsPlace()
{
    // Record numbers as a file joined from two carries them: the place is what counts.
    QList<CardRecord> joined = fiveCards();
    joined[4].setRecordNo(1);
    writeCards(joined);
    CardSession session;
    open(session);
    QVERIFY(!session.cardOnView());
    session.showCardAt(4);
    QCOMPARE(session.card(), joined[4]);
    QCOMPARE(session.currentPosition(), qint64(4));
    QCOMPARE(session.currentRecordNo(), 1);
    QVERIFY(session.cardOnView());

    // A read past the end fails and leaves the card on view as it was.
    QCOMPARE(failureOf([&] { session.showCardAt(5); }), CardFileError::Code::ReadFailed);
    QCOMPARE(session.card(), joined[4]);
    QCOMPARE(session.currentPosition(), qint64(4));
    session.clearView();
    QVERIFY(!session.cardOnView());
    QCOMPARE(session.currentPosition(), qint64(4));
}

void TestCardSession::listingIsSortedAndFiltered()
{
    writeCards(cards({{"Петров", "Пётр"},
                      {"Ёлкин", "Ефим"},
                      {"Иванов", "Иван"},
                      {"иванов", "младший"},
                      {"Smith", "John"},
                      {"Ыхов", "Ы"},
                      {"", "Без фамилии"},
                      {"Ивлев", "Олег"}}));
    CardSession session;
    QCOMPARE(failureOf([&] { session.listCards(showAllFilter(Alphabet::Russian)); }),
             CardFileError::Code::NotOpen);
    open(session);
    const auto listed = [&](const CardFilter& wanted) {
        const std::optional<CardFileError> failure = session.listCards(wanted);
        if (failure)
            testfiles::fail(failure->message());
        return lines(session.listing());
    };
    // Capitals of the alphabet only, in Russian order: Ё, lower case and Latin are not listed.
    QCOMPARE(listed(showAllFilter(Alphabet::Russian)),
             QStringList({"Иванов Иван", "Ивлев Олег", "Петров Пётр", "Ыхов Ы"}));
    QCOMPARE(listed(showAllFilter(Alphabet::Latin)), QStringList({"Smith John"}));
    QCOMPARE(listed(letterTabFilter(QStringLiteral("И"))),
             QStringList({"Иванов Иван", "Ивлев Олег"}));
    // A tab without a caption lists nothing.
    QVERIFY(listed(letterTabFilter(QString())).isEmpty());

    // Lines read before come sorted too, and a view shares the lines on show.
    session.showCardAt(7);
    session.listCardOnView();
    QCOMPARE(lines(session.listing()), QStringList({"Ивлев Олег"}));
    const std::shared_ptr<const CardListing> shown = session.sharedListing();
    CardListing read;
    listCards(session.file(), letterTabFilter(QStringLiteral("И")), read);
    session.setListing(std::move(read));
    QCOMPARE(lines(session.listing()), QStringList({"Иванов Иван", "Ивлев Олег"}));
    QCOMPARE(lines(*shown), QStringList({"Ивлев Олег"}));
    session.clearListing();
    QVERIFY(session.listing().isEmpty());
    QVERIFY(!session.showListedCard(0));
}

void TestCardSession::lineShowsCardAfterFileChangedBehindIt_data()
{
    QTest::addColumn<qint64>("place");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<bool>("sameTime");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("recordNo");
    QTest::newRow("a card of the same names added")
        << qint64(6) << QStringList{"Петров", "Пётр", "Третий завод"} << false << "Третий завод"
        << 6;
    QTest::newRow("the card shown overwritten")
        << qint64(3) << QStringList{"Жуков", "Пётр", "Чужой"} << false << "Первый завод" << 1;
    // Written within the same tick of the file system's clock: the record's key tells.
    QTest::newRow("the card shown overwritten, the time put back")
        << qint64(3) << QStringList{"Жуков", "Пётр", "Чужой"} << true << "Первый завод" << 1;
    QTest::newRow("a later card given the same names")
        << qint64(5) << QStringList{"Петров", "Пётр", "Бывший Ыхов"} << false << "Бывший Ыхов" << 5;
}

void TestCardSession::lineShowsCardAfterFileChangedBehindIt()
{
    QFETCH(qint64, place);
    QFETCH(QStringList, written);
    QFETCH(bool, sameTime);
    QFETCH(QString, shown);
    QFETCH(int, recordNo);
    writeCards(cards({{"Иванов", "Иван"},
                      {"Петров", "Пётр", "Первый завод"},
                      {"Ивлев", "Олег"},
                      {"Петров", "Пётр", "Второй завод"},
                      {"Йогов", "Ян"},
                      {"Ыхов", "Ы"}}));
    const QString path = CardSession::DefaultFileName;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                 QFileDevice::FileModificationTime));
    }
    CardSession session;
    open(session);
    QVERIFY(!session.listCards(letterTabFilter(QStringLiteral("П"))));
    QCOMPARE(lines(session.listing()), QStringList({"Петров Пётр", "Петров Пётр"}));
    // Both lines carry one key: each shows the card stored last under it.
    for (int line : {0, 1}) {
        QVERIFY(session.showListedCard(line));
        QCOMPARE(session.card().text(CardField::Organization), QStringLiteral("Второй завод"));
        QCOMPARE(session.currentRecordNo(), 3);
    }

    // Another program writes to the file while the lines stand.
    const QDateTime listedTime = QFileInfo(path).lastModified();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(place * cardformat::RecordSize));
        const CardRecord other = card(written.at(0), written.at(1), written.at(2), qint32(place));
        QCOMPARE(file.write(other.bytes().toByteArray()), qint64(cardformat::RecordSize));
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(sameTime ? listedTime : listedTime.addSecs(5),
                                 QFileDevice::FileModificationTime));
    }
    for (int line : {0, 1}) {
        QVERIFY(session.showListedCard(line));
        QCOMPARE(session.card().text(CardField::Organization), shown);
        QCOMPARE(session.currentRecordNo(), recordNo);
        QCOMPARE(session.currentPosition(), qint64(recordNo));
    }
}

void TestCardSession::stateChanges()
{
    writeCards(fiveCards());
    CardSession session;
    open(session);
    // A blank view has nothing to edit or delete.
    QCOMPARE(session.state(), State::View);
    QVERIFY(!session.canChangeCardOnView());
    QVERIFY(!session.beginEdit(placeholders()));
    QCOMPARE(session.state(), State::View);

    // Editing blanks the view; the card stays the one to return to.
    session.showCardAt(2);
    QVERIFY(session.canChangeCardOnView());
    QVERIFY(session.beginEdit(givenTexts(session.card())));
    QCOMPARE(session.state(), State::Edit);
    QVERIFY(!session.cardOnView());
    QVERIFY(!session.canChangeCardOnView());
    // Neither a second edit nor an add replaces the editors' texts.
    QVERIFY(!session.beginEdit(placeholders()));
    QVERIFY(!session.beginAdd());
    QCOMPARE(session.state(), State::Edit);
    QVERIFY(!session.deleteCardOnView(showAllFilter(Alphabet::Russian)));
    session.returnToView();
    QCOMPARE(session.state(), State::View);
    session.showCardAgain();
    QCOMPARE(session.card(), fiveCards()[2]);
    QVERIFY(session.cardOnView());

    // Adding: "Редактировать" does not turn the new card into an overwrite.
    QVERIFY(session.beginAdd());
    QCOMPARE(session.state(), State::Add);
    QVERIFY(!session.beginEdit(placeholders()));
    // Browsing goes on under the editors.
    session.showCardAt(0);
    QCOMPARE(session.state(), State::Add);
    QVERIFY(!session.canChangeCardOnView());
    session.returnToView();
    QCOMPARE(session.state(), State::View);
    QCOMPARE(readCards(), fiveCards());

    // Returning reads the card again; with it gone, the state is the view state all the same.
    QVERIFY(session.beginAdd());
    session.create(QStringLiteral("kardoli.kcf"));
    session.returnToView();
    QCOMPARE(failureOf([&] { session.showCardAgain(); }), CardFileError::Code::ReadFailed);
    QCOMPARE(session.state(), State::View);
}

void TestCardSession::saveChecks_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("givenNames");
    QTest::addColumn<QString>("comments");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("unstorableEditor");
    QTest::addColumn<QString>("unstorable");
    QTest::newRow("surname empty") << ""
                                   << "Антон"
                                   << "" << Outcome::NoSurname << -1 << "";
    QTest::newRow("surname placeholder") << "Фамилия"
                                         << "Антон"
                                         << "" << Outcome::NoSurname << -1 << "";
    QTest::newRow("placeholder and a blank") << "Фамилия "
                                             << "Антон"
                                             << "" << Outcome::Saved << -1 << "";
    QTest::newRow("unstorable character") << "Орлов"
                                          << "Олег"
                                          << "Любит ☕" << Outcome::Unstorable << 6 << "☕";
    QTest::newRow("character outside the basic plane, whole")
        << "Орлов"
        << "Олег"
        << "Привет 😀" << Outcome::Unstorable << 6 << "😀";
    QTest::newRow("unstorable surname first") << "Orłow"
                                              << "Олег"
                                              << "☕" << Outcome::Unstorable << 1 << "ł";
    // The names are joined without a blank on both sides.
    QTest::newRow("same names") << "Петров"
                                << "Пётр"
                                << "" << Outcome::Duplicate << -1 << "";
    QTest::newRow("joined names") << "Петро"
                                  << "вПётр"
                                  << "" << Outcome::Duplicate << -1 << "";
    QTest::newRow("surname only") << "Иванов"
                                  << ""
                                  << "" << Outcome::Duplicate << -1 << "";
    // The placeholder counts as given names here, so a card without them is no duplicate.
    QTest::newRow("placeholder given names") << "Иванов"
                                             << "Имя Отчество"
                                             << "" << Outcome::Saved << -1 << "";
    QTest::newRow("case differs") << "петров"
                                  << "Пётр"
                                  << "" << Outcome::Saved << -1 << "";
}

void TestCardSession::saveChecks()
{
    QFETCH(QString, surname);
    QFETCH(QString, givenNames);
    QFETCH(QString, comments);
    QFETCH(Outcome, outcome);
    QFETCH(int, unstorableEditor);
    QFETCH(QString, unstorable);
    writeCards(fiveCards());
    CardSession session;
    open(session);
    EditorTexts texts = placeholders();
    texts[1] = surname;
    texts[2] = givenNames;
    if (!comments.isEmpty())
        texts[6] = comments;
    QCOMPARE(session.save(texts, tabOfInitial).outcome, Outcome::NotEditing);

    QVERIFY(session.beginAdd());
    const SaveResult result = session.save(texts, tabOfInitial);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.unstorable.has_value(), outcome == Outcome::Unstorable);
    if (result.unstorable) {
        QCOMPARE(result.unstorable->editorIndex, unstorableEditor);
        QCOMPARE(result.unstorable->character, unstorable);
    }
    if (outcome != Outcome::Saved) {
        // Nothing written, and the editors stay open.
        QCOMPARE(readCards(), fiveCards());
        QCOMPARE(session.state(), State::Add);
        return;
    }
    QCOMPARE(readCards().size(), 6);
    QCOMPARE(readCards().last().text(CardField::Surname), surname);
    QCOMPARE(readCards().last().text(CardField::GivenNames),
             givenNames == "Имя Отчество" ? QString() : givenNames);
    QCOMPARE(session.state(), State::View);
}

void TestCardSession::addAppendsAndListsItsTab()
{
    const QList<CardRecord> before = fiveCards();
    writeCards(before);
    CardSession session;
    open(session);
    session.showCardAt(1);
    QVERIFY(session.beginAdd());
    EditorTexts texts = placeholders();
    texts[0] = QStringLiteral("ООО Ромашка");
    texts[1] = QStringLiteral("Жаров");
    texts[2] = QStringLiteral("Антон");
    texts[4] = QStringLiteral("Москва,\nул. Мира, 1");
    SaveResult result = session.save(texts, tabOfInitial);
    QCOMPARE(result.outcome, Outcome::Saved);

    // Appended with its place as its number: placeholders stored empty, CR LF line breaks.
    CardRecord added =
        card(QStringLiteral("Жаров"), QStringLiteral("Антон"), QStringLiteral("ООО Ромашка"), 5);
    added.setText(CardField::Address, QStringLiteral("Москва,\r\nул. Мира, 1"));
    QCOMPARE(readCards(), before + QList<CardRecord>{added});
    QCOMPARE(session.card(), added);
    QCOMPARE(session.state(), State::View);
    // The lines of its tab come from the duplicate check's pass, the new card among them.
    QVERIFY(result.relisted);
    QCOMPARE(lines(*result.relisted), QStringList({"Жуков Олег", "Жаров Антон"}));
    QVERIFY(result.relisted->stamp() == session.file().stamp());
    session.setListing(std::move(*result.relisted));
    QVERIFY(session.showListedCard(0));
    QCOMPARE(session.card(), added);
    QCOMPARE(session.currentPosition(), qint64(5));

    // The card on view before the add is the one to return to.
    QVERIFY(session.beginAdd());
    texts[1] = QStringLiteral("Яшин");
    result = session.save(texts, tabOfInitial);
    QVERIFY(result.relisted);
    QCOMPARE(lines(*result.relisted), QStringList({"Яшин Антон"}));
    session.showCardAgain();
    QCOMPARE(session.card(), added);
}

void TestCardSession::editWritesInPlaceKeepingUntouchedBytes()
{
    QList<CardRecord> before = fiveCards();
    // Bytes a text box would hand back changed: a non-breaking space, an undefined byte.
    before[2].setRawText(CardField::Phone, QByteArray("1\xA0\xA0\x32 \x98"));
    writeCards(before);
    CardSession session;
    open(session);
    session.showCardAt(2);
    const EditorTexts given = givenTexts(session.card());
    QVERIFY(session.beginEdit(given));

    // Saved unchanged, the card keeps every byte.
    QCOMPARE(session.save(given, tabOfInitial).outcome, Outcome::Saved);
    QCOMPARE(readCards(), before);

    // Edited, it may take the names of another card; only the changed field is new.
    session.showCardAgain();
    QVERIFY(session.beginEdit(given));
    EditorTexts edited = given;
    edited[1] = QStringLiteral("Петров");
    edited[2] = QStringLiteral("Пётр");
    const SaveResult result = session.save(edited, tabOfInitial);
    QCOMPARE(result.outcome, Outcome::Saved);
    QVERIFY(!result.relisted);
    QList<CardRecord> after = before;
    after[2].setText(CardField::Surname, QStringLiteral("Петров"));
    after[2].setText(CardField::GivenNames, QStringLiteral("Пётр"));
    QCOMPARE(readCards(), after);
    QCOMPARE(session.card(), after[2]);
    QCOMPARE(session.state(), State::View);
}

void TestCardSession::editWritesNothingOverAnotherCard_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("card changed by another program") << false;
    QTest::newRow("file replaced by another program") << true;
}

void TestCardSession::editWritesNothingOverAnotherCard()
{
    QFETCH(bool, replaced);
    writeCards(fiveCards());
    CardSession session;
    open(session);
    session.showCardAt(2);
    const EditorTexts given = givenTexts(session.card());
    QVERIFY(session.beginEdit(given));

    QList<CardRecord> meanwhile = fiveCards();
    meanwhile[2] = card(QStringLiteral("Орлов"), QStringLiteral("Юрий"), QString(), 2);
    if (replaced) {
        writeCards(meanwhile, QStringLiteral("synced.kcf"));
        // Renamed over it, as a sync tool puts a new version in place.
        QCOMPARE(std::rename("synced.kcf", "kardoli.kcf"), 0);
    } else {
        QFile file(CardSession::DefaultFileName);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(2 * cardformat::RecordSize));
        QCOMPARE(file.write(meanwhile[2].bytes().toByteArray()), qint64(cardformat::RecordSize));
    }
    EditorTexts edited = given;
    edited[2] = QStringLiteral("Олег Иванович");
    QCOMPARE(failureOf([&] { session.save(edited, tabOfInitial); }),
             replaced ? CardFileError::Code::Replaced : CardFileError::Code::Changed);
    QCOMPARE(readCards(), meanwhile);
    QCOMPARE(session.state(), State::Edit);
}

void TestCardSession::deleteRemovesTheCardOnViewOnly()
{
    const QList<CardRecord> before = fiveCards();
    writeCards(before);
    CardSession session;
    open(session);
    QVERIFY(!session.deleteCardOnView(showAllFilter(Alphabet::Russian)));
    session.showCardAt(2);
    const std::optional<CardListing> relisted =
        session.deleteCardOnView(letterTabFilter(QStringLiteral("И")));
    QVERIFY(relisted);

    // The survivors renumbered by their place; the work file keeps their old numbers.
    const QList<CardRecord> backup = readCards(CardSession::WorkFileName);
    QCOMPARE(backup, QList<CardRecord>({before[0], before[1], before[3], before[4]}));
    const QList<CardRecord> after = readCards();
    QCOMPARE(after.size(), 4);
    for (int i = 0; i < 4; ++i) {
        CardRecord renumbered = backup[i];
        renumbered.setRecordNo(i);
        QCOMPARE(after[i], renumbered);
    }
    // The lines come from the deletion's own pass, numbered by the new places.
    QCOMPARE(lines(*relisted), QStringList({"Иванов Иван", "Иванов "}));
    QCOMPARE(relisted->record(1), qint64(2));
    QVERIFY(relisted->stamp() == session.file().stamp());
}

void TestCardSession::joinedFilesEditAndDeleteTheCardOnView()
{
    // Two card files joined end to end: record numbers 0, 1, 2, 0, 1, 2.
    const QList<CardRecord> first =
        cards({{"Иванов", "Иван"}, {"Петров", "Пётр"}, {"Жуков", "Олег"}});
    const QList<CardRecord> second =
        cards({{"Орлов", "Юрий"}, {"Павлов", "Павел"}, {"Зотов", "Захар"}});
    writeCards(first + second);
    CardSession session;
    open(session);
    QVERIFY(!session.listCards(letterTabFilter(QStringLiteral("П"))));
    QCOMPARE(lines(session.listing()), QStringList({"Павлов Павел", "Петров Пётр"}));
    QVERIFY(session.showListedCard(0));
    QCOMPARE(session.currentRecordNo(), 1);
    QCOMPARE(session.currentPosition(), qint64(4));

    // Leaving the editors finds the card on view again by its place.
    QVERIFY(session.beginEdit(givenTexts(session.card())));
    session.returnToView();
    session.showCardAgain();
    QCOMPARE(session.card().text(CardField::Surname), QStringLiteral("Павлов"));
    QCOMPARE(session.currentPosition(), qint64(4));

    // Edited in place: the card at its own place, now numbered by it.
    const EditorTexts given = givenTexts(session.card());
    QVERIFY(session.beginEdit(given));
    EditorTexts edited = given;
    edited[2] = QStringLiteral("Павел Петрович");
    QCOMPARE(session.save(edited, tabOfInitial).outcome, Outcome::Saved);
    QList<CardRecord> now = readCards();
    QCOMPARE(now.size(), 6);
    QCOMPARE(now[1], first[1]); // "Петров" untouched
    QCOMPARE(now[4].text(CardField::GivenNames), QStringLiteral("Павел Петрович"));
    QCOMPARE(now[4].recordNo(), 4);

    // Deleted: that one card only.
    session.showCardAgain();
    QVERIFY(session.deleteCardOnView(letterTabFilter(QStringLiteral("П"))));
    now = readCards();
    QStringList surnames;
    for (const CardRecord& record : now)
        surnames << record.text(CardField::Surname);
    QCOMPARE(surnames, QStringList({"Иванов", "Петров", "Жуков", "Орлов", "Зотов"}));
    QList<qint32> numbers;
    for (const CardRecord& record : readCards(CardSession::WorkFileName))
        numbers << record.recordNo();
    QCOMPARE(numbers, QList<qint32>({0, 1, 2, 0, 2}));
    for (int k = 0; k < now.size(); ++k)
        QCOMPARE(now[k].recordNo(), k);
}

void TestCardSession::randomPositionStaysInTheFile()
{
    writeCards(fiveCards());
    CardSession session;
    open(session);
    QSet<qint64> picked;
    for (int i = 0; i < 500; ++i) {
        const qint64 position = session.randomPosition();
        QVERIFY(position >= 0 && position < 5);
        picked.insert(position);
    }
    QCOMPARE(picked.size(), 5);
    // With no card the pick is 0, whose read then fails.
    session.create(CardSession::DefaultFileName);
    QCOMPARE(session.randomPosition(), qint64(0));
}

QTEST_GUILESS_MAIN(TestCardSession)
#include "test_cardsession.moc"
