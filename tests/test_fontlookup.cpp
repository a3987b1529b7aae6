// Fonts asked for under the family they are drawn with must draw the faces the stored names
// gave: the family Qt's own lookup of the stored name ends in, in the same style and size.

#include "tests/formfixture.h"

#include "appearance/cardlook.h"
#include "appearance/fontlookup.h"
#include "platform/fontchoice.h"

#include <QFontInfo>
#include <QtTest>

namespace {

// What the font draws with, in one line, so that a difference names the attribute.
QString drawnFace(const QFont& font)
{
    const QFontInfo info(font);
    return QStringLiteral("%1|%2|%3px|bold %4|italic %5|fixed %6|underline %7|strike-out %8")
        .arg(info.family(), info.styleName())
        .arg(info.pixelSize())
        .arg(info.bold())
        .arg(info.italic())
        .arg(info.fixedPitch())
        .arg(font.underline())
        .arg(font.strikeOut());
}

QFont sized(const QString& family, int pixels, bool bold, bool italic)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace

class TestFontLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fontchoice::installSubstitutions(); }

    // Made-up names, each with substitutions of its own; the faces are Debian's.
    void theDrawnFamilyIsTheOneQtEndsIn_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QStringList>("substitutes");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("no substitution")
            << "Kardolia Test Unsubstituted" << QStringList() << "Kardolia Test Unsubstituted";
        QTest::newRow("the first substitute installed")
            << "Kardolia Test First" << QStringList{"Liberation Serif", "Liberation Mono"}
            << "Liberation Serif";
        QTest::newRow("a missing substitute is passed over")
            << "Kardolia Test Second"
            << QStringList{"Kardolia Test Nowhere", "liberation mono", "Liberation Serif"}
            << "Liberation Mono";
        QTest::newRow("an installed family keeps its own name")
            << "DejaVu Serif" << QStringList{"Liberation Mono"} << "DejaVu Serif";
        QTest::newRow("the name in another case is installed too")
            << "dejavu serif" << QStringList{"Liberation Mono"} << "dejavu serif";
        QTest::newRow("no substitute installed: Qt falls back as it will")
            << "Kardolia Test Lost" << QStringList{"Kardolia Test Nowhere"} << "Kardolia Test Lost";
        QTest::newRow("the card's Windows names")
            << "Times New Roman Cyr" << QStringList() << "Liberation Serif";
    }

    void theDrawnFamilyIsTheOneQtEndsIn()
    {
        QFETCH(QString, family);
        QFETCH(QStringList, substitutes);
        QFETCH(QString, drawn);
        if (!substitutes.isEmpty())
            QFont::insertSubstitutions(family, substitutes);
        QCOMPARE(fontlookup::drawnFamily(family), drawn);
        for (const bool bold : {false, true}) {
            for (const bool italic : {false, true}) {
                const QFont asStored = sized(family, 13, bold, italic);
                QCOMPARE(drawnFace(sized(drawn, 13, bold, italic)), drawnFace(asStored));
            }
        }
    }

    // The answers are kept, yet follow a change of the substitutions.
    void aChangedSubstitutionIsFollowed()
    {
        const QString family = QStringLiteral("Kardolia Test Changing");
        QFont::insertSubstitution(family, QStringLiteral("Liberation Sans"));
        QCOMPARE(fontlookup::drawnFamily(family), QStringLiteral("Liberation Sans"));
        QCOMPARE(fontlookup::drawnFamily(family), QStringLiteral("Liberation Sans"));
        QFont::removeSubstitutions(family);
        QFont::insertSubstitution(family, QStringLiteral("Liberation Mono"));
        QCOMPARE(fontlookup::drawnFamily(family), QStringLiteral("Liberation Mono"));
        QFont::removeSubstitutions(family);
        QCOMPARE(fontlookup::drawnFamily(family), family);
    }

    // Every stored pitch: the default one asks for no pitch now, and draws the face it drew when
    // it asked for a variable pitch.
    void aStoredFontDrawsTheFaceItsNameGave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("pitch");
        const QStringList names{"MS Sans Serif", "Courier New Cyr", "Times New Roman Cyr",
                                "Arial",         "DejaVu Sans",     "Kardolia Test Not Installed"};
        for (const QString& name : names) {
            for (const FontPitch pitch :
                 {FontPitch::Default, FontPitch::Variable, FontPitch::Fixed}) {
                QTest::addRow("%s, pitch %d", qPrintable(name), int(pitch))
                    << name << -13 << int(FontBold) << int(pitch);
            }
            QTest::addRow("%s, italic and underlined", qPrintable(name))
                << name << 21 << int(FontItalic | FontUnderline) << int(FontPitch::Default);
        }
    }

    void aStoredFontDrawsTheFaceItsNameGave()
    {
        QFETCH(QString, name);
        QFETCH(int, height);
        QFETCH(int, style);
        QFETCH(int, pitch);
        TFont stored;
        stored.name = name;
        stored.height = height;
        stored.style = style;
        stored.pitch = FontPitch(pitch);
        // As the font was asked for before: under its stored name, a pitch always asked for.
        QFont before = stored.toQFont();
        before.setFixedPitch(stored.pitch == FontPitch::Fixed);
        QCOMPARE(drawnFace(fontlookup::drawnFont(stored)), drawnFace(before));
    }

    // The window as it starts: every control draws the face its stored name gave.
    void theWindowDrawsTheFacesOfTheStoredNames()
    {
        FormFixture f;
        f.writeCards(FormFixture::cards({{.surname = "Иванов", .givenNames = "Иван Иванович"}}));
        f.start();
        // The editors, built when first opened, as well.
        f.click("SpdBtnEdit");
        f.click("SpdBtnKardoli");
        const QStringList controls{"RxEdit1", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9",
                                   "E1",      "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9"};
        for (const QString& control : controls) {
            QWidget* widget = f.child(control.toLatin1().constData());
            const TFont stored = cardlook::font(widget);
            QFont before = stored.toQFont();
            before.setFixedPitch(stored.pitch == FontPitch::Fixed);
            QCOMPARE(control + QLatin1Char(' ') + drawnFace(widget->font()),
                     control + QLatin1Char(' ') + drawnFace(before));
        }
        QCOMPARE(drawnFace(f.form->font()),
                 drawnFace(sized(QStringLiteral("MS Sans Serif"), 11, false, false)));
        QCOMPARE(drawnFace(f.child("Edit11")->font()), drawnFace(f.form->font()));
        QCOMPARE(drawnFace(f.child("PC1")->font()),
                 drawnFace(sized(QStringLiteral("Courier New Cyr"), 11, false, false)));
    }
};

QTEST_MAIN(TestFontLookup)
#include "test_fontlookup.moc"
