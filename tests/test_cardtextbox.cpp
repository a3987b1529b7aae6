// The card's read-only box: what it paints of its own equals what a QPlainTextEdit paints of the
// same text, and once the user reaches into it, it selects, copies and scrolls as one.

#include "ui/cardtextbox.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>

#include <QTest>

namespace {

const QString LongAddress = QStringLiteral(
    "г. Москва, ул. Большая Никитская, д. 22/2, стр. 1, подъезд 3, этаж 4, офис 415, вход со "
    "двора через арку, налево от шлагбаума");
const QString ManyLines =
    QStringLiteral("первая\nвторая\nтретья\nчетвёртая\nпятая\nшестая\nседьмая\nвосьмая");

// A box as the card sets up L5…L8 (and any plain-text box of the same look for comparison).
void setUp(QPlainTextEdit& box, QSize size, Qt::Alignment alignment, const QFont& font)
{
    box.setFrameShape(QFrame::NoFrame);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box.document()->setDocumentMargin(0);
    QTextOption option = box.document()->defaultTextOption();
    option.setAlignment(alignment);
    box.document()->setDefaultTextOption(option);
    box.setReadOnly(true);
    box.setFocusPolicy(Qt::ClickFocus);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Base, QColor(182, 226, 241));
    palette.setColor(QPalette::Window, QColor(182, 226, 241));
    palette.setColor(QPalette::Text, Qt::black);
    box.setPalette(palette);
    box.setAutoFillBackground(true);
    box.setFont(font);
    box.resize(size);
}

QFont courier(bool italic = false)
{
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPixelSize(11);
    font.setItalic(italic);
    return font;
}

// What a plain QPlainTextEdit of the box's look and size shows of `text`.
QImage reference(const CardTextBox& box, const QString& text)
{
    QPlainTextEdit plain;
    setUp(plain, box.size(), box.document()->defaultTextOption().alignment(), box.font());
    plain.setPalette(box.palette());
    plain.setPlainText(text);
    return plain.grab().toImage();
}

QImage shown(CardTextBox& box)
{
    return box.grab().toImage();
}

void wheelDown(QWidget* viewport)
{
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

// Counts the paint events a widget receives.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget* widget)
    {
        QApplication::processEvents();
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int count = 0;
};

} // namespace

class TestCardTextBox : public QObject
{
    Q_OBJECT
private slots:
    void paintsAsPlainTextEdit_data();
    void paintsAsPlainTextEdit();
    void userReachesIntoTheBox();
    void nextTextLeavesNothingOfTheLast();
    void followsFontAndSize();
    void assistiveTechnologyReadsTheText();
};

void TestCardTextBox::paintsAsPlainTextEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("lineText");

    const int left = Qt::AlignLeft;
    QTest::newRow("one line") << QStringLiteral("г. Казань, ул. Баумана, 1") << QSize(219, 42)
                              << left << false << QStringLiteral("г. Казань, ул. Баумана, 1");
    QTest::newRow("wraps at words, lower lines cut")
        << LongAddress << QSize(219, 42) << left << false << LongAddress;
    QTest::newRow("a word longer than the box") << QString(70, QChar(0x0428)) << QSize(120, 42)
                                                << left << false << QString(70, QChar(0x0428));
    QTest::newRow("right-aligned lines")
        << QStringLiteral("+7 495 000-00-00\n+7 916 111-11-11") << QSize(120, 42)
        << int(Qt::AlignRight) << false << QStringLiteral("+7 495 000-00-00\n+7 916 111-11-11");
    QTest::newRow("CR LF, lone CR, empty lines")
        << QStringLiteral("\nпервая\r\nвторая\rтретья\n\nпятая") << QSize(219, 80) << left << false
        << QStringLiteral("\nпервая\nвторая\nтретья\n\nпятая");
    QTest::newRow("more lines than fit, italic")
        << ManyLines << QSize(219, 38) << left << true << ManyLines;
    QTest::newRow("centred date") << QStringLiteral("01.02.1970") << QSize(120, 18)
                                  << int(Qt::AlignHCenter) << false << QStringLiteral("01.02.1970");
    QTest::newRow("tab, non-breaking spaces, Latin")
        << QStringLiteral("Tel.\t+1\u00a0555\u00a00100, Suite 7") << QSize(120, 42) << left << false
        << QStringLiteral("Tel.\t+1\u00a0555\u00a00100, Suite 7");
    QTest::newRow("line separator") << QStringLiteral("один\u2028два") << QSize(120, 42) << left
                                    << false << QStringLiteral("один\nдва");
    QTest::newRow("empty") << QString() << QSize(219, 38) << left << false << QString();
}

void TestCardTextBox::paintsAsPlainTextEdit()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QFETCH(int, alignment);
    QFETCH(bool, italic);
    QFETCH(QString, lineText);

    CardTextBox box;
    setUp(box, size, Qt::Alignment(alignment), courier(italic));
    box.showText(text);
    // A new box paints its own text, empty until the first one comes.
    QVERIFY(box.paintsOwnText());
    QCOMPARE(box.text(), lineText);
    const QImage expected = reference(box, text);
    QCOMPARE(expected == reference(box, QString()), text.isEmpty());
    QCOMPARE(shown(box), expected);

    // Handed to the document, nothing changes on the screen or in the text.
    box.handOverToDocument();
    QVERIFY(!box.paintsOwnText());
    QCOMPARE(box.toPlainText().size(), lineText.size());
    QCOMPARE(box.text(), lineText);
    QCOMPARE(shown(box), expected);
}

void TestCardTextBox::userReachesIntoTheBox()
{
    CardTextBox box;
    setUp(box, QSize(219, 38), Qt::AlignLeft, courier());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.showText(ManyLines);
    QVERIFY(box.paintsOwnText());

    // The wheel scrolls the long text as in any plain-text box, though no scroll bar shows.
    wheelDown(box.viewport());
    QVERIFY(!box.paintsOwnText());
    QVERIFY(box.verticalScrollBar()->value() > 0);

    // A double click selects a word, and the copy shortcut copies it.
    box.showText(QStringLiteral("Рога и копыта"));
    QVERIFY(box.paintsOwnText());
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, QPoint(8, 6));
    QVERIFY(!box.paintsOwnText());
    QCOMPARE(box.textCursor().selectedText(), QStringLiteral("Рога"));
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Рога"));
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box.textCursor().selectedText(), QStringLiteral("Рога и копыта"));
    // A read-only box takes no typing.
    QTest::keyClicks(&box, QStringLiteral("x"));
    QCOMPARE(box.text(), QStringLiteral("Рога и копыта"));
}

void TestCardTextBox::nextTextLeavesNothingOfTheLast()
{
    CardTextBox box;
    setUp(box, QSize(219, 38), Qt::AlignLeft, courier());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.showText(ManyLines);
    wheelDown(box.viewport());
    box.moveCursor(QTextCursor::End, QTextCursor::KeepAnchor);
    QVERIFY(box.verticalScrollBar()->value() > 0);

    // The next card's text, shown from its start, with no caret, selection or line of the last.
    box.showText(QStringLiteral("г. Казань"));
    QVERIFY(box.paintsOwnText());
    QCOMPARE(box.text(), QStringLiteral("г. Казань"));
    QVERIFY(box.document()->isEmpty());
    QCOMPARE(box.verticalScrollBar()->value(), 0);
    QCOMPARE(shown(box), reference(box, QStringLiteral("г. Казань")));

    // The same text again is not repainted; another one is.
    PaintCount paints(box.viewport());
    box.showText(QStringLiteral("г. Казань"));
    QApplication::processEvents();
    QCOMPARE(paints.count, 0);
    box.showText(QStringLiteral("г. Казань, д. 2"));
    QApplication::processEvents();
    QCOMPARE(paints.count, 1);

    // Back to the long text and on to an empty one, each as a plain box shows it.
    box.showText(ManyLines);
    QCOMPARE(shown(box), reference(box, ManyLines));
    box.showText(QString());
    QCOMPARE(shown(box), reference(box, QString()));
}

void TestCardTextBox::followsFontAndSize()
{
    CardTextBox box;
    setUp(box, QSize(219, 42), Qt::AlignLeft, courier());
    box.showText(LongAddress);
    QCOMPARE(shown(box), reference(box, LongAddress));
    QFont larger(QStringLiteral("Liberation Serif"));
    larger.setPixelSize(14);
    larger.setBold(true);
    box.setFont(larger);
    QCOMPARE(shown(box), reference(box, LongAddress));
    box.resize(150, 60);
    QCOMPARE(shown(box), reference(box, LongAddress));
    QVERIFY(box.paintsOwnText());

    // The fonts it took while painting its own text reach the document with the text: a box
    // the user reaches into next shows and selects the text in the box's last font.
    box.setFont(courier(true));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, QPoint(8, 6));
    QVERIFY(!box.paintsOwnText());
    QCOMPARE(box.document()->defaultFont(), box.font());
    box.setTextCursor(QTextCursor(box.document()));
    QCOMPARE(shown(box), reference(box, LongAddress));
}

void TestCardTextBox::assistiveTechnologyReadsTheText()
{
    CardTextBox box;
    setUp(box, QSize(219, 42), Qt::AlignLeft, courier());
    box.showText(LongAddress);
    QVERIFY(box.paintsOwnText());
    // Turned on while the box paints its own text: the document takes it at once.
    QAccessible::setActive(true);
    QVERIFY(!box.paintsOwnText());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible && accessible->textInterface());
    QAccessibleTextInterface* text = accessible->textInterface();
    QCOMPARE(text->text(0, text->characterCount()), LongAddress);
    QCOMPARE(shown(box), reference(box, LongAddress));
    QAccessible::setActive(false);
}

QTEST_MAIN(TestCardTextBox)
#include "test_cardtextbox.moc"
