// The settings component on a window and properties of the test's own.

#include "settings/profilefile.h"
#include "settings/storage.h"
#include "settings/windowplace.h"
#include "store/cp1251.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>

namespace {

// Stands in for the window Storage saves and restores. It reports a fixed placement, records each
// placement and state applied to it, counts minimise requests, and offers one 1024 × 768 screen at
// 96 pixels per inch.
struct FakeWindow : StorageWindow
{
    // The last four numbers, 100,50,452,544, are the place a save writes as NormPos and the edges
    // a restore keeps when stored words are missing.
    WindowPlacement present{0, 1, -1, -1, -1, -1, 100, 50, 452, 544};
    QList<WindowPlacement> applied;
    QList<State> states;
    int minimized = 0;
    int ppi = 96;
    QSize screen{1024, 768};
    QList<QRect> screenRects{QRect(0, 0, 1024, 768)};

    WindowPlacement placement() const override { return present; }
    void applyPlacement(const WindowPlacement& placement) override
    {
        applied << placement;
        // Only the edges are copied back, so later reads of placement() see the applied place
        // while its other members stay as set.
        present.left = placement.left;
        present.top = placement.top;
        present.right = placement.right;
        present.bottom = placement.bottom;
    }
    void setState(State state) override { states << state; }
    void minimizeApplication() override { ++minimized; }
    bool resizable() const override { return true; }
    int pixelsPerInch() const override { return ppi; }
    QSize screenSize() const override { return screen; }
    QList<QRect> screens() const override { return screenRects; }
};

// Four radio marks, a colour and a font, kept in plain members.
struct Props
{
    // The third mark starts set; with no stored keys a restore reads it back as "0010".
    std::array<bool, 4> marks{false, false, true, false};
    TColor color{15852214};
    TFont font;

    QList<StoredProperty> list()
    {
        QList<StoredProperty> props;
        // In the file, the dot in each entry's name becomes an underscore, so "N8.Checked" is
        // stored as "N8_Checked".
        const char* names[] = {"N8", "N9", "N10", "N13"};
        for (std::size_t i = 0; i < 4; ++i) {
            props << StoredProperty::markEntry(
                QLatin1String(names[i]) + QStringLiteral(".Checked"),
                [this, i] { return marks[i]; },
                [this, i](bool checked) {
                    // Marking a radio item unmarks the others; unmarking leaves them.
                    if (checked)
                        marks.fill(false);
                    // Assigned after the fill, so a checked item stays marked while the others are
                    // cleared.
                    marks[i] = checked;
                });
        }
        props << StoredProperty::colorEntry(
            QStringLiteral("Panel4.Color"), [this] { return color; },
            [this](TColor value) { color = value; });
        props << StoredProperty::fontEntry(
            QStringLiteral("L1.Font"), [this] { return font; },
            [this](const TFont& value) { font = value; });
        return props;
    }
};

// Builds a Storage on the fake window, with its file at config/kardoli.ini inside a fresh
// temporary folder. The storage member is declared last because its constructor uses dir and
// window, and members are built in declaration order.
class Fixture
{
public:
    Fixture() : storage(window, dir.filePath(QStringLiteral("config/kardoli.ini")))
    {
        storage.setStoredProps(props.list());
    }

    // Replaces the settings file with the given lines under an "[option]" header, encoded as
    // Windows-1251 with CR LF line ends. The config folder is made first, since the temporary
    // folder starts without it.
    void writeSettings(const QString& lines) const
    {
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        QFile file(storage.fileName());
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the settings file");
        QByteArray bytes = cp1251::encode(QStringLiteral("[option]\n") + lines);
        // Every "\n" becomes "\r\n", including the header's own line break.
        file.write(bytes.replace("\n", "\r\n"));
    }
    // Reads a key from the [option] section, or "-" when the key is missing.
    QString value(const QString& key) const
    {
        return ProfileFile::load(storage.fileName()).value(QStringLiteral("option"), key, "-");
    }
    // Names each line by its text before the first '='. A section header has no '=' and so appears
    // whole, as "[option]".
    QStringList keys() const
    {
        QStringList names;
        const ProfileFile file = ProfileFile::load(storage.fileName());
        for (const QString& line : file.lines())
            names << line.section(QLatin1Char('='), 0, 0);
        return names;
    }

    QTemporaryDir dir;
    FakeWindow window;
    Props props;
    Storage storage;
};

} // namespace

class TestSettingsStorage : public QObject
{
    Q_OBJECT

private slots:
    void startUpClearsWhatKilledSavesLeftLongAgo()
    {
        // A window killed in the middle of a save leaves its temporary file; another window may
        // be saving right now, so only one long untouched goes.
        Fixture f;
        f.writeSettings(QStringLiteral("N10_Checked=False\n"));
        const QDir config(QFileInfo(f.storage.fileName()).absolutePath());
        const auto make = [&](const QString& name, qint64 ageSeconds) {
            QFile file(config.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[option]\r\n");
            file.flush(); // a later write would stamp it anew
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
        };
        // The hour-old ".0a1b2c" is removed. ".3d4e5f" is five seconds old and kept, and
        // ".kardoli.ini.notes" stays although it is an hour old, as the expected list shows.
        make(QStringLiteral(".kardoli.ini.0a1b2c"), 3600);
        make(QStringLiteral(".kardoli.ini.3d4e5f"), 5);
        make(QStringLiteral(".kardoli.ini.notes"), 3600);
        f.storage.RestoreSettings();
        // QDir::Hidden is needed because the temporary names begin with a dot.
        QCOMPARE(config.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{".kardoli.ini.3d4e5f", ".kardoli.ini.notes", "kardoli.ini"}));
    }

    void aSaveBeforeTheFirstRestoreWritesNothing()
    {
        Fixture f;
        f.writeSettings(QStringLiteral("N10_Checked=False\n"));
        const QByteArray before = [&] {
            QFile file(f.storage.fileName());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        f.storage.SaveSettings();
        // A save before any restore leaves the file byte for byte and saved() false, so present
        // values cannot overwrite stored ones.
        QVERIFY(!f.storage.saved());
        QFile file(f.storage.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void aSaveWritesTheWindowKeysThenEveryEntryInOrder()
    {
        Fixture f;
        f.storage.RestoreSettings();
        f.storage.SaveSettings();
        QVERIFY(f.storage.saved());
        // With no settings file, restore then save writes the window keys first. Each position is
        // written twice, with and without the screen-size suffix. The stored entries follow in the
        // order setStoredProps received them, with the one font spread over seven keys.
        QCOMPARE(f.keys(),
                 QStringList({"[option]",       "FormVersion",       "Flags",
                              "ShowCmd",        "PixelsPerInch",     "MinMaxPos(1024x768)",
                              "MinMaxPos",      "NormPos(1024x768)", "NormPos",
                              "Visible",        "N8_Checked",        "N9_Checked",
                              "N10_Checked",    "N13_Checked",       "Panel4_Color",
                              "L1_FontCharset", "L1_FontColor",      "L1_FontHeight",
                              "L1_FontName",    "L1_FontPitch",      "L1_FontSize",
                              "L1_FontStyle"}));
        QCOMPARE(f.value("NormPos(1024x768)"), QStringLiteral("100,50,452,544"));
        QCOMPARE(f.value("MinMaxPos"), QStringLiteral("-1,-1,-1,-1"));
        QCOMPARE(f.value("Visible"), QStringLiteral("0"));
        QCOMPARE(f.value("N10_Checked"), QStringLiteral("True"));
        QCOMPARE(f.value("L1_FontColor"), QStringLiteral("-2147483640"));
        // At 96 pixels per inch a height of -11 gives size 8, since 11 × 72 / 96 is 8.25.
        QCOMPARE(f.value("L1_FontSize"), QStringLiteral("8"));
        QCOMPARE(f.value("L1_FontStyle"), QStringLiteral("[]"));

        // The save of the window's destruction marks the window visible; only when no save ran
        // since the last restore.
        f.storage.windowDestroying();
        QCOMPARE(f.value("Visible"), QStringLiteral("0"));
        f.storage.RestoreSettings();
        f.storage.windowDestroying();
        QCOMPARE(f.value("Visible"), QStringLiteral("1"));
    }

    void marksComeBackAsRadioItems_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("marked"); // N8 N9 N10 N13 as 0 and 1
        QTest::newRow("random and last: the last wins")
            << "N8_Checked=True\nN9_Checked=False\nN10_Checked=True\nN13_Checked=False\n"
            << "0010";
        // Values are read without regard to case, so "false", "FALSE" and "tRuE" all count.
        QTest::newRow("none marked") << "N8_Checked=False\nN9_Checked=False\nN10_Checked=false\n"
                                        "N13_Checked=FALSE\n"
                                     << "0000";
        QTest::newRow("all, in any case")
            << "N8_Checked=false\nN9_Checked=false\nN10_Checked=false\n"
               "N13_Checked=tRuE\n"
            << "0001";
        // A word that is neither true nor false leaves the mark as it was, here the default third
        // mark.
        QTest::newRow("another word leaves the mark") << "N10_Checked=yes\n"
                                                      << "0010";
        // Nothing stored keeps the marks as Props sets them.
        QTest::newRow("no keys") << ""
                                 << "0010";
    }

    void marksComeBackAsRadioItems()
    {
        QFETCH(QString, stored);
        QFETCH(QString, marked);
        Fixture f;
        f.writeSettings(stored);
        f.storage.RestoreSettings();
        QString shown;
        for (bool mark : f.props.marks)
            shown += mark ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(shown, marked);
    }

    void valuesAreReadInTheirForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pitch");
        // -11, "MS Sans Serif" and the default pitch are the font's values before any restore.
        // Every row that stores none of them expects these.
        QTest::newRow("nothing stored keeps the present values")
            << "" << 15852214 << -11 << 0 << "MS Sans Serif" << int(FontPitch::Default);
        // A colour that is not a number gives 0 rather than keeping the present value, unlike an
        // unknown style word or pitch, which is skipped.
        QTest::newRow("a colour that is not a number gives black")
            << "Panel4_Color=blue\n"
            << 0 << -11 << 0 << "MS Sans Serif" << int(FontPitch::Default);
        QTest::newRow("a system colour")
            << "Panel4_Color=-2147483633\n"
            << -2147483633 << -11 << 0 << "MS Sans Serif" << int(FontPitch::Default);
        QTest::newRow("an unknown style word is skipped")
            << "L1_FontStyle=[fsBold, fsShiny,FSITALIC]\n"
            << 15852214 << -11 << int(FontBold | FontItalic) << "MS Sans Serif"
            << int(FontPitch::Default);
        // Words part at runs of blanks, tabs, commas and brackets; a non-breaking space joins.
        QTest::newRow("style words parted by tabs and runs of separators")
            << "L1_FontStyle=\t[fsUnderline,,\tfsStrikeOut]]\n"
            << 15852214 << -11 << int(FontUnderline | FontStrikeOut) << "MS Sans Serif"
            << int(FontPitch::Default);
        QTest::newRow("a non-breaking space parts no style words")
            << QStringLiteral("L1_FontStyle=[fsBold\u00a0fsItalic]\n") << 15852214 << -11 << 0
            << "MS Sans Serif" << int(FontPitch::Default);
        // Size 12 at 96 pixels per inch gives height -16 (12 × 96 / 72), replacing the stored -40.
        QTest::newRow("a stored size wins over a stored height")
            << "L1_FontHeight=-40\nL1_FontSize=12\n"
            << 15852214 << -16 << 0 << "MS Sans Serif" << int(FontPitch::Default);
        QTest::newRow("a height alone")
            << "L1_FontHeight=-40\n"
            << 15852214 << -40 << 0 << "MS Sans Serif" << int(FontPitch::Default);
        // A height that does not parse gives 0 rather than keeping -11.
        QTest::newRow("a height that is no number gives 0")
            << "L1_FontHeight=big\n"
            << 15852214 << 0 << 0 << "MS Sans Serif" << int(FontPitch::Default);
        QTest::newRow("name, quotes and pitch")
            << "L1_FontName=\"Times New Roman Cyr\"\nL1_FontPitch=FPFIXED\n"
            << 15852214 << -11 << 0 << "Times New Roman Cyr" << int(FontPitch::Fixed);
        QTest::newRow("an unknown pitch is skipped")
            << "L1_FontPitch=wide\n"
            << 15852214 << -11 << 0 << "MS Sans Serif" << int(FontPitch::Default);
        // Numbers are read in 64 bits and cut to what a font can hold.
        QTest::newRow("a height of the least int")
            << "L1_FontHeight=-2147483648\n"
            << 15852214 << -TFont::MaxHeight << 0 << "MS Sans Serif" << int(FontPitch::Default);
        // Read in 64 bits, then cut down to TFont::MaxHeight.
        QTest::newRow("a height past any int")
            << "L1_FontHeight=99999999999\n"
            << 15852214 << TFont::MaxHeight << 0 << "MS Sans Serif" << int(FontPitch::Default);
        // 1610612736 × 96 / 72 is 2147483648, one past the largest int. The height comes from a
        // size and so is negative, and it is cut to -TFont::MaxHeight.
        QTest::newRow("a size whose height overflows an int")
            << "L1_FontSize=1610612736\n"
            << 15852214 << -TFont::MaxHeight << 0 << "MS Sans Serif" << int(FontPitch::Default);
        // The least int as a size gives a positive height beyond any int, cut to TFont::MaxHeight.
        QTest::newRow("a size of the least int")
            << "L1_FontSize=-2147483648\n"
            << 15852214 << TFont::MaxHeight << 0 << "MS Sans Serif" << int(FontPitch::Default);
        // A number beyond 64 bits fails to parse and reads as 0.
        QTest::newRow("a size past any 64-bit number reads as 0")
            << "L1_FontSize=99999999999999999999\n"
            << 15852214 << 0 << 0 << "MS Sans Serif" << int(FontPitch::Default);
    }

    void valuesAreReadInTheirForms()
    {
        QFETCH(QString, stored);
        QFETCH(int, color);
        QFETCH(int, height);
        QFETCH(int, style);
        QFETCH(QString, name);
        QFETCH(int, pitch);
        Fixture f;
        f.writeSettings(stored);
        f.storage.RestoreSettings();
        QCOMPARE(f.props.color.value, color);
        QCOMPARE(f.props.font.height, height);
        QCOMPARE(f.props.font.style, style);
        QCOMPARE(f.props.font.name, name);
        QCOMPARE(int(f.props.font.pitch), pitch);
    }

    // The start-up restores twice; the second may reuse what the first read, but never a file
    // that changed since, whether rewritten by another window or written in place.
    void aRestoreAppliesTheFileAsItIsNow()
    {
        Fixture f;
        f.writeSettings(QStringLiteral("Panel4_Color=255\n"));
        f.storage.RestoreSettings();
        QCOMPARE(f.props.color.value, 255);
        // Set between the two restores, so a second restore that applied nothing would leave 7 and
        // fail.
        f.props.color = TColor{7};
        f.storage.RestoreSettings();
        QCOMPARE(f.props.color.value, 255);

        // Written in place, same size, within the same second.
        f.writeSettings(QStringLiteral("Panel4_Color=256\n"));
        // 256 is expected although the text has the same size as before and its stamp may match to
        // the second.
        f.storage.RestoreSettings();
        QCOMPARE(f.props.color.value, 256);

        // Replaced by another window's save.
        const QString other = f.dir.filePath(QStringLiteral("config/other.ini"));
        {
            // Written beside the settings file and then moved over it, as another window's save
            // would replace it.
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[option]\r\nPanel4_Color=257\r\n");
        }
        // std::rename replaces an existing file in one step, whereas QFile::rename refuses when
        // the target exists.
        QVERIFY(std::rename(QFile::encodeName(other).constData(),
                            QFile::encodeName(f.storage.fileName()).constData()) == 0);
        f.storage.RestoreSettings();
        QCOMPARE(f.props.color.value, 257);

        // With the file gone the restore applies nothing, and the value set just before stays 7.
        QVERIFY(QFile::remove(f.storage.fileName()));
        f.props.color = TColor{7};
        f.storage.RestoreSettings();
        QCOMPARE(f.props.color.value, 7);
    }

    // A file untouched since the last restore read it is not read again.
    void aSettledFileIsReadOnce()
    {
        Fixture f;
        const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
        const auto writeOld = [&](const QString& lines) {
            f.writeSettings(lines);
            QFile file(f.storage.fileName());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Both writes get the same stamp an hour back. The two texts also have the same size,
            // since 255 and 256 are both three digits.
            QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        };
        writeOld(QStringLiteral("Panel4_Color=255\n"));
        f.storage.RestoreSettings();
        QCOMPARE(f.props.color.value, 255);
        // Another text of the same size under the same stamp: what the first restore read.
        writeOld(QStringLiteral("Panel4_Color=256\n"));
        f.storage.RestoreSettings();
        // 255 is expected: the second restore reused what the first one read.
        QCOMPARE(f.props.color.value, 255);
    }

    // A negative FormVersion makes the restore apply neither the entries nor the placement. It
    // still counts as a restore, so the next save runs and writes every present value, with
    // FormVersion as 0.
    void aVersionBelowZeroAppliesNothingYetTheNextSaveWritesAll()
    {
        Fixture f;
        f.writeSettings(QStringLiteral("FormVersion=-1\nPanel4_Color=255\nShowCmd=3\n"
                                       "NormPos=0,0,352,494\n"));
        f.storage.RestoreSettings();
        QCOMPARE(f.props.color.value, 15852214);
        QVERIFY(f.window.applied.isEmpty());
        QVERIFY(f.window.states.isEmpty());
        QVERIFY(f.storage.restored());
        f.storage.SaveSettings();
        QCOMPARE(f.value("FormVersion"), QStringLiteral("0"));
        QCOMPARE(f.value("Panel4_Color"), QStringLiteral("15852214"));
        QCOMPARE(f.value("L1_FontStyle"), QStringLiteral("[]"));
    }

    void thePlacementComesBackAsOptionsAsk_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("applied"); // "" when the place is not applied
        QTest::addColumn<int>("state");
        // PixelsPerInch=96 matches the fake window, so the rows built on it may apply a stored
        // place.
        const QString here = QStringLiteral("PixelsPerInch=96\nShowCmd=3\n");
        QTest::newRow("this screen's keys")
            << here + "NormPos(1024x768)=10,20,362,514\n"
                      "NormPos=1,2,353,496\n"
            << 3 << "10,20,362,514" << int(StorageWindow::State::Maximized);
        QTest::newRow("another screen size: the keys without suffix")
            << here + "NormPos(1920x1080)=10,20,362,514\nNormPos=1,2,353,496\n"
            << 3 << "1,2,353,496" << int(StorageWindow::State::Maximized);
        // A different pixels-per-inch value drops the place but still applies the stored state.
        QTest::newRow("another pixels per inch: state only")
            << "PixelsPerInch=120\nShowCmd=3\nNormPos=1,2,353,496\n"
            << 3 << "" << int(StorageWindow::State::Maximized);
        QTest::newRow("state only in the options")
            << here + "NormPos=1,2,353,496\n"
            << int(fpState) << "" << int(StorageWindow::State::Maximized);
        // Only two numbers set left 7 and top 8; right and bottom stay the fake window's 452 and
        // 544.
        QTest::newRow("missing words keep the present place")
            << QStringLiteral("NormPos=7, 8\nShowCmd=1\n") << 3 << "7,8,452,544"
            << int(StorageWindow::State::Normal);
        QTest::newRow("words parted by runs of blanks, tabs and commas")
            << QStringLiteral("NormPos= 7 ,,\t8  9,10\nShowCmd=1\n") << 3 << "7,8,9,10"
            << int(StorageWindow::State::Normal);
        QTest::newRow("a non-breaking space joins two numbers into no number")
            << QStringLiteral("NormPos=7\u00a08,9,300,400\nShowCmd=1\n") << 3 << "100,9,300,400"
            << int(StorageWindow::State::Normal);
        // Left 400 after right 300 is refused and no place is applied. With no ShowCmd stored, the
        // state applied is Normal.
        QTest::newRow("left not before right") << QStringLiteral("NormPos=400,0,300,494\n") << 3
                                               << "" << int(StorageWindow::State::Normal);
        QTest::newRow("nothing stored")
            << QString() << 3 << "" << int(StorageWindow::State::Normal);
        // The fake window's one screen is 1024 × 768 at 0,0.
        QTest::newRow("edges beyond a screen's are cut, and the place moved onto the screen")
            << QStringLiteral("NormPos=-2000000000,-2000000000,2000000000,2000000000\n") << 3
            << "0,0,1024,768" << int(StorageWindow::State::Normal);
        // The 352 × 494 place keeps its size in the screen's bottom-right corner: 1024 − 352 = 672
        // and 768 − 494 = 274.
        QTest::newRow("a place far off keeps its size on the nearest screen")
            << QStringLiteral("NormPos=2147483000,2147483000,2147483352,2147483494\n") << 3
            << "672,274,1024,768" << int(StorageWindow::State::Normal);
        // Any overlap with the screen keeps the place as stored; here x runs from -300 to 52 and y
        // from 700 to 1194.
        QTest::newRow("a place partly on the screen stays")
            << QStringLiteral("NormPos=-300,700,52,1194\n") << 3 << "-300,700,52,1194"
            << int(StorageWindow::State::Normal);
    }

    void thePlacementComesBackAsOptionsAsk()
    {
        QFETCH(QString, stored);
        QFETCH(int, options);
        QFETCH(QString, applied);
        QFETCH(int, state);
        Fixture f;
        f.writeSettings(stored);
        f.storage.setOptions(options);
        f.storage.RestoreSettings();
        if (applied.isEmpty()) {
            QVERIFY(f.window.applied.isEmpty());
        } else {
            QCOMPARE(f.window.applied.size(), 1);
            const WindowPlacement& place = f.window.applied.first();
            QCOMPARE(QStringLiteral("%1,%2,%3,%4")
                         .arg(place.left)
                         .arg(place.top)
                         .arg(place.right)
                         .arg(place.bottom),
                     applied);
        }
        // Every row expects exactly one state to be applied.
        QCOMPARE(f.window.states, QList<StorageWindow::State>{StorageWindow::State(state)});
    }

    void aPlaceOffEveryScreenMovesOntoTheNearest_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("placed");
        // Two screens side by side, the right one higher and smaller.
        QTest::newRow("overlapping the left one")
            << QRect(-100, -100, 300, 200) << QRect(-100, -100, 300, 200);
        // The right screen spans x 1920 to 3200 and y -200 to 624.
        QTest::newRow("overlapping both") << QRect(1800, 0, 300, 200) << QRect(1800, 0, 300, 200);
        // Moved left until its right edge meets 3200, so x is 3200 − 300 = 2900 and y is kept.
        QTest::newRow("right of both") << QRect(5000, 100, 300, 200) << QRect(2900, 100, 300, 200);
        // Moved up until its bottom meets the right screen's 624, so top is 424 and x is kept.
        QTest::newRow("below the right one, nearest to it")
            << QRect(2500, 900, 300, 200) << QRect(2500, 424, 300, 200);
        // Spanning x -300 up to 0, it shares no pixel with the left screen, so it is moved to x 0.
        QTest::newRow("touching the left one's edge is off it")
            << QRect(-300, 0, 300, 200) << QRect(0, 0, 300, 200);
        // Larger than the left screen, it is cut to that screen's full 1920 × 1080.
        QTest::newRow("larger than the screen it goes to")
            << QRect(0, 2000, 4000, 3000) << QRect(0, 0, 1920, 1080);
        // The left screen is nearest, so the place goes to its top-left corner with its size kept.
        QTest::newRow("far off in 32767 coordinates")
            << QRect(-32767, -32767, 352, 494) << QRect(0, 0, 352, 494);
    }

    void aPlaceOffEveryScreenMovesOntoTheNearest()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, placed);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, -200, 1280, 824)};
        QCOMPARE(windowplace::ontoScreens(window, screens), placed);
        // With no screen known the place is left as it is.
        QCOMPARE(windowplace::ontoScreens(window, {}), window);
    }

    void aMinimisedWindowMinimisesTheApplication()
    {
        Fixture f;
        // With fpState, the stored ShowCmd=2 minimises the application once and sets no state on
        // the window.
        f.writeSettings(QStringLiteral("ShowCmd=2\n"));
        f.storage.setOptions(fpState);
        f.storage.RestoreSettings();
        QVERIFY(f.window.states.isEmpty());
        QCOMPARE(f.window.minimized, 1);
    }

    void aFileThatCannotBeWrittenIsReportedByName()
    {
        Fixture f;
        // A folder made at the settings file's path makes the save fail with EISDIR.
        QVERIFY(QDir().mkpath(f.storage.fileName()));
        f.storage.RestoreSettings();
        try {
            f.storage.SaveSettings();
            QFAIL("the save did not fail");
        } catch (const SettingsWriteError& error) {
            // The message gives the system's reason, the file name without its folder, and that
            // the file was left as it was.
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral("Это папка: не удалось записать в файл \"kardoli.ini\". "
                                    "Файл остался прежним."));
            QCOMPARE(error.systemError(), EISDIR);
        }
        QVERIFY(!f.storage.saved());
    }

    void otherSectionsAndKeysAreKept()
    {
        Fixture f;
        QDir().mkpath(f.dir.filePath(QStringLiteral("config")));
        QFile file(f.storage.fileName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Another section and an unknown key in [option] are kept ahead of the keys the save
        // writes.
        file.write("[Other]\r\nA=1\r\n[option]\r\nMine=kept\r\nN9_Checked=True\r\n");
        file.close();
        f.storage.RestoreSettings();
        f.storage.SaveSettings();
        const QStringList keys = f.keys();
        QCOMPARE(keys.mid(0, 5), QStringList({"[Other]", "A", "[option]", "Mine", "N9_Checked"}));
        QCOMPARE(f.value("Mine"), QStringLiteral("kept"));
        QCOMPARE(f.value("N9_Checked"), QStringLiteral("True"));
        // N9_Checked=True unmarked the default third mark on restore, so the save writes
        // N10_Checked as False.
        QCOMPARE(f.value("N10_Checked"), QStringLiteral("False"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStorage)
#include "test_settingsstorage.moc"
