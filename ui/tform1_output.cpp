// Output: printing, the printer set-up, the HTML page, statistics, help and the about box.

#include "ui/tform1.h"

#include "output/cardoutputvalues.h"
#include "output/htmlpage.h"
#include "output/printjob.h"
#include "output/printtext.h"
#include "output/statistics.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "store/cardlistkey.h"
#include "ui/cardlistview.h"
#include "ui/helppages.h"
#include "ui/taboutbox.h"

#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPrinter>

#include <algorithm>
#include <memory>

namespace {

const QString HtmlPageName = QStringLiteral("kardoli.html");

DisplayBox displayBox(const QPlainTextEdit* box)
{
    // The box has no frame and no scroll bars: its text is laid out across its whole width.
    return DisplayBox{box->font(), box->contentsRect().width()};
}

// The wait cursor while a long command runs; the window does not answer meanwhile.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

QPrinter& TForm1::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

TAboutBox& TForm1::aboutBox()
{
    if (!m_aboutBox)
        m_aboutBox = new TAboutBox(m_desktop, this);
    return *m_aboutBox;
}

QList<int> TForm1::selectedListRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_cardList->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TForm1::forEachSelectedCard(const QList<int>& rows,
                                 const std::function<void(const CardOutputValues&)>& visit)
{
    if (rows.isEmpty())
        return;
    QStringList lines;
    lines.reserve(rows.size());
    for (int row : rows)
        lines.append(m_cardList->lineText(row));
    // One scan for all lines; a failure to read the file ends the command before any card.
    const std::vector<std::optional<ListedCard>> cards = findListedCards(m_cardFile, lines);
    const CardBoxes boxes{displayBox(m_memoLines[0]), displayBox(m_memoLines[1]),
                          displayBox(m_memoLines[2])};
    for (const std::optional<ListedCard>& card : cards) {
        // A line whose card has gone from the file (changed by another program) is left out
        // rather than standing in for another card.
        if (card)
            visit(cardOutputValues(card->record, boxes));
    }
}

void TForm1::showLastSelected(const QList<int>& rows)
{
    if (rows.isEmpty())
        return;
    m_cardList->setCurrentLine(rows.last());
    ReadOfClick();
}

void TForm1::N11Click()
{
    const QList<int> rows = selectedListRows();
    const BusyCursor busy;
    const std::unique_ptr<JobProgress> progress =
        m_dialogs.showProgress(this, {QStringLiteral("Печать"), QStringLiteral("Печать визиток…")});
    // The job starts also without a card: an empty text is an empty job. A failure or a cancel
    // before its end withdraws the job.
    PrintJob job(printer());
    PrintText text;
    qint64 done = 0;
    forEachSelectedCard(rows, [&](const CardOutputValues& card) {
        reportProgress(progress.get(), done++, rows.size());
        text.appendCard(card);
        for (const PrintLine& line : text.takeLines())
            job.print(line);
    });
    reportProgress(progress.get(), rows.size(), rows.size());
    job.finish();
    showLastSelected(rows);
}

void TForm1::N12Click()
{
    m_dialogs.setUpPrinter(this, printer());
}

void TForm1::HTML1Click()
{
    const QString fileName = QDir::current().absoluteFilePath(HtmlPageName);
    const QList<int> rows = selectedListRows();
    const BusyCursor busy;
    const std::unique_ptr<JobProgress> progress =
        m_dialogs.showProgress(this, {QStringLiteral("Страница HTML"),
                                      QStringLiteral("Запись страницы %1…").arg(HtmlPageName)});
    // Until the commit, a page written before stays as it was, also after a cancel.
    HtmlPageWriter page(fileName);
    qint64 done = 0;
    forEachSelectedCard(rows, [&](const CardOutputValues& card) {
        reportProgress(progress.get(), done++, rows.size());
        page.addCard(card);
    });
    reportProgress(progress.get(), rows.size(), rows.size());
    page.commit();
    showLastSelected(rows);
    m_desktop.openUrl(QUrl::fromLocalFile(fileName));
}

void TForm1::N22Click()
{
    MessageBoxRequest request;
    request.text = statisticsText(m_cardFile.recordCount());
    request.caption = QStringLiteral("Статистика");
    request.icon = MessageIcon::Information;
    request.buttons = MessageButton::Ok;
    request.defaultButton = MessageButton::Ok;
    m_dialogs.message(this, request);
}

void TForm1::N19Click()
{
    // Pages beside the card file come first, then the copy installed with the program.
    const std::optional<QString> index = findHelpIndex(QDir::currentPath());
    if (!index || m_desktop.openUrl(QUrl::fromLocalFile(*index)))
        return;
    MessageBoxRequest request;
    request.text =
        QStringLiteral("Не найдена программа, которая открыла бы страницу помощи \"%1\". "
                       "Откройте её в браузере.")
            .arg(QDir::toNativeSeparators(*index));
    request.caption = QStringLiteral("Помощь");
    request.icon = MessageIcon::Warning;
    m_dialogs.message(this, request);
}

void TForm1::N18Click()
{
    m_dialogs.showModal(aboutBox());
}
