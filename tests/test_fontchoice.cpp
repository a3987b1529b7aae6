// What the font dialog shows for a stored font, and the stored font it hands back: without a
// window, with the program's substitutions for the Windows font names.

#include "platform/fontchoice.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

Q_DECLARE_METATYPE(TFont)

namespace {

// Every TFont member is set so stored and expected fonts compare member by member.
TFont font(int charset, TColor color, int height, const QString& name, int style,
           FontPitch pitch = FontPitch::Default)
{
    TFont made;
    made.charset = charset;
    made.color = color;
    made.height = height;
    made.name = name;
    made.pitch = pitch;
    made.style = style;
    return made;
}

// The list's design font: a Windows name and a system colour, both kept through the dialog.
const TFont ListFont =
    font(1, TColor::system(TColor::WindowTextIndex), -11, QStringLiteral("MS Sans Serif"), 0);

} // namespace

class TestFontChoice : public QObject
{
    Q_OBJECT

private slots:
    // The substitutions must be in place before any font is resolved, so Windows names such as
    // "Times New Roman Cyr" map to the Liberation faces the rows expect.
    void initTestCase() { fontchoice::installSubstitutions(); }

    void showsTheFaceDrawnWithItsStyleAndSize_data()
    {
        QTest::addColumn<TFont>("stored");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("points");

        const QString times = QStringLiteral("Times New Roman Cyr");
        const QString courier = QStringLiteral("Courier New Cyr");
        // Points come from a negative pixel height at 96 pixels per inch: 21 * 72 / 96 = 15.75,
        // shown as 16; likewise 13 gives 10, 11 gives 8, 19 gives 14 and 16 gives 12.
        QTest::newRow("surname, bold serif")
            << font(204, TColor{8388736}, -21, times, FontBold) << "Liberation Serif" << 16;
        QTest::newRow("organisation, bold mono")
            << font(204, TColor{8388608}, -13, courier, FontBold) << "Liberation Mono" << 10;
        QTest::newRow("comments, italic mono")
            << font(1, TColor{0}, -11, courier, FontItalic) << "Liberation Mono" << 8;
        QTest::newRow("e-mail, underlined sans")
            << font(1, TColor{16711680}, -11, QStringLiteral("MS Sans Serif"), FontUnderline)
            << "Liberation Sans" << 8;
        QTest::newRow("bold italic struck out")
            << font(204, TColor{0}, -19, QStringLiteral("Arial"),
                    FontBold | FontItalic | FontStrikeOut)
            << "Liberation Sans" << 14;
        QTest::newRow("a face of its own")
            << font(204, TColor{0}, -16, "DejaVu Serif", FontItalic) << "DejaVu Serif" << 12;
        // A positive height is the cell height; 16 is expected to come out at 12 points, the same
        // as -16.
        QTest::newRow("positive height: the cell")
            << font(204, TColor{0}, 16, times, 0) << "Liberation Serif" << 12;
    }

    void showsTheFaceDrawnWithItsStyleAndSize()
    {
        QFETCH(TFont, stored);
        QFETCH(QString, face);
        QFETCH(int, points);

        // shown() takes the stored font and the screen's 96 pixels per inch and gives the font the
        // dialog opens with.
        const QFont shown = fontchoice::shown(stored, 96);
        QCOMPARE(QFontInfo(stored.toQFont()).family(), face); // the substitution is in place
        QCOMPARE(shown.family(), face);
        QCOMPARE(shown.pointSize(), points);
        QCOMPARE(shown.bold(), bool(stored.style & FontBold));
        QCOMPARE(shown.italic(), bool(stored.style & FontItalic));
        QCOMPARE(shown.underline(), bool(stored.style & FontUnderline));
        QCOMPARE(shown.strikeOut(), bool(stored.style & FontStrikeOut));
        // The style is one the face lists, so a font dialog can select it.
        QVERIFY(QFontDatabase::styles(face).contains(shown.styleName()));
        // The face's own bold and italic flags for the chosen style name must agree with the
        // stored style, so a dialog picking by style name shows the right weight and slant.
        QCOMPARE(QFontDatabase::bold(face, shown.styleName()), bool(stored.style & FontBold));
        QCOMPARE(QFontDatabase::italic(face, shown.styleName()), bool(stored.style & FontItalic));
    }

    void givesBackWhatWasStoredButWhatChanged_data()
    {
        QTest::addColumn<TFont>("stored");
        QTest::addColumn<QString>("change");
        QTest::addColumn<TFont>("expected");

        // A positive cell height, fixed pitch and character set 204 must all come back unchanged
        // when the dialog changes nothing.
        const TFont fixedCell = font(204, TColor{0}, 16, QStringLiteral("Courier New Cyr"),
                                     FontBold | FontUnderline, FontPitch::Fixed);
        QTest::newRow("nothing: system colour and Windows name kept") << ListFont << "" << ListFont;
        QTest::newRow("nothing: cell height, pitch, character set kept")
            << fixedCell << "" << fixedCell;
        TFont face = ListFont;
        face.name = QStringLiteral("DejaVu Serif");
        QTest::newRow("face") << ListFont << "face" << face;
        TFont size = fixedCell;
        // 20 points at 96 pixels per inch is 20 * 96 / 72 = 26.67 pixels, stored as -27.
        size.height = -27; // 20 pt at 96 pixels per inch
        QTest::newRow("size") << fixedCell << "size" << size;
        // Turning bold off leaves the underline set beside it.
        TFont bold = fixedCell;
        bold.style = FontUnderline;
        QTest::newRow("bold off") << fixedCell << "bold" << bold;
        TFont italic = ListFont;
        italic.style = FontItalic;
        QTest::newRow("italic on") << ListFont << "italic" << italic;
        TFont underline = fixedCell;
        underline.style = FontBold;
        QTest::newRow("underline off") << fixedCell << "underline" << underline;
        TFont strikeOut = ListFont;
        strikeOut.style = FontStrikeOut;
        QTest::newRow("strike-out on") << ListFont << "strikeout" << strikeOut;
        TFont color = ListFont;
        // The colour number holds red in the low byte, then green, then blue, giving 10, 20, 30.
        color.color = TColor{10 + 20 * 256 + 30 * 65536};
        QTest::newRow("colour, plain") << ListFont << "colour" << color;
    }

    // A dialog is mimicked by making at most one change to a copy of the shown font or colour.
    void givesBackWhatWasStoredButWhatChanged()
    {
        QFETCH(TFont, stored);
        QFETCH(QString, change);
        QFETCH(TFont, expected);

        const QFont before = fontchoice::shown(stored, 96);
        const QColor colorBefore = stored.color.toQColor();
        QFont after = before;
        QColor colorAfter = colorBefore;
        if (change == "face")
            after.setFamily(QStringLiteral("DejaVu Serif"));
        else if (change == "size")
            after.setPointSize(20);
        else if (change == "bold")
            after.setBold(!before.bold());
        else if (change == "italic")
            after.setItalic(!before.italic());
        else if (change == "underline")
            after.setUnderline(!before.underline());
        else if (change == "strikeout")
            after.setStrikeOut(!before.strikeOut());
        else if (change == "colour")
            colorAfter = QColor(10, 20, 30);

        // chosen() compares the dialog's font and colour before and after and must change only
        // what changed, so the Windows name, system colour and cell height survive untouched.
        QVERIFY(fontchoice::chosen(stored, before, after, colorBefore, colorAfter, 96) == expected);
    }
};

QTEST_MAIN(TestFontChoice)
#include "test_fontchoice.moc"
