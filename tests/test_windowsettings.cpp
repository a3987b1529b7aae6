// The window's settings: the first save, marks and the start-up card, the window's place and
// state, the saves of the window's own moments and a settings file that cannot be written.

#include "tests/formfixture.h"

#include "appearance/cardlook.h"
#include "settings/profilefile.h"
#include "settings/storage.h"
#include "store/cp1251.h"
#include "store/fileio.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMouseEvent>
#include <QScreen>
#include <QtTest>

namespace {

// Every key these tests read or write is in this one section.
const QString Section = QStringLiteral("option");

// Writes the settings file in CP1251 under an [option] header, each given line ending in a bare
// line feed that becomes CRLF; a file that cannot be opened stops the whole run.
void writeSettings(const QString& lines)
{
    QDir().mkpath(QFileInfo(FormFixture::settingsFile()).absolutePath());
    QFile file(FormFixture::settingsFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the settings file");
    QByteArray bytes = cp1251::encode(QStringLiteral("[option]\n") + lines);
    file.write(bytes.replace("\n", "\r\n"));
}

QString stored(const QString& key)
{
    // A missing key reads as "-", so an absent key is told apart from an empty value.
    return ProfileFile::load(FormFixture::settingsFile()).value(Section, key, QStringLiteral("-"));
}

QList<CardRecord> fiveCards()
{
    // Five surnames in alphabetical order, so the first and last cards are known for the start-up
    // marks.
    return FormFixture::cards({{QStringLiteral("Антонов")},
                               {QStringLiteral("Борисов")},
                               {QStringLiteral("Васильев")},
                               {QStringLiteral("Григорьев")},
                               {QStringLiteral("Дмитриев")}});
}

// Sets the modification time a day back, so any later write shows as a changed time even on a file
// system with coarse time stamps; setFileTime needs the file open.
void makeOld(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::currentDateTime().addDays(-1),
                          QFileDevice::FileModificationTime))
        qFatal("cannot age the settings file");
}

// The states a window takes, in order.
class StateRecorder : public QObject
{
public:
    // Each WindowStateChange appends the state the widget has after that change.
    QList<Qt::WindowStates> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed only on the form, so the watched object is taken as a widget.
        if (event->type() == QEvent::WindowStateChange)
            seen << static_cast<QWidget*>(watched)->windowState();
        // Returning false passes every event on to the form unchanged.
        return false;
    }
};

} // namespace

class TestWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void theFirstSaveWritesEveryKeyInOrderWithTheDesignValues()
    {
        FormFixture f;
        f.writeCards(fiveCards());
        f.start();
        // The file written during start-up is removed, so the trigger below makes the save that is
        // read.
        QFile::remove(FormFixture::settingsFile());
        // A mark chosen again still saves.
        f.action("N10")->trigger();
        QVERIFY(QFileInfo::exists(FormFixture::settingsFile()));

        QFile file(FormFixture::settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // One CRLF at the very end and no empty line anywhere.
        QVERIFY(bytes.endsWith("\r\n"));
        QVERIFY(!bytes.contains("\r\n\r\n"));
        // Splitting on CRLF leaves an empty last piece after the final break, which is dropped.
        QStringList lines = cp1251::decode(bytes).split(QStringLiteral("\r\n"));
        lines.removeLast();
        // The header, nine window keys, then 153 look keys: 4 marks, 14 font groups of 7, 11
        // colours, 4 shade values and the active colour.
        QCOMPARE(lines.size(), 1 + 162);
        QCOMPARE(lines.first(), QStringLiteral("[option]"));

        const QSize screen = f.form->screen()->geometry().size();
        // The screen size goes into the names of two keys, for instance "(1920x1080)".
        const QString suffix = QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height());
        QStringList windowKeys;
        // Only key names are compared at first, since some window values depend on the screen.
        for (int i = 1; i <= 9; ++i)
            windowKeys << lines[i].section(QLatin1Char('='), 0, 0);
        QCOMPARE(windowKeys, QStringList({"FormVersion", "Flags", "ShowCmd", "PixelsPerInch",
                                          "MinMaxPos" + suffix, "MinMaxPos", "NormPos" + suffix,
                                          "NormPos", "Visible"}));
        QCOMPARE(lines.mid(1, 4),
                 QStringList({"FormVersion=0", "Flags=0", "ShowCmd=1", "PixelsPerInch=96"}));
        QCOMPARE(lines[5], "MinMaxPos" + suffix + "=-1,-1,-1,-1");
        const QRect outer = f.form->frameGeometry();
        // NormPos is left, top, right, bottom of the framed window, the last two being left+width
        // and top+height: a frame at 40,30 of 352x400 gives 40,30,392,430.
        const QString normal = QStringLiteral("%1,%2,%3,%4")
                                   .arg(outer.left())
                                   .arg(outer.top())
                                   .arg(outer.left() + outer.width())
                                   .arg(outer.top() + outer.height());
        QCOMPARE(lines[8], "NormPos=" + normal);
        QCOMPARE(lines[9], QStringLiteral("Visible=0"));

        // Turns seven '|'-separated values into seven lines, in the stored order: charset, color,
        // height, name, pitch, size, style.
        auto font = [](const char* name, const char* values) {
            const QStringList parts = QString::fromLatin1(values).split(QLatin1Char('|'));
            const char* attributes[] = {"Charset", "Color", "Height", "Name",
                                        "Pitch",   "Size",  "Style"};
            QStringList keys;
            for (int i = 0; i < 7; ++i)
                keys << QStringLiteral("%1_Font%2=%3").arg(name, attributes[i], parts[i]);
            return keys;
        };
        // E5 to E9 all share this font.
        const char* courierEditor = "204|-2147483640|-11|Courier New Cyr|fpDefault|8|[]";
        // Only N10 is checked, as the mark chosen again at the start.
        QStringList expected{"N8_Checked=False", "N9_Checked=False", "N10_Checked=True",
                             "N13_Checked=False"};
        expected << font("RxEdit1", "1|-2147483640|-11|MS Sans Serif|fpDefault|8|[]");
        expected << "Panel1_Color=-2147483633"
                 << "Panel4_Color=15852214";
        for (int i = 1; i <= 9; ++i)
            expected << QStringLiteral("L%1_Color=15852214").arg(i);
        expected << font("L1", "204|8388608|-13|Courier New Cyr|fpDefault|10|[fsBold]");
        expected << font("L2", "204|8388736|-21|Times New Roman Cyr|fpDefault|16|[fsBold]");
        expected << "L2_AShadeLeftTop=16777215"
                 << "L2_AShadeRightBottom=8421504";
        expected << font("L3", "204|8388736|-19|Times New Roman Cyr|fpDefault|14|[fsBold]");
        expected << "L3_AShadeLeftTop=16777215"
                 << "L3_AShadeRightBottom=8421504";
        expected << font("L4", "204|-2147483640|-13|Arial|fpDefault|10|[]");
        expected << font("L5", "204|0|-11|Courier New Cyr|fpDefault|8|[]");
        expected << font("L6", "1|0|-11|Courier New Cyr|fpDefault|8|[]");
        expected << font("L7", "1|0|-11|Courier New Cyr|fpDefault|8|[fsItalic]");
        expected << font("L8", "1|0|-11|Courier New Cyr|fpDefault|8|[]");
        expected << font("L9", "1|16711680|-11|MS Sans Serif|fpDefault|8|[fsUnderline]");
        expected << "L9_ActiveColor=255";
        expected << font("E1", "204|8388608|-13|Courier New Cyr|fpDefault|10|[fsBold]");
        expected << font("E2", "204|8388736|-21|Times New Roman Cyr|fpDefault|16|[fsBold]");
        expected << font("E3", "204|8388736|-19|Times New Roman Cyr|fpDefault|14|[fsBold]");
        expected << font("E4", "204|0|-13|Arial|fpDefault|10|[]");
        for (const char* editor : {"E5", "E6", "E7", "E8", "E9"})
            expected << font(editor, courierEditor);
        // Everything after the window keys must match, in order and in count.
        QCOMPARE(lines.mid(10), expected);
    }

    void storedMarksChooseTheStartUpCard_data()
    {
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QStringList>("list");
        // Two marks stored as checked: N10 wins and the list starts at the last card.
        QTest::newRow("random and last: the last")
            << "N8_Checked=True\nN9_Checked=False\nN10_Checked=True\nN13_Checked=False\n"
            << QStringList{QStringLiteral("Дмитриев ")};
        QTest::newRow("first") << "N9_Checked=True\n" << QStringList{QStringLiteral("Антонов ")};
        // With no mark checked no card is chosen and the list stays empty.
        QTest::newRow("none: no card")
            << "N8_Checked=False\nN9_Checked=False\nN10_Checked=False\nN13_Checked=False\n"
            << QStringList();
    }

    void storedMarksChooseTheStartUpCard()
    {
        QFETCH(QString, marks);
        QFETCH(QStringList, list);
        FormFixture f;
        f.writeCards(fiveCards());
        writeSettings(marks);
        f.start(StartupMode::Random); // the stored marks replace the design's
        QCOMPARE(f.listLines(), list);
        // None of these stored states shows a message.
        QVERIFY(f.dialogs.messages.isEmpty());
        int marked = 0;
        for (const char* name : {"N8", "N9", "N10", "N13"})
            marked += f.action(name)->isChecked() ? 1 : 0;
        // Exactly one mark ends up checked whenever a card was chosen, even when two were stored.
        QCOMPARE(marked, list.isEmpty() ? 0 : 1);
    }

    void theWindowComesBackToItsPlaceOnlyAtTheSamePixelsPerInch_data()
    {
        QTest::addColumn<int>("pixelsPerInch");
        QTest::addColumn<bool>("placed");
        // 96 is the value a first save writes; at 120 the stored NormPos is not applied.
        QTest::newRow("same") << 96 << true;
        QTest::newRow("other") << 120 << false;
    }

    void theWindowComesBackToItsPlaceOnlyAtTheSamePixelsPerInch()
    {
        QFETCH(int, pixelsPerInch);
        QFETCH(bool, placed);
        FormFixture f;
        f.writeCards(fiveCards());
        writeSettings(QStringLiteral("PixelsPerInch=%1\nNormPos=40,30,392,430\n"
                                     "Panel4_Color=255\n")
                          .arg(pixelsPerInch));
        f.start();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        // The centring of a first start, which runs once the window has its frame, leaves a
        // stored place alone.
        const auto atStoredPlace = [&] {
            const QRect outer = f.form->frameGeometry();
            // Only the top-left and height are compared: the stored right edge gives width 352,
            // but the width is the form's own; 430-30 gives height 400.
            return outer.topLeft() == QPoint(40, 30) && outer.height() == 400;
        };
        // Both outcomes are polled, since a placement may arrive after exposure.
        QTRY_COMPARE(atStoredPlace(), placed);
        // Colours come back either way.
        QCOMPARE(cardlook::color(f.child("Panel4")).value, 255);
    }

    void aPlaceOffTheScreenComesBackOnIt_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("height"); // 0: cut to the screen
        // Near the int limit, right minus left is 352 and bottom minus top 494: the size fits but
        // the place lies off any screen.
        QTest::newRow("far off, of a size that fits")
            << "2147483000,2147483000,2147483352,2147483494" << 494;
        // Right minus left is 4000000000, past the int range; the height is then cut to the
        // screen, which height 0 marks.
        QTest::newRow("edges whose difference overflows an int")
            << "-2000000000,-2000000000,2000000000,2000000000" << 0;
    }

    void aPlaceOffTheScreenComesBackOnIt()
    {
        QFETCH(QString, place);
        QFETCH(int, height);
        FormFixture f;
        f.writeCards(fiveCards());
        writeSettings(QStringLiteral("PixelsPerInch=96\nNormPos=%1\n").arg(place));
        f.start();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        const QRect screen = f.form->screen()->availableGeometry();
        const auto shown = [&] {
            const QRect outer = f.form->frameGeometry();
            return QStringLiteral("%1,%2 %3x%4")
                .arg(outer.x())
                .arg(outer.y())
                .arg(outer.width())
                .arg(outer.height());
        };
        // The move back may follow exposure, so it is polled; on failure the frame's place and
        // size are printed.
        QTRY_VERIFY2(screen.contains(f.form->frameGeometry()), qPrintable(shown()));
        const QRect outer = f.form->frameGeometry();
        // The height as stored (the width is the window's own, as at any place).
        if (height > 0)
            QCOMPARE(outer.height(), height);
    }

    // Closed maximised, the window comes back maximised run after run, its normal place kept as
    // stored, and goes back there when it is restored.
    void aMaximisedWindowKeepsItsNormalPlaceFromRunToRun()
    {
        FormFixture f;
        f.writeCards(fiveCards());
        f.start();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        // The framed width: the window's own and its frame's sides.
        const int width = f.form->frameGeometry().width();
        // Ends the first run; the settings written next replace whatever it saved.
        f.form.reset();
        // Stored as 40,30, then 40+width and 500 for the right and bottom edges.
        const QRect normal(40, 30, width, 470);
        const QString normPos = QStringLiteral("%1,%2,%3,%4")
                                    .arg(normal.left())
                                    .arg(normal.top())
                                    .arg(normal.left() + normal.width())
                                    .arg(normal.top() + normal.height());
        // ShowCmd 3 is read as maximised, which the loop below expects on every run.
        writeSettings(QStringLiteral("PixelsPerInch=96\nShowCmd=3\nNormPos=%1\n").arg(normPos));
        for (int run = 1; run <= 3; ++run) {
            f.start();
            QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
            QTRY_VERIFY2(f.form->isMaximized(), qPrintable(QStringLiteral("run %1").arg(run)));
            // N7 ends the run with a save, which closingSavesTheSettings also relies on.
            f.action("N7")->trigger();
            f.form.reset();
            // A maximised close keeps ShowCmd 3 and leaves NormPos as stored; three runs show the
            // place does not drift.
            QCOMPARE(stored("ShowCmd"), QStringLiteral("3"));
            QCOMPARE(stored("NormPos"), normPos);
        }
        f.start();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        // Restored, the window goes back exactly to the stored frame; a normal close then stores
        // ShowCmd 1 with NormPos unchanged.
        f.form->showNormal();
        QTRY_COMPARE(f.form->frameGeometry(), normal);
        f.action("N7")->trigger();
        f.form.reset();
        QCOMPARE(stored("ShowCmd"), QStringLiteral("1"));
        QCOMPARE(stored("NormPos"), normPos);
    }

    // Minimised from the start, never shown normal for a moment on the way (a window manager
    // would show it).
    void aMinimisedWindowStartsMinimised()
    {
        FormFixture f;
        f.writeCards(fiveCards());
        writeSettings(QStringLiteral("PixelsPerInch=96\nShowCmd=2\nNormPos=40,30,392,430\n"));
        // Built and shown by hand instead of through f.start, so the recorder is in place before
        // FormCreate applies the stored state.
        f.form = std::make_unique<TForm1>(f.dialogs, f.desktop);
        StateRecorder states;
        f.form->installEventFilter(&states);
        f.form->FormCreate();
        f.form->show();
        QTRY_VERIFY(f.form->isMinimized());
        // Lets any late state change arrive before the list is checked.
        QCoreApplication::processEvents();
        // Exactly one change, and it is to minimised.
        QCOMPARE(states.seen, QList<Qt::WindowStates>{Qt::WindowMinimized});
    }

    void aMissingCardFileKeepsTheWindowWhereItIsButNotItsLook()
    {
        FormFixture f;
        writeSettings(QStringLiteral("PixelsPerInch=96\nNormPos=40,30,392,430\nPanel4_Color=255\n"
                                     "N9_Checked=True\n"));
        f.start();
        // Without a card file the stored place (framed 352x400 at 40,30) is not taken, yet the
        // colour and mark still load.
        QVERIFY(f.form->frameGeometry() != QRect(40, 30, 352, 400));
        QCOMPARE(cardlook::color(f.child("Panel4")).value, 255);
        QVERIFY(f.action("N9")->isChecked());
    }

    void aMouseMovementWithNothingChangedWritesNoFile()
    {
        FormFixture f;
        f.writeCards(fiveCards());
        f.start();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        QCoreApplication::processEvents();
        // The first movement writes the settings, so the file exists before it is aged.
        f.form->FormMouseMove();
        const QString name = FormFixture::settingsFile();
        QVERIFY(QFileInfo::exists(name));
        makeOld(name);
        const QDateTime old = QFileInfo(name).lastModified();
        // A move sent through QTest and one sent directly, with its global position, must both
        // leave the time unchanged.
        QTest::mouseMove(f.form.get(), QPoint(5, 5));
        QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), f.form->mapToGlobal(QPointF(6, 6)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.form.get(), &move);
        QCOMPARE(QFileInfo(name).lastModified(), old);

        // With something changed, the movement writes it.
        f.action("N9")->setChecked(true);
        // After a mark changes, the same movement writes the file and the new mark.
        QCoreApplication::sendEvent(f.form.get(), &move);
        QVERIFY(QFileInfo(name).lastModified() != old);
        QCOMPARE(stored("N9_Checked"), QStringLiteral("True"));
    }

    void aSettingsFileThatCannotBeWrittenIsReportedAndTheChangeStays()
    {
        FormFixture f;
        f.writeCards(fiveCards());
        // A folder in the file's place: nothing can be written there.
        QVERIFY(QDir().mkpath(FormFixture::settingsFile()));
        f.start();
        // The saves of the window's own moments report it once.
        QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), f.form->mapToGlobal(QPointF(6, 6)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Two movements both fail to save, but only one message is expected.
        QCoreApplication::sendEvent(f.form.get(), &move);
        QCoreApplication::sendEvent(f.form.get(), &move);
        const QString failure = QStringLiteral(
            "Это папка: не удалось записать в файл \"kardoli.ini\". Файл остался прежним.");
        QCOMPARE(messageTexts(f.dialogs), QStringList{failure});
        f.dialogs.messages.clear();

        // A menu choice still changes the mark and reports the failure again, with an error box
        // holding only an OK button.
        f.action("N9")->trigger();
        QVERIFY(f.action("N9")->isChecked());
        QCOMPARE(f.dialogs.messages.size(), 1);
        const MessageBoxRequest& box = f.dialogs.messages.first();
        QCOMPARE(box.text, failure);
        QCOMPARE(box.caption, QStringLiteral("Кардолия"));
        QCOMPARE(box.icon, MessageIcon::Error);
        QCOMPARE(box.buttons, MessageButtons(MessageButton::Ok));

        // The fixture answers the colour dialog with this colour, which C10 applies to Panel1.
        f.dialogs.answerColor(QColor(10, 20, 30));
        f.action("C10")->trigger();
        // The value holds red in the low byte, then green, then blue: 10 + 5120 + 1966080 =
        // 1971210.
        QCOMPARE(cardlook::color(f.child("Panel1")).value, 10 + 20 * 256 + 30 * 65536);
        // The failed save after the colour choice adds the second message.
        QCOMPARE(f.dialogs.messages.size(), 2);
    }

    // A folder that takes no new file, with the settings file in it writable: the saves write
    // the file where it is, and a failure there says the file may be half-written.
    void aFolderThatTakesNoNewFileHasTheSettingsWrittenInPlace()
    {
        FormFixture f;
        f.writeCards(fiveCards());
        f.start();
        f.action("N10")->trigger();
        QVERIFY(QFileInfo::exists(FormFixture::settingsFile()));

        // Faults are counted from here: the first Create fails with EACCES.
        fileio::clearFaults();
        fileio::failNth(fileio::Operation::Create, 1, EACCES);
        f.action("N9")->trigger();
        // One create attempt, then the file is written in place without a message.
        QCOMPARE(fileio::callCount(fileio::Operation::Create), 1);
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(stored("N9_Checked"), QStringLiteral("True"));

        fileio::clearFaults();
        // Here the create fails and then the write in place fails with ENOSPC, which the message
        // reports, warning that the file may be half-written.
        fileio::failNth(fileio::Operation::Create, 1, EROFS);
        fileio::failNth(fileio::Operation::Write, 1, ENOSPC);
        f.action("N13")->trigger();
        // Cleared before the check, so the fixture's later saves run normally.
        fileio::clearFaults();
        QCOMPARE(messageTexts(f.dialogs),
                 QStringList{QStringLiteral("Нет места на диске: не удалось записать в файл "
                                            "\"kardoli.ini\" на его месте. Файл мог остаться "
                                            "записанным не полностью.")});
    }

    void closingSavesTheSettings()
    {
        FormFixture f;
        f.writeCards(fiveCards());
        f.start();
        // The mark is set without a trigger, so the value read comes from the save on closing.
        f.action("N13")->setChecked(true);
        f.action("N7")->trigger();
        QCOMPARE(stored("N13_Checked"), QStringLiteral("True"));
        // Visible is stored as 0, as in the first save.
        QCOMPARE(stored("Visible"), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestWindowSettings)
#include "test_windowsettings.moc"
