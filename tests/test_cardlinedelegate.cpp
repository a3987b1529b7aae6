// The card list's line drawing gives the pixels of the style's own item drawing, in every state
// a line can be drawn in.

#include "ui/cardlinedelegate.h"

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include <QTest>

namespace {

const QStringList Lines{
    QStringLiteral("Иванов Иван Иванович"),
    QStringLiteral("Ёлкин Ефим"),
    QStringLiteral("Smith John"),
    QString(),
    QStringLiteral("Константинопольский-Верхнеднепровский Александр Александрович"),
    QStringLiteral("Щукин Юрий"),
    QStringLiteral("adams Ann"),
};

// Two views of the same lines in one window: the style's drawing and the card list's.
struct Views
{
    // Unless `focusable`, neither view takes the focus, nor a current line with it.
    Views(int width, const QFont& font, bool focusable)
    {
        // The two views sit side by side with a 10-pixel gap, so a width of 300 makes a window 610
        // wide; the views are 180 high inside a window 200 high.
        window.resize(2 * width + 10, 200);
        model.setStringList(Lines);
        // Both views get the same model, selection mode, font, palette, size and focus policy, so
        // that the delegate is the only thing that can make their pixels differ.
        for (QListView* view : {&plain, &ours}) {
            view->setParent(&window);
            view->setModel(&model);
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            view->setUniformItemSizes(true);
            view->setFont(font);
            QPalette palette = view->palette();
            palette.setColor(QPalette::Base, QColor(192, 192, 192));
            view->setPalette(palette);
            view->resize(width, 180);
            view->setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
        }
        // The card list's view starts right after the gap that the window width allows for.
        ours.move(width + 10, 0);
        // Only the right-hand view gets the delegate; it is parented to that view, which deletes
        // it.
        ours.setItemDelegate(new CardLineDelegate(&ours));
        window.show();
    }
    template <class F> void onBoth(F f)
    {
        f(plain);
        f(ours);
    }
    // Only the viewport is grabbed, so the view's frame is left out, and the image form allows an
    // exact pixel comparison.
    QImage grab(QListView& view) { return view.viewport()->grab().toImage(); }

    QWidget window;
    QStringListModel model;
    QListView plain;
    QListView ours;
};

} // namespace

class TestCardLineDelegate : public QObject
{
    Q_OBJECT
private slots:
    void drawsAsTheStyle_data();
    void drawsAsTheStyle();
};

void TestCardLineDelegate::drawsAsTheStyle_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("enabled");

    const QString sans = QStringLiteral("Liberation Sans");
    const QString mono = QStringLiteral("Liberation Mono");
    // A current line of -1 leaves no current index set.
    QTest::newRow("plain lines, a long one elided")
        << 300 << sans << false << QList<int>{} << -1 << false << true;
    QTest::newRow("selected and current lines")
        << 300 << sans << false << QList<int>{1, 2, 4} << 2 << false << true;
    QTest::newRow("the focus on the current line")
        << 300 << mono << false << QList<int>{0} << 0 << true << true;
    QTest::newRow("narrow, bold") << 120 << sans << true << QList<int>{5} << 6 << false << true;
    QTest::newRow("disabled") << 300 << mono << false << QList<int>{1} << 1 << false << false;
}

void TestCardLineDelegate::drawsAsTheStyle()
{
    QFETCH(int, width);
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(QList<int>, selected);
    QFETCH(int, current);
    QFETCH(bool, focused);
    QFETCH(bool, enabled);

    QFont font(family);
    font.setPixelSize(12);
    font.setBold(bold);
    Views views(width, font, focused);
    // Waits until the window is shown on screen before any state is set or grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(&views.window));
    views.onBoth([&](QListView& view) {
        for (int row : selected)
            view.selectionModel()->select(views.model.index(row), QItemSelectionModel::Select);
        if (current >= 0)
            view.selectionModel()->setCurrentIndex(views.model.index(current),
                                                   QItemSelectionModel::NoUpdate);
        view.setEnabled(enabled);
    });
    // Focus goes only to widgets in the active window, so the window is activated first.
    if (focused) {
        views.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&views.window));
    }
    // Only one view can hold the focus at a time, so the plain view is focused and grabbed first,
    // then the focus moves to the card list's view before its own grab.
    if (focused) {
        views.plain.setFocus();
        QTRY_VERIFY(views.plain.hasFocus());
    }
    const QImage expected = views.grab(views.plain);
    if (focused) {
        views.ours.setFocus();
        QTRY_VERIFY(views.ours.hasFocus());
    }
    QCOMPARE(views.grab(views.ours), expected);
}

QTEST_MAIN(TestCardLineDelegate)
#include "test_cardlinedelegate.moc"
