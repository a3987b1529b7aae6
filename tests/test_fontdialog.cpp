// The font dialog with a text colour: what it shows for a stored font and the stored font it
// hands back, first as a unit without a window, then through the real dialog driven as the user
// does. With the program's substitutions for the Windows font names.

#include "platform/dialogs.h"
#include "platform/fontchoice.h"
#include "tests/modalscript.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

// Tests how a stored font is shown in the font dialog and what stored font comes back, first
// through fontchoice::shown and fontchoice::chosen with no window, then through
// QtDialogs::chooseFont with the real dialog driven by ModalScript steps. Each test is
// data-driven: a _data slot builds rows of TFont values and the test slot fetches them. The
// Windows font names only reach installed faces once initTestCase has installed the substitutions.
// FontDialogParts finds the widgets a step clicks or types into, and describe turns both fonts
// into text so that a failed comparison names the differing attribute. This macro lets TFont be a
// QTest column type.
Q_DECLARE_METATYPE(TFont)

namespace {

// Builds a TFont field by field, so that each data row reads as one call; the pitch is left
// Default unless a row needs a fixed or variable one.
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

// Every stored attribute in one line, so that a failed comparison shows which one differs.
QString describe(const TFont& font)
{
    // The last arg call fills %4, %5 and %6 in order with the name, pitch text and style text.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(font.charset)
        .arg(font.color.value)
        .arg(font.height)
        .arg(font.name, fontvalue::pitchText(font.pitch), fontvalue::styleText(font.style));
}

// The surname line's design font.
const TFont SurnameFont =
    font(204, TColor{8388736}, -21, QStringLiteral("Times New Roman Cyr"), FontBold);

// The parts of the font dialog the user works with.
struct FontDialogParts
{
    // The modal widget itself, accepted only when its object name is "FontDlg"; the QFontDialog,
    // button box and colour button are looked up inside it.
    QDialog* dialog = nullptr;
    QFontDialog* chooser = nullptr;
    // Taken as direct children of the chooser, in the order findChildren returns them; the steps
    // rely on index 0 being faces, 1 styles and 2 sizes.
    QList<QListView*> lists;   // faces, styles, sizes
    QList<QLineEdit*> edits;   // face, style, size
    QList<QCheckBox*> effects; // strike-out, underline
    QPushButton* ok = nullptr;
    QPushButton* color = nullptr;

    // Every pointer must be set and each list must hold exactly the expected count, so a layout
    // with an extra list, edit or check box fails here rather than at a wrong index.
    bool complete() const
    {
        return dialog && chooser && lists.size() == 3 && edits.size() == 3 && effects.size() == 2 &&
               ok && color;
    }
};

// Returns parts with every member empty when the modal widget is not the expected dialog, so
// complete() is false and the step's QVERIFY fails.
FontDialogParts fontDialogParts(QWidget* modal)
{
    FontDialogParts parts;
    parts.dialog = qobject_cast<QDialog*>(modal);
    if (!parts.dialog || parts.dialog->objectName() != QLatin1String("FontDlg"))
        return parts;
    // The chooser may be missing; its lists, edits and effects are then left empty.
    parts.chooser = parts.dialog->findChild<QFontDialog*>();
    if (parts.chooser) {
        parts.lists = parts.chooser->findChildren<QListView*>(Qt::FindDirectChildrenOnly);
        parts.edits = parts.chooser->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        // Unlike the lists and edits, the check boxes are searched at any depth under the chooser,
        // since they may sit inside a group.
        parts.effects = parts.chooser->findChildren<QCheckBox*>();
    }
    // Only the button box directly under the dialog is used, so a button box inside the
    // QFontDialog does not supply the OK button.
    if (auto* buttons =
            parts.dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly))
        parts.ok = buttons->button(QDialogButtonBox::Ok);
    parts.color = parts.dialog->findChild<QPushButton*>(QStringLiteral("fontColorButton"));
    return parts;
}

// A point on the check box itself (a click beside its text does not tick it).
QPoint onTheBox(const QCheckBox* box)
{
    // Both coordinates are half the widget's height, so the point lies in the square at the left
    // end where the indicator is drawn.
    return QPoint(box->height() / 2, box->height() / 2);
}

// Makes the line with this text the current one, as a click on it would; false when none.
bool chooseLine(QListView* list, const QString& text)
{
    // Searches the display text from the first row for at most one exact match.
    const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                       text, 1, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    // Setting the current index moves the list's current line, which the font dialog follows as it
    // does after a click.
    list->setCurrentIndex(found.first());
    return true;
}

} // namespace

class TestFontDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every row, so the Windows names map to installed faces throughout; the
    // first comparison in the next test checks this.
    void initTestCase() { fontchoice::installSubstitutions(); }

    void showsTheFaceDrawnWithItsStyleAndSize_data()
    {
        QTest::addColumn<TFont>("stored");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("points");

        const QString times = QStringLiteral("Times New Roman Cyr");
        const QString courier = QStringLiteral("Courier New Cyr");
        // Heights are negative pixel heights at 96 pixels per inch: 21 pixels times 72/96 is
        // 15.75, shown as 16 points; 13 gives 9.75, shown as 10.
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
        // A positive height is the cell height; this row expects 12 points, the same as the
        // character height -16 in the row before.
        QTest::newRow("positive height: the cell")
            << font(204, TColor{0}, 16, times, 0) << "Liberation Serif" << 12;
    }

    void showsTheFaceDrawnWithItsStyleAndSize()
    {
        QFETCH(TFont, stored);
        QFETCH(QString, face);
        QFETCH(int, points);

        // 96 is the pixels per inch the heights are converted with, matching the points in the
        // data.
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
        // The style name must also mean the same weight and slant in the font database, not just
        // be present in the face's list.
        QCOMPARE(QFontDatabase::bold(face, shown.styleName()), bool(stored.style & FontBold));
        QCOMPARE(QFontDatabase::italic(face, shown.styleName()), bool(stored.style & FontItalic));
    }

    void givesBackWhatWasStoredButWhatChanged_data()
    {
        QTest::addColumn<TFont>("stored");
        QTest::addColumn<QString>("change");
        QTest::addColumn<TFont>("expected");

        const TFont fixedCell = font(204, TColor{0}, 16, QStringLiteral("Courier New Cyr"),
                                     FontBold | FontUnderline, FontPitch::Fixed);
        // An empty change leaves after equal to before, so chosen must hand back the stored font
        // untouched, system colour and Windows name included.
        QTest::newRow("nothing: system colour and Windows name kept") << ListFont << "" << ListFont;
        QTest::newRow("nothing: cell height, pitch, character set kept")
            << fixedCell << "" << fixedCell;
        TFont face = ListFont;
        face.name = QStringLiteral("DejaVu Serif");
        QTest::newRow("face") << ListFont << "face" << face;
        TFont size = fixedCell;
        size.height = -27; // 20 pt at 96 pixels per inch
        QTest::newRow("size") << fixedCell << "size" << size;
        TFont bold = fixedCell;
        bold.style = FontUnderline;
        // fixedCell is bold, so toggling bold turns it off and leaves only FontUnderline.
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
        // The packed value holds 10 in its lowest byte, 20 in the next and 30 in the third,
        // matching QColor(10, 20, 30) set in the test.
        color.color = TColor{10 + 20 * 256 + 30 * 65536};
        QTest::newRow("colour, plain") << ListFont << "colour" << color;
    }

    void givesBackWhatWasStoredButWhatChanged()
    {
        QFETCH(TFont, stored);
        QFETCH(QString, change);
        QFETCH(TFont, expected);

        // before is the font the dialog would open on, and after is that font with the single
        // attribute the row names changed, as a user would.
        const QFont before = fontchoice::shown(stored, 96);
        const QColor colorBefore = stored.color.toQColor();
        QFont after = before;
        QColor colorAfter = colorBefore;
        // Each change toggles or sets one attribute only, so any other difference in the result
        // must come from chosen.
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

        // chosen gets both the shown font and the edited one, so it can tell which attributes the
        // user changed and keep every other stored value.
        QVERIFY(fontchoice::chosen(stored, before, after, colorBefore, colorAfter, 96) == expected);
    }
    void qtFontDialogGivesBackTheStoredFont_data()
    {
        QTest::addColumn<TFont>("stored");
        // Rows with true load Qt's Russian base translations before the dialog opens, checking
        // that translated style names do not change the answer.
        QTest::addColumn<bool>("russian"); // Qt's own texts translated, as the program has them
        const QString courier = QStringLiteral("Courier New Cyr");
        const QString times = QStringLiteral("Times New Roman Cyr");
        const TColor windowText = TColor::system(TColor::WindowTextIndex);
        // The card's and the list's fonts as designed.
        QTest::newRow("L1") << font(204, TColor{8388608}, -13, courier, FontBold) << false;
        QTest::newRow("L2") << SurnameFont << false;
        QTest::newRow("L3") << font(204, TColor{8388736}, -19, times, FontBold) << false;
        QTest::newRow("L4") << font(204, windowText, -13, QStringLiteral("Arial"), 0) << false;
        QTest::newRow("L5") << font(204, TColor{0}, -11, courier, 0) << false;
        QTest::newRow("L6") << font(1, TColor{0}, -11, courier, 0) << false;
        QTest::newRow("L7") << font(1, TColor{0}, -11, courier, FontItalic) << false;
        QTest::newRow("L9") << font(1, TColor{16711680}, -11, QStringLiteral("MS Sans Serif"),
                                    FontUnderline)
                            << false;
        QTest::newRow("E5") << font(204, windowText, -11, courier, 0) << false;
        QTest::newRow("RxEdit1") << font(1, windowText, -11, QStringLiteral("MS Sans Serif"), 0)
                                 << false;
        QTest::newRow("L2, Russian") << SurnameFont << true;
        QTest::newRow("L7, Russian") << font(1, TColor{0}, -11, courier, FontItalic) << true;
    }

    void qtFontDialogGivesBackTheStoredFont()
    {
        QFETCH(TFont, stored);
        QFETCH(bool, russian);
        QTranslator translator;
        if (russian) {
            QVERIFY(translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"),
                                    QStringLiteral("_"),
                                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
            // The translator is a local object, so it exists only for the row that installed it.
            QCoreApplication::installTranslator(&translator);
        }
        QFont shown;
        // The single step reads the font the chooser opened on and presses OK without changing
        // anything.
        ModalScript user({[&](QWidget* modal) {
            const FontDialogParts parts = fontDialogParts(modal);
            QVERIFY(parts.complete());
            shown = parts.chooser->currentFont();
            parts.ok->click();
        }});
        QtDialogs dialogs;
        // chooseFont runs the dialog modally; the step runs inside that call, and an empty
        // optional means it was cancelled.
        const std::optional<TFont> answer = dialogs.chooseFont(nullptr, stored);
        // No steps left means the step ran, so shown and answer reflect the scripted session.
        QCOMPARE(user.stepsLeft(), 0);

        // It opened on the face the font is drawn with, in its style and size.
        const QFont drawn = stored.toQFont();
        QCOMPARE(shown.family(), QFontInfo(drawn).family());
        QCOMPARE(shown.bold(), drawn.bold());
        QCOMPARE(shown.italic(), drawn.italic());
        QCOMPARE(shown.underline(), drawn.underline());
        QCOMPARE(shown.strikeOut(), drawn.strikeOut());
        // The shown point size must equal the stored font's size at 96 pixels per inch, the
        // conversion checked in the unit tests above.
        QCOMPARE(shown.pointSize(), stored.size(96));
        // OK without a change: exactly the font it was given.
        QVERIFY(answer);
        // Comparing the describe texts catches a change in any stored attribute, including those
        // QFont does not carry, such as the character set and pitch.
        QCOMPARE(describe(*answer), describe(stored));
    }

    void qtFontDialogAnswersEscapeAndEnterWhole_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("target"); // 0 the faces, 1 the styles, 2 the size
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Escape in the faces") << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("Escape in the size") << int(Qt::Key_Escape) << 2 << false;
        QTest::newRow("Enter in the faces") << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("Enter in the styles") << int(Qt::Key_Enter) << 1 << true;
        QTest::newRow("Enter in the size") << int(Qt::Key_Return) << 2 << true;
    }

    void qtFontDialogAnswersEscapeAndEnterWhole()
    {
        QFETCH(int, key);
        QFETCH(int, target);
        QFETCH(bool, accepted);
        ModalScript user({[&](QWidget* modal) {
            const FontDialogParts parts = fontDialogParts(modal);
            QVERIFY(parts.complete());
            // The size is keyed into the size line edit, while faces and styles take the key in
            // their lists.
            QWidget* keyed = target == 2 ? static_cast<QWidget*>(parts.edits[2])
                                         : static_cast<QWidget*>(parts.lists[target]);
            // The key goes to the focused child widget, as a user's key would, not to the dialog
            // itself.
            QTest::keyClick(keyed, Qt::Key(key));
            // The whole dialog closes; the font chooser never hides on its own inside it.
            QVERIFY(!parts.chooser->isHidden());
            QVERIFY(!modal->isVisible());
        }});
        QtDialogs dialogs;
        // Every row starts from SurnameFont, so an accepted answer must equal it exactly.
        const std::optional<TFont> answer = dialogs.chooseFont(nullptr, SurnameFont);
        QCOMPARE(user.stepsLeft(), 0);
        if (accepted) {
            QVERIFY(answer);
            QCOMPARE(describe(*answer), describe(SurnameFont));
        } else {
            // Escape must give no font at all, not the stored one.
            QCOMPARE(answer.has_value(), false);
        }
    }

    void qtFontDialogChangesOnlyWhatTheUserChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<TFont>("expected");
        TFont face = SurnameFont;
        face.name = QStringLiteral("DejaVu Serif");
        QTest::newRow("face") << "face" << face;
        TFont style = SurnameFont;
        // Choosing the "Bold Italic" line adds italic to SurnameFont's bold.
        style.style = FontBold | FontItalic;
        QTest::newRow("style") << "style" << style;
        TFont size = SurnameFont;
        // Typing 20 points gives height -27, because 27 pixels times 72/96 is 20.25 points.
        size.height = -27;
        QTest::newRow("size") << "size" << size;
        TFont strikeOut = SurnameFont;
        strikeOut.style = FontBold | FontStrikeOut;
        QTest::newRow("strike-out") << "strikeout" << strikeOut;
        TFont underline = SurnameFont;
        underline.style = FontBold | FontUnderline;
        QTest::newRow("underline") << "underline" << underline;
        TFont color = SurnameFont;
        color.color = TColor{10 + 20 * 256 + 30 * 65536};
        QTest::newRow("colour") << "colour" << color;
    }

    void qtFontDialogChangesOnlyWhatTheUserChanged()
    {
        QFETCH(QString, change);
        QFETCH(TFont, expected);
        // Set only inside the colour dialog's timer, so it stays false in rows that never open
        // that dialog.
        bool colorAsked = false;
        ModalScript user({[&](QWidget* modal) {
            const FontDialogParts parts = fontDialogParts(modal);
            QVERIFY(parts.complete());
            if (change == "face") {
                QVERIFY(chooseLine(parts.lists[0], QStringLiteral("DejaVu Serif")));
            } else if (change == "style") {
                QVERIFY(chooseLine(parts.lists[1], QStringLiteral("Bold Italic")));
            } else if (change == "size") {
                // Selecting the whole text first makes the typed "20" replace the size instead of
                // adding to it.
                parts.edits[2]->selectAll();
                QTest::keyClicks(parts.edits[2], QStringLiteral("20"));
            } else if (change == "strikeout") {
                // effects[0] is strike-out and effects[1] is underline; the click lands on the
                // box, since a click beside its text does not tick it.
                QTest::mouseClick(parts.effects[0], Qt::LeftButton, {}, onTheBox(parts.effects[0]));
            } else if (change == "underline") {
                QTest::mouseClick(parts.effects[1], Qt::LeftButton, {}, onTheBox(parts.effects[1]));
            } else if (change == "colour") {
                // The colour dialog comes up over ours; it is answered while it runs.
                QTimer::singleShot(50, [&] {
                    // The timer is started before the colour button is clicked because click()
                    // blocks in the colour dialog's own modal loop; the timer fires inside that
                    // loop and finds the colour dialog as the active modal widget.
                    auto* colors = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                    QVERIFY(colors);
                    // Records whether the colour dialog opened on the stored colour that
                    // SurnameFont is expected to show.
                    colorAsked = colors->currentColor() == QColor(128, 0, 128);
                    colors->setCurrentColor(QColor(10, 20, 30));
                    colors->accept();
                });
                parts.color->click();
            }
            // OK is pressed after each change, so the answer carries exactly that one change.
            parts.ok->click();
        }});
        QtDialogs dialogs;
        const std::optional<TFont> answer = dialogs.chooseFont(nullptr, SurnameFont);
        QCOMPARE(user.stepsLeft(), 0);
        QVERIFY(answer);
        QCOMPARE(describe(*answer), describe(expected));
        // Fails a colour row whose dialog did not open on the stored colour, and any other row
        // that opened the colour dialog at all.
        QCOMPARE(colorAsked, change == "colour");
    }
};

// Creates the application the dialogs need before running every slot in order.
QTEST_MAIN(TestFontDialog)
#include "test_fontdialog.moc"
