// Output: printing, the printer set-up, the HTML page, statistics, help and the about box.

#include "ui/tform1.h"

#include "output/cardoutputvalues.h"
#include "output/listedoutput.h"
#include "output/statistics.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "session/helppages.h"
#include "ui/cardlistview.h"
#include "ui/taboutbox.h"

#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPrinter>

#include <algorithm>
#include <memory>

namespace {

// Written into the current directory, which enterFolderOf sets to the chosen card file's folder.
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
    // The constructor pushes the override cursor and the destructor pops it, so the cursor comes
    // back even if the command throws; copying is deleted so that one push gets exactly one pop.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

QPrinter& TForm1::printer()
{
    // Made on first use and then kept, so what N12Click's set-up chooses applies to later prints.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

TAboutBox& TForm1::aboutBox()
{
    // Made on first use with the window as its Qt parent, which deletes it.
    if (!m_aboutBox)
        m_aboutBox = new TAboutBox(m_desktop, this);
    return *m_aboutBox;
}

std::vector<qsizetype> TForm1::selectedListRows() const
{
    // By ranges: a selection of all lines is one range however many lines it holds.
    std::vector<qsizetype> rows;
    for (const QItemSelectionRange& range : m_cardList->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    // Example: ranges covering rows 2–4 and 3–5 give 2,3,4,3,4,5, which sorting and unique reduce
    // to 2,3,4,5.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

CardBoxes TForm1::outputBoxes() const
{
    return CardBoxes{displayBox(m_memoLines[0]), displayBox(m_memoLines[1]),
                     displayBox(m_memoLines[2])};
}

// With no selection nothing changes; otherwise the last selected row becomes the current line and
// ReadOfClick shows its card.
void TForm1::showLastSelected(const std::vector<qsizetype>& rows)
{
    if (rows.empty())
        return;
    m_cardList->setCurrentLine(int(rows.back()));
    ReadOfClick();
}

void TForm1::N11Click()
{
    const std::vector<qsizetype> rows = selectedListRows();
    // The rows are read before the cursor and the progress dialog appear; locals die in reverse
    // order, so the progress dialog goes before the cursor is restored.
    const BusyCursor busy;
    const std::unique_ptr<JobProgress> progress =
        m_dialogs.showProgress(this, {QStringLiteral("Печать"), QStringLiteral("Печать визиток…")});
    printCards(printer(), m_session.file(), m_session.listing(), rows, outputBoxes(), progress.get());
    showLastSelected(rows);
}

void TForm1::N12Click()
{
    m_dialogs.setUpPrinter(this, printer());
}

void TForm1::HTML1Click()
{
    const QString fileName = QDir::current().absoluteFilePath(HtmlPageName);
    const std::vector<qsizetype> rows = selectedListRows();
    const BusyCursor busy;
    const std::unique_ptr<JobProgress> progress =
        m_dialogs.showProgress(this, {QStringLiteral("Страница HTML"),
                                      QStringLiteral("Запись страницы %1…").arg(HtmlPageName)});
    writeHtmlPage(fileName, m_session.file(), m_session.listing(), rows, outputBoxes(),
                  progress.get());
    showLastSelected(rows);
    // Opened only after writeHtmlPage returns.
    m_desktop.openUrl(QUrl::fromLocalFile(fileName));
}

void TForm1::N22Click()
{
    MessageBoxRequest request;
    request.text = statisticsText(m_session.file().recordCount());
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
    // No index found returns without a word, and so does a page that opened; only a failed open
    // shows the warning.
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
