// The colour and font items of the card's and the list's pop-up menus, through the scripted
// dialogs: what each opens on, what it changes, the save, and the look after a restart.

#include "tests/formfixture.h"

#include "appearance/cardlook.h"
#include "appearance/label3d.h"
#include "platform/fontchoice.h"
#include "platform/maillabel.h"
#include "settings/profilefile.h"
#include "settings/storage.h"
#include "tests/modalscript.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QListView>
#include <QPushButton>
#include <QtTest>

namespace {

const QColor Chosen(10, 20, 30);
// The colour as a single number, red in the low byte, then green, then blue: 10 + 5120 + 1966080 =
// 1971210.
const int ChosenValue = 10 + 20 * 256 + 30 * 65536;

// Reads the settings file afresh on each call; a missing key gives "-", so it never equals a
// stored number.
QString stored(const QString& key)
{
    return ProfileFile::load(FormFixture::settingsFile())
        .value(QStringLiteral("option"), key, QStringLiteral("-"));
}

// "L1.text", "L1.back", "L2.light", "L2.dark", "L9.active": the colour of one part of the card.
int probe(const FormFixture& f, const QString& what)
{
    // "L2.light" splits into the control name "L2" and the part "light".
    const QString name = what.section(QLatin1Char('.'), 0, 0);
    const QString part = what.section(QLatin1Char('.'), 1);
    // The control is looked up by its object name in the running window.
    QWidget* control = f.child(name.toLatin1().constData());
    if (part == QLatin1String("text"))
        return cardlook::font(control).color.value;
    if (part == QLatin1String("back"))
        return cardlook::color(control).value;
    if (part == QLatin1String("light"))
        return static_cast<TmyLabel3d*>(control)->AShadeLeftTop().value;
    if (part == QLatin1String("dark"))
        return static_cast<TmyLabel3d*>(control)->AShadeRightBottom().value;
    // Any other part reads the active colour of a MailLabel; only "L9.active" asks for it.
    return TColor::fromQColor(static_cast<MailLabel*>(control)->activeColor()).value;
}

// Nine text and nine background probes plus seven more: 25 in all.
QStringList allProbes()
{
    QStringList probes;
    for (int i = 1; i <= 9; ++i)
        probes << QStringLiteral("L%1.text").arg(i) << QStringLiteral("L%1.back").arg(i);
    probes << "L2.light"
           << "L2.dark"
           << "L3.light"
           << "L3.dark"
           << "L9.active"
           << "Panel1.back"
           << "Panel4.back";
    return probes;
}

QMap<QString, int> snapshot(const FormFixture& f)
{
    QMap<QString, int> values;
    for (const QString& what : allProbes())
        values[what] = probe(f, what);
    return values;
}

// One card, given nine field values in order.
QList<CardRecord> oneCard()
{
    return FormFixture::cards(
        {{QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("ООО Ромашка"),
          QStringLiteral("директор"), QStringLiteral("Москва"), QStringLiteral("123-45-67"),
          QStringLiteral("друг"), QStringLiteral("01.01.1970"), QStringLiteral("ivanov@mail.ru")}});
}

// The editors are built when first opened; opened once here so that their fonts can be read.
void openEditorsOnce(FormFixture& f)
{
    if (f.form->findChild<QWidget*>(QStringLiteral("E1")))
        return;
    f.click("SpdBtnEdit");
    f.click("SpdBtnKardoli");
}

} // namespace

class TestCardLook : public QObject
{
    Q_OBJECT

private slots:
    void colourItems_data()
    {
        QTest::addColumn<QString>("item");
        // preset is the colour the dialog must open on; changed names the probes that take the
        // chosen colour, and keys the settings that must store it.
        QTest::addColumn<QColor>("preset");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("keys");

        QStringList backs;
        for (int i = 1; i <= 9; ++i)
            backs << QStringLiteral("L%1.back").arg(i);
        QStringList backKeys;
        for (int i = 1; i <= 9; ++i)
            backKeys << QStringLiteral("L%1_Color").arg(i);
        // The card colour item colours every label's background and Panel4.
        QTest::newRow("P card, black at first use")
            << "P1" << QColor(Qt::black) << backs + QStringList{"Panel4.back"}
            << backKeys + QStringList{"Panel4_Color"};
        QTest::newRow("C1 organisation")
            << "C1" << QColor(0, 0, 128) << QStringList{"L1.text"} << QStringList{"L1_FontColor"};
        QTest::newRow("C21 both name lines")
            << "C21" << QColor(128, 0, 128) << QStringList{"L2.text", "L3.text"}
            << QStringList{"L2_FontColor", "L3_FontColor"};
        QTest::newRow("P4 upper shade")
            << "P4" << QColor(Qt::white) << QStringList{"L2.light", "L3.light"}
            << QStringList{"L2_AShadeLeftTop", "L3_AShadeLeftTop"};
        QTest::newRow("P5 lower shade")
            << "P5" << QColor(128, 128, 128) << QStringList{"L2.dark", "L3.dark"}
            << QStringList{"L2_AShadeRightBottom", "L3_AShadeRightBottom"};
        QTest::newRow("C3 position") << "C3" << TColor::system(8).toQColor()
                                     << QStringList{"L4.text"} << QStringList{"L4_FontColor"};
        QTest::newRow("C4 address")
            << "C4" << QColor(Qt::black) << QStringList{"L5.text"} << QStringList{"L5_FontColor"};
        QTest::newRow("C5 phone") << "C5" << QColor(Qt::black) << QStringList{"L6.text"}
                                  << QStringList{"L6_FontColor"};
        QTest::newRow("C6 comments")
            << "C6" << QColor(Qt::black) << QStringList{"L7.text"} << QStringList{"L7_FontColor"};
        QTest::newRow("C7 birth date")
            << "C7" << QColor(Qt::black) << QStringList{"L8.text"} << QStringList{"L8_FontColor"};
        // Only the colour under the pointer changes; the e-mail's plain text colour stays.
        QTest::newRow("C8 e-mail under the pointer only")
            << "C8" << QColor(0, 0, 255) << QStringList{"L9.active"}
            << QStringList{"L9_ActiveColor"};
        QTest::newRow("C10 dividing lines")
            << "C10" << TColor::system(15).toQColor() << QStringList{"Panel1.back"}
            << QStringList{"Panel1_Color"};
    }

    void colourItems()
    {
        QFETCH(QString, item);
        QFETCH(QColor, preset);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, keys);
        // Each row starts a fresh window over one card.
        FormFixture f;
        f.writeCards(oneCard());
        f.start();
        const QByteArray name = item.toLatin1();

        // Cancelled: nothing changes, and the settings are still saved.
        const QMap<QString, int> before = snapshot(f);
        // The settings file is removed first, so its reappearance shows that the cancelled dialog
        // still saved.
        QFile::remove(FormFixture::settingsFile());
        f.action(name.constData())->trigger();
        // The fake dialogs record the colour each request opened on; exactly one request, with the
        // preset, is expected.
        QCOMPARE(f.dialogs.colorRequests, QList<QColor>{preset});
        QCOMPARE(snapshot(f), before);
        QVERIFY(QFileInfo::exists(FormFixture::settingsFile()));

        // Confirmed: exactly the named parts take the colour, and the file holds it.
        f.dialogs.answerColor(Chosen);
        f.action(name.constData())->trigger();
        // Every probe not named in `changed` must keep its colour from before.
        QMap<QString, int> expected = before;
        for (const QString& what : changed)
            expected[what] = ChosenValue;
        QCOMPARE(snapshot(f), expected);
        for (const QString& key : keys)
            QCOMPARE(stored(key), QString::number(ChosenValue));

        // The dialog keeps the colour: the card colour item opens on it.
        f.action("P1")->trigger();
        // Requests accumulate, so the last one is the card colour item's.
        QCOMPARE(f.dialogs.colorRequests.last(), Chosen);

        // A restarted window shows it.
        f.form.reset();
        f.start();
        QCOMPARE(snapshot(f), expected);
    }

    void theEmailColourShowsWhenThePointerComes()
    {
        FormFixture f;
        f.writeCards(oneCard());
        f.start();
        // The colour dialog answers Chosen for C8 before the pointer comes.
        f.dialogs.answerColor(Chosen);
        f.action("C8")->trigger();
        auto* mail = f.child<MailLabel>("L9");
        // Before the pointer enters, the text keeps its blue, not the chosen colour.
        QCOMPARE(mail->textColor(), QColor(0, 0, 255));
        // An enter event at (2, 2) in all three coordinate systems stands for the pointer
        // arriving.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(mail, &enter);
        QCOMPARE(mail->textColor(), Chosen);
    }

    // A font item chosen before the editors were ever opened reaches them too.
    void fontItemBeforeTheEditorsAreOpened()
    {
        FormFixture f;
        f.writeCards(oneCard());
        f.start();
        // Charset, colour, height and face are given; the style is not set.
        TFont chosen;
        chosen.charset = 204;
        chosen.color = TColor{ChosenValue};
        chosen.height = -24;
        chosen.name = QStringLiteral("Arial Cyr");
        f.dialogs.answerFont(chosen);
        f.action("P3")->trigger();
        f.click("SpdBtnEdit");
        for (const char* control : {"L2", "L3", "E2", "E3"})
            QVERIFY2(cardlook::font(f.child(control)) == chosen, control);
        // The organisation editor is not touched by P3 and keeps the organisation label's font.
        QVERIFY(cardlook::font(f.child("E1")) == cardlook::font(f.child("L1")));
    }

    void fontItems_data()
    {
        QTest::addColumn<QString>("item");
        // presetFrom names the control whose font the dialog must open on; changed lists every
        // control that takes the chosen font.
        QTest::addColumn<QString>("presetFrom");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("P7 organisation") << "P7"
                                         << "L1" << QStringList{"L1", "E1"};
        QTest::newRow("P3 both names") << "P3"
                                       << "L2" << QStringList{"L2", "L3", "E2", "E3"};
        QTest::newRow("P8 position") << "P8"
                                     << "L4" << QStringList{"L4", "E4"};
        QTest::newRow("P9 address") << "P9"
                                    << "L5" << QStringList{"L5", "E5"};
        QTest::newRow("P10 phone") << "P10"
                                   << "L6" << QStringList{"L6", "E6"};
        QTest::newRow("P11 comments") << "P11"
                                      << "L7" << QStringList{"L7", "E7"};
        QTest::newRow("P12 birth date") << "P12"
                                        << "L8" << QStringList{"L8", "E8"};
        QTest::newRow("P13 e-mail") << "P13"
                                    << "L9" << QStringList{"L9", "E9"};
        // The list font item changes only the list control.
        QTest::newRow("list font") << "FontRx1"
                                   << "RxEdit1" << QStringList{"RxEdit1"};
    }

    void fontItems()
    {
        QFETCH(QString, item);
        QFETCH(QString, presetFrom);
        QFETCH(QStringList, changed);
        FormFixture f;
        f.writeCards(oneCard());
        f.start();
        const QByteArray name = item.toLatin1();
        const QStringList controls{"RxEdit1", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9",
                                   "E1",      "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9"};
        // The editors are opened before reading, so the E controls exist to be read.
        auto fonts = [&] {
            openEditorsOnce(f);
            QMap<QString, TFont> all;
            for (const QString& control : controls)
                all[control] = cardlook::font(f.child(control.toLatin1().constData()));
            return all;
        };

        // The fonts of all 19 controls before any dialog is opened.
        const QMap<QString, TFont> before = fonts();
        // Removed so that its reappearance proves that the cancel still saved.
        QFile::remove(FormFixture::settingsFile());
        f.action(name.constData())->trigger();
        // Exactly one font request, opened on the preset control's font.
        QCOMPARE(f.dialogs.fontRequests.size(), 1);
        QVERIFY(f.dialogs.fontRequests.first() == before[presetFrom]);
        // The cancelled dialog leaves every one of the 19 fonts as it was.
        QVERIFY(fonts() == before);
        QVERIFY(QFileInfo::exists(FormFixture::settingsFile()));

        TFont chosen;
        chosen.charset = 204;
        chosen.color = TColor{ChosenValue};
        chosen.height = -24;
        chosen.name = QStringLiteral("Arial Cyr");
        // Bold and strike-out together, to check that each style flag is stored and shown.
        chosen.style = FontBold | FontStrikeOut;
        f.dialogs.answerFont(chosen);
        f.action(name.constData())->trigger();
        QMap<QString, TFont> expected = before;
        for (const QString& control : changed)
            expected[control] = chosen;
        QVERIFY(fonts() == expected);
        for (const QString& control : changed) {
            QCOMPARE(stored(control + "_FontName"), QStringLiteral("Arial Cyr"));
            QCOMPARE(stored(control + "_FontHeight"), QStringLiteral("-24"));
            // The stored size of 18 matches a height of 24 pixels at 96 pixels per inch: 24 × 72 /
            // 96 = 18.
            QCOMPARE(stored(control + "_FontSize"), QStringLiteral("18"));
            QCOMPARE(stored(control + "_FontStyle"), QStringLiteral("[fsBold,fsStrikeOut]"));
            QCOMPARE(stored(control + "_FontColor"), QString::number(ChosenValue));
        }
        // The first changed control draws the font 24 pixels high, from the height -24, bold and
        // struck out but not italic.
        const QFont shown = f.child(changed.first().toLatin1().constData())->font();
        QCOMPARE(shown.pixelSize(), 24);
        QVERIFY(shown.bold() && shown.strikeOut() && !shown.italic());

        // A restarted window reads the fonts from the settings file and shows them as set.
        f.form.reset();
        f.start();
        QVERIFY(fonts() == expected);
    }

    // The real font dialog, left as it opened: Escape keeps every font; Enter and OK give the
    // preset font, exactly as stored, to the item's controls, in the window and in the settings
    // file, though the stored faces exist here only as substitutions.
    void realFontDialogGivesBackThePresetUnchanged_data() { fontItems_data(); }

    void realFontDialogGivesBackThePresetUnchanged()
    {
        QFETCH(QString, item);
        QFETCH(QString, presetFrom);
        QFETCH(QStringList, changed);
        // The substitutions are installed before the window starts, so that the stored faces
        // resolve to fonts present here.
        fontchoice::installSubstitutions();
        FormFixture f;
        f.writeCards(oneCard());
        f.start();
        QtDialogs real;
        // The fixture's font requests now open the real Qt font dialog, driven by the script
        // below.
        f.dialogs.fontDialogs = &real;
        const QByteArray name = item.toLatin1();
        const QStringList controls{"RxEdit1", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9",
                                   "E1",      "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9"};
        // Every control's font in one line each, so that a difference names the attribute.
        auto fonts = [&] {
            openEditorsOnce(f);
            QMap<QString, QString> all;
            for (const QString& control : controls) {
                const TFont font = cardlook::font(f.child(control.toLatin1().constData()));
                // Charset, colour, height, name, pitch and style, joined with bars; the size is
                // read only from the settings file.
                all[control] = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                   .arg(font.charset)
                                   .arg(font.color.value)
                                   .arg(font.height)
                                   .arg(font.name, fontvalue::pitchText(font.pitch),
                                        fontvalue::styleText(font.style));
            }
            return all;
        };
        const QMap<QString, QString> before = fonts();
        // On acceptance every changed control should carry the preset control's font as it was
        // before any dialog.
        QMap<QString, QString> accepted = before;
        for (const QString& control : changed)
            accepted[control] = before[presetFrom];
        // The preset control's drawn font; QFontInfo of it gives the face actually used, which the
        // dialog must show.
        const QFont drawn = f.child(presetFrom.toLatin1().constData())->font();

        // Each answer in turn: Escape and Enter in the list of faces, then the OK button.
        QString shownFace;
        // Each step notes the face the dialog opened on, presses the key in the first list among
        // the chooser's direct children, and requires the dialog to be closed by it.
        auto press = [&](Qt::Key key) {
            return [&, key](QWidget* modal) {
                auto* chooser = modal->findChild<QFontDialog*>();
                QVERIFY(chooser);
                shownFace = chooser->currentFont().family();
                const QList<QListView*> lists =
                    chooser->findChildren<QListView*>(Qt::FindDirectChildrenOnly);
                QVERIFY(!lists.isEmpty());
                QTest::keyClick(lists.first(), key);
                QVERIFY(!modal->isVisible());
            };
        };
        // The script answers the three dialogs in order: Escape, Enter, then a click on OK.
        ModalScript user({press(Qt::Key_Escape), press(Qt::Key_Return), [&](QWidget* modal) {
                              auto* chooser = modal->findChild<QFontDialog*>();
                              auto* buttons = modal->findChild<QDialogButtonBox*>();
                              QVERIFY(chooser && buttons);
                              shownFace = chooser->currentFont().family();
                              buttons->button(QDialogButtonBox::Ok)->click();
                          }});
        // The seven stored parts of a font, each read under the control's name, then "_Font", then
        // the part.
        const QStringList parts{"Charset", "Color", "Height", "Name", "Pitch", "Size", "Style"};
        QStringList presetStored;
        for (int answer = 0; answer < 3; ++answer) {
            shownFace.clear();
            f.action(name.constData())->trigger();
            // Every dialog opens on the face the preset control is drawn with, whatever the answer
            // before it.
            QCOMPARE(shownFace, QFontInfo(drawn).family());
            // The first dialog, cancelled, changes no font; the settings saved after it give the
            // preset's stored parts, which the later answers are compared with.
            if (answer == 0) {
                QCOMPARE(fonts(), before);
                // The save after the cancel: the preset font as it was.
                for (const QString& part : parts)
                    presetStored << stored(presetFrom + "_Font" + part);
                // Index 3 is the Name part: the stored face name is the preset control's own, as
                // cardlook reads it.
                QCOMPARE(presetStored[3],
                         cardlook::font(f.child(presetFrom.toLatin1().constData())).name);
            } else {
                QCOMPARE(fonts(), accepted);
                // Each changed control's seven stored parts must equal the preset's, part by part.
                for (const QString& control : changed) {
                    for (qsizetype i = 0; i < parts.size(); ++i)
                        QCOMPARE(stored(control + "_Font" + parts[i]), presetStored[i]);
                }
            }
        }
        // All three script steps were used, so each trigger did open a dialog.
        QCOMPARE(user.stepsLeft(), 0);
        // After a restart the accepted fonts are read back unchanged.
        f.form.reset();
        f.start();
        QCOMPARE(fonts(), accepted);
    }
};

QTEST_MAIN(TestCardLook)
#include "test_cardlook.moc"
