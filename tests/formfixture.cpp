/*
 * Builds main windows for tests inside a temporary folder that stays current for the fixture's
 * life, so "kardoli.kcf" and every other relative name lands there. The static helpers turn field
 * texts into card records and bytes, and the file helpers write and read those bytes by name
 * inside the folder. start creates the window with the scripted dialogs and recording desktop. The
 * remaining methods find its controls by object name and drive them with clicks, keys and text, as
 * a user would.
 */
#include "tests/formfixture.h"

#include "store/cardformat.h"
#include "tests/testfiles.h"
#include "ui/cardlistview.h"
#include "ui/lettertabbar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

// The working folder from before the test is kept so the destructor can return to it; dir is
// declared before previousDir, so the temporary folder already exists when this body makes it
// current.
FormFixture::FormFixture() : previousDir(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
}

// The window is destroyed first, while the temporary folder is still current; the folder itself
// goes only after this body, when the member dir is destroyed.
FormFixture::~FormFixture()
{
    form.reset();
    QDir::setCurrent(previousDir);
}

CardRecord FormFixture::card(const CardTexts& texts, qint32 recordNo)
{
    CardRecord record;
    record.setText(CardField::Surname, texts.surname);
    record.setText(CardField::GivenNames, texts.givenNames);
    record.setText(CardField::Organization, texts.organization);
    record.setText(CardField::Position, texts.position);
    record.setText(CardField::Address, texts.address);
    record.setText(CardField::Phone, texts.phone);
    record.setText(CardField::Comments, texts.comments);
    record.setText(CardField::BirthDate, texts.birthDate);
    record.setText(CardField::EMail, texts.email);
    record.setRecordNo(recordNo);
    return record;
}

QList<CardRecord> FormFixture::cards(const QList<CardTexts>& texts)
{
    QList<CardRecord> records;
    // The number is the list's size before the append, so three texts become records 0, 1 and 2.
    for (const CardTexts& one : texts)
        records.append(card(one, qint32(records.size())));
    return records;
}

QByteArray FormFixture::bytesOf(const QList<CardRecord>& records)
{
    return testfiles::bytesOf(records);
}

QString FormFixture::path(const QString& name) const
{
    return dir.filePath(name);
}

void FormFixture::writeFile(const QString& name, const QByteArray& bytes) const
{
    testfiles::writeFile(path(name), bytes);
}

void FormFixture::writeCards(const QList<CardRecord>& records, const QString& name) const
{
    writeFile(name, bytesOf(records));
}

QByteArray FormFixture::readFile(const QString& name) const
{
    return testfiles::readFile(path(name));
}

QList<CardRecord> FormFixture::readCards(const QString& name) const
{
    const QByteArray bytes = readFile(name);
    QList<CardRecord> records;
    // Only whole records are read: with a record size of R, a file of 2R + 5 bytes gives two
    // records and the last five bytes are ignored.
    for (qsizetype at = 0; at + cardformat::RecordSize <= bytes.size();
         at += cardformat::RecordSize)
        records.append(CardRecord::fromBytes(QByteArrayView(bytes).sliced(at)));
    return records;
}

TForm1& FormFixture::start(StartupMode mode)
{
    form = std::make_unique<TForm1>(dialogs, desktop);
    // The index of each name is the StartupMode value it stands for: N8 Random, N9 First, N10
    // Last, N13 All; None checks none of the four.
    const char* names[] = {"N8", "N9", "N10", "N13"};
    for (int i = 0; i < 4; ++i)
        action(names[i])->setChecked(int(mode) == i);
    form->FormCreate();
    form->show();
    return *form;
}

QAction* FormFixture::action(const char* name) const
{
    auto* found = form->findChild<QAction*>(QLatin1String(name));
    if (!found)
        testfiles::fail(QStringLiteral("no action named %1").arg(QLatin1String(name)));
    return found;
}

QStringList FormFixture::listLines() const
{
    return child<CardListView>("RxEdit1")->lines();
}

int FormFixture::currentListLine() const
{
    return child<CardListView>("RxEdit1")->currentLine();
}

int FormFixture::activeTab() const
{
    return child<LetterTabBar>("PC1")->currentIndex();
}

QStringList FormFixture::cardLines() const
{
    QStringList texts;
    // Nine lines, indices 0 to 8, each read through the window's lineText.
    for (int i = 0; i < 9; ++i)
        texts << form->lineText(i);
    return texts;
}

void FormFixture::chooseTab(const QString& caption)
{
    auto* tabs = child<LetterTabBar>("PC1");
    const int index = tabs->captions().indexOf(caption);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

namespace {

// A row outside the list fails the test. Otherwise the row is scrolled into view first, so the
// centre of its rectangle is a point inside the viewport that a click can reach.
QPoint centreOfLine(CardListView* list, int row)
{
    if (row < 0 || row >= list->lineCount())
        testfiles::fail(QStringLiteral("the list has no line %1").arg(row));
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

} // namespace

void FormFixture::chooseListLine(int row)
{
    auto* list = child<CardListView>("RxEdit1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOfLine(list, row));
}

void FormFixture::dragListLines(int fromRow, int toRow)
{
    auto* list = child<CardListView>("RxEdit1");
    const QPoint from = centreOfLine(list, fromRow);
    const QPoint to = centreOfLine(list, toRow);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
    // The move is built by hand so that the left button is held in its button state while no
    // button changes; it sits between the press on the first line and the release on the target.
    QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
}

void FormFixture::rightClickListLine(int row)
{
    auto* list = child<CardListView>("RxEdit1");
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, centreOfLine(list, row));
}

void FormFixture::keyList(Qt::Key key)
{
    QTest::keyClick(child<CardListView>("RxEdit1"), key);
}

void FormFixture::typeSearch(const QString& text)
{
    child<QLineEdit>("Edit11")->setText(text);
}

void FormFixture::click(const char* buttonName)
{
    child<QAbstractButton>(buttonName)->click();
}

void FormFixture::setEditor(int index, const QString& text)
{
    // Editors are numbered from one, so index 0 addresses "E1"; a multi-line editor takes plain
    // text, and any other is treated as a line edit.
    const QByteArray name = "E" + QByteArray::number(index + 1);
    QWidget* editor = child(name.constData());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
        memo->setPlainText(text);
    else
        static_cast<QLineEdit*>(editor)->setText(text);
}

QStringList messageTexts(const ScriptedDialogs& dialogs)
{
    QStringList texts;
    for (const MessageBoxRequest& request : dialogs.messages)
        texts << request.text;
    return texts;
}
