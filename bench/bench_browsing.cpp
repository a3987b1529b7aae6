// Times the main window's browsing, searching, adding and deleting on a generated card file.
//
//   QT_QPA_PLATFORM=offscreen bench_browsing [cards = 100000] [runs = 5]
//
// Every figure is the median of `runs` calls of the real handler on a shown window. The
// "with repaint" column adds the events the call left behind (layout, painting), which the
// user waits for as well. The file sits in the page cache: these are warm numbers.

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "store/cardformat.h"
#include "store/cardrecord.h"
#include "ui/cardlistview.h"
#include "ui/lettertabbar.h"
#include "ui/tform1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);

[[noreturn]] void giveUp(const QString& why)
{
    out << "bench_browsing: " << why << Qt::endl;
    std::exit(1);
}

// A measurement that did not do what it was meant to is worth nothing: stop instead.
void require(bool condition, const QString& what)
{
    if (!condition)
        giveUp(QStringLiteral("setup failed: ") + what);
}

// ---------------------------------------------------------------------------------------------
// Card generation: deterministic, so two runs of the benchmark time the same file.

// Surname openings by initial, every letter of the Russian tabs present; letters common in
// real surnames have more of them.
const QStringList RussianOpenings = {
    "Абрам", "Алекс", "Андре", "Арт",   "Астах", "Бел",  "Богдан", "Бор",  "Бык",  "Бар",  "Вас",
    "Вол",   "Ворон", "Вин",   "Вет",   "Гус",   "Гор",  "Гром",   "Гал",  "Гриш", "Дав",  "Дуб",
    "Дор",   "Дем",   "Дроз",  "Егор",  "Ерм",   "Елис", "Ефим",   "Жук",  "Жар",  "Жил",  "Зай",
    "Зуб",   "Зим",   "Зах",   "Зор",   "Иван",  "Иль",  "Игнат",  "Исак", "Кузн", "Коз",  "Крыл",
    "Кар",   "Корол", "Кисел", "Ком",   "Лебед", "Лук",  "Лавр",   "Лос",  "Лап",  "Мор",  "Мед",
    "Мак",   "Мир",   "Мельн", "Мих",   "Ник",   "Нов",  "Нест",   "Наум", "Орл",  "Ос",   "Окун",
    "Олен",  "Пет",   "Пав",   "Пол",   "Пан",   "Прох", "Пуш",    "Ром",  "Руд",  "Рыб",  "Раз",
    "Сид",   "Смирн", "Сок",   "Сорок", "Сем",   "Степ", "Тар",    "Тим",  "Тих",  "Тур",  "Уш",
    "Ул",    "Ус",    "Фед",   "Фом",   "Фил",   "Фрол", "Хар",    "Хох",  "Хром", "Цвет", "Цар",
    "Цыб",   "Чер",   "Чиж",   "Чуд",   "Шар",   "Шуб",  "Шест",   "Шил",  "Щег",  "Щук",  "Щерб",
    "Эр",    "Эль",   "Эд",    "Юд",    "Юр",    "Юс",   "Як",     "Ян",   "Яр",   "Яков",
};
const QStringList RussianMiddles = {"", "", "", "ан", "ен", "ор", "ил", "ач", "ец", "ут", "ар"};
const QStringList MaleEndings = {"ов", "ев", "ин", "ский", "енко", "ук", "ых"};
const QStringList FemaleEndings = {"ова", "ева", "ина", "ская", "енко", "ук", "ых"};
const QStringList MaleNames = {
    "Александр", "Алексей", "Андрей",  "Борис", "Вадим",  "Виктор",     "Владимир",
    "Геннадий",  "Дмитрий", "Евгений", "Игорь", "Иван",   "Константин", "Михаил",
    "Николай",   "Олег",    "Павел",   "Пётр",  "Сергей", "Юрий",
};
const QStringList FemaleNames = {
    "Анна",    "Валентина", "Галина",  "Екатерина", "Елена",    "Ирина",
    "Людмила", "Марина",    "Наталья", "Ольга",     "Светлана", "Татьяна",
};
// Patronymics as {male, female}.
const std::vector<std::pair<QString, QString>> Patronymics = {
    {"Александрович", "Александровна"}, {"Иванович", "Ивановна"},     {"Петрович", "Петровна"},
    {"Сергеевич", "Сергеевна"},         {"Николаевич", "Николаевна"}, {"Михайлович", "Михайловна"},
    {"Владимирович", "Владимировна"},   {"Андреевич", "Андреевна"},   {"Юрьевич", "Юрьевна"},
    {"Борисович", "Борисовна"},
};
const QStringList LatinOpenings = {
    "Adams", "Baker",  "Clark",     "Davis",  "Evans",  "Fisher", "Green",  "Hall",   "Irving",
    "Jones", "Kelly",  "Lewis",     "Morgan", "Nelson", "Owen",   "Parker", "Quinn",  "Reed",
    "Smith", "Turner", "Underwood", "Vance",  "Walker", "Xavier", "Young",  "Zimmer",
};
const QStringList LatinEndings = {"", "", "son", "ton", "ley", "man"};
const QStringList LatinNames = {"John", "Mary",    "Peter", "Anna",  "David",
                                "Emma", "Michael", "Laura", "James", "Sarah"};
const QStringList CompanyForms = {"ООО", "АО", "ЗАО", "ИП"};
const QStringList CompanyNames = {"Ромашка",          "Северный ветер", "Техносервис", "Вектор",
                                  "Балтийская верфь", "Горизонт",       "Стройинвест", "Меридиан"};
const QStringList Positions = {
    "Генеральный директор", "Главный бухгалтер", "Менеджер по продажам", "Инженер", "Юрист",
    "Начальник отдела",     "Sales manager"};
const QStringList Cities = {"Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань"};
const QStringList Streets = {"Ленина", "Садовая", "Мира", "Гагарина", "Невский проспект"};
const QStringList Comments = {"Встреча на выставке", "Звонить после 18:00",
                              "Знакомый Петрова\r\nпо работе", "Поставщик бумаги"};
const QStringList MailDomains = {"mail.ru", "yandex.ru", "example.com", "firm.ru"};

class CardGenerator
{
public:
    explicit CardGenerator(quint32 start) : m_random(start) {}

    CardRecord next(qint32 recordNo)
    {
        CardRecord record;
        const bool latin = m_random.bounded(100) < 12;
        const bool female = m_random.bounded(2) == 1;
        QString surname;
        QString givenNames;
        if (latin) {
            surname = pick(LatinOpenings) + pick(LatinEndings);
            givenNames = pick(LatinNames);
            if (m_random.bounded(3) == 0)
                givenNames += QStringLiteral(" %1.").arg(QChar(u'A' + m_random.bounded(26)));
        } else {
            surname = pick(RussianOpenings) + pick(RussianMiddles) +
                      pick(female ? FemaleEndings : MaleEndings);
            const auto& patronymic = Patronymics[m_random.bounded(int(Patronymics.size()))];
            givenNames = female ? pick(FemaleNames) + ' ' + patronymic.second
                                : pick(MaleNames) + ' ' + patronymic.first;
        }
        record.setText(CardField::Surname, surname);
        record.setText(CardField::GivenNames, givenNames);
        record.setText(CardField::Organization,
                       pick(CompanyForms) + " «" + pick(CompanyNames) + "»");
        record.setText(CardField::Position, pick(Positions));
        record.setText(
            CardField::Phone,
            QStringLiteral("+7 (%1) %2-%3-%4").arg(digits(3), digits(3), digits(2), digits(2)));
        record.setText(CardField::Address, QStringLiteral("г. %1, ул. %2, д. %3, кв. %4")
                                               .arg(pick(Cities), pick(Streets))
                                               .arg(1 + m_random.bounded(150))
                                               .arg(1 + m_random.bounded(300)));
        if (m_random.bounded(2) == 0)
            record.setText(CardField::BirthDate,
                           QStringLiteral("%1.%2.%3")
                               .arg(1 + m_random.bounded(28), 2, 10, QChar('0'))
                               .arg(1 + m_random.bounded(12), 2, 10, QChar('0'))
                               .arg(1940 + m_random.bounded(65)));
        record.setText(CardField::EMail,
                       QStringLiteral("user%1@%2").arg(recordNo).arg(pick(MailDomains)));
        if (m_random.bounded(10) < 3)
            record.setText(CardField::Comments, pick(Comments));
        record.setRecordNo(recordNo);
        return record;
    }

private:
    QString pick(const QStringList& list) { return list.at(m_random.bounded(int(list.size()))); }
    QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + m_random.bounded(10));
        return text;
    }

    QRandomGenerator m_random;
};

// Writes the card file record by record, so the benchmark's own memory stays out of the peak.
// Returns the first five letters of a Russian surname from the middle of the file.
QString writeCardFile(const QString& fileName, qint64 count)
{
    QFile file(fileName);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot create " + fileName);
    CardGenerator generator(20240501);
    QString middlePrefix;
    for (qint64 i = 0; i < count; ++i) {
        const CardRecord record = generator.next(qint32(i));
        const QByteArrayView bytes = record.bytes();
        require(file.write(bytes.data(), bytes.size()) == bytes.size(), "cannot write the cards");
        const QString surname = record.text(CardField::Surname);
        const bool russian =
            !surname.isEmpty() && surname.front().script() == QChar::Script_Cyrillic;
        if (middlePrefix.isEmpty() && i >= count / 2 && russian && surname.size() >= 5)
            middlePrefix = surname.left(5);
    }
    return middlePrefix;
}

// ---------------------------------------------------------------------------------------------
// Timing.

struct Timing
{
    double handlerMs;
    double withRepaintMs;
};

// Lets the window do what a handler left for the event loop: the list's relayout, painting.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

Timing timeOnce(const std::function<void()>& action)
{
    settle();
    QElapsedTimer timer;
    timer.start();
    action();
    const qint64 handler = timer.nsecsElapsed();
    settle();
    return {double(handler) / 1e6, double(timer.nsecsElapsed()) / 1e6};
}

struct Row
{
    QString operation;
    QString detail;
    std::vector<Timing> timings;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

QString ms(double value)
{
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

void printTable(const std::vector<Row>& rows)
{
    const QStringList header = {"operation", "median ms",       "min ms",
                                "max ms",    "with repaint ms", "detail"};
    const std::vector<int> widths = {42, 9, 8, 8, 15, 0};
    auto line = [&](const QStringList& cells) {
        QString text;
        for (int i = 0; i < int(cells.size()); ++i)
            text += i == 0 || i == int(cells.size()) - 1
                        ? cells[i].leftJustified(widths[std::size_t(i)]) + "  "
                        : cells[i].rightJustified(widths[std::size_t(i)]) + "  ";
        out << text.trimmed() << '\n';
    };
    line(header);
    for (const Row& row : rows) {
        std::vector<double> handler;
        std::vector<double> settled;
        for (const Timing& t : row.timings) {
            handler.push_back(t.handlerMs);
            settled.push_back(t.withRepaintMs);
        }
        line({row.operation, ms(median(handler)),
              ms(*std::min_element(handler.begin(), handler.end())),
              ms(*std::max_element(handler.begin(), handler.end())), ms(median(settled)),
              row.detail});
    }
    out.flush();
}

// ---------------------------------------------------------------------------------------------
// The window under test.

class Bench
{
public:
    Bench(qint64 cardCount, int runs, const QString& fiveLetters)
        : m_cardCount(cardCount), m_runs(runs), m_fiveLetters(fiveLetters)
    {
    }

    void run()
    {
        measureStartup();
        measureLetterTab(QStringLiteral("К"));
        measureShowAll();
        measureLookup();
        measureOutput(100);
        measureOutput(list()->lineCount());
        measureSearch(QStringLiteral("К"), "search, 1 letter");
        measureSearch(m_fiveLetters, "search, 5 letters");
        measureAddAndDelete();
        printTable(m_rows);
        out << "peak resident memory: " << peakAfterStartup / 1024 << " MiB after start-up, "
            << peakResidentKiB() / 1024 << " MiB at the end\n";
    }

private:
    template <class T = QWidget> T* child(const char* name) const
    {
        T* found = m_form->findChild<T*>(QLatin1String(name));
        require(found != nullptr, QStringLiteral("no control ") + name);
        return found;
    }

    CardListView* list() const { return child<CardListView>("RxEdit1"); }
    qint64 fileRecords() const
    {
        return QFileInfo(QStringLiteral("kardoli.kcf")).size() / cardformat::RecordSize;
    }
    QString lines() const { return "lines: " + QString::number(list()->lineCount()); }

    void measureStartup()
    {
        Row row{"start-up (Последняя)", {}, {}};
        for (int i = 0; i < m_runs; ++i) {
            m_form.reset();
            settle();
            QElapsedTimer timer;
            timer.start();
            m_form = std::make_unique<TForm1>(m_dialogs, m_desktop);
            child<QAction>("N10")->setChecked(true);
            m_form->FormCreate();
            const qint64 handler = timer.nsecsElapsed();
            m_form->show();
            settle();
            row.timings.push_back({double(handler) / 1e6, double(timer.nsecsElapsed()) / 1e6});
        }
        require(m_dialogs.messages.isEmpty(), "start-up showed a message box");
        require(m_form->cardOnView() && m_form->currentRecordNo() == m_cardCount - 1,
                "start-up did not show the last card");
        row.detail = "construct + FormCreate (+ show)";
        peakAfterStartup = peakResidentKiB();
        m_rows.push_back(row);
    }

    void measureLetterTab(const QString& letter)
    {
        auto* tabs = child<LetterTabBar>("PC1");
        const int index = int(tabs->captions().indexOf(letter));
        require(index >= 0, "no tab " + letter);
        Row row{"letter tab " + letter + " (PC1Change)", {}, {}};
        for (int i = 0; i < m_runs; ++i)
            row.timings.push_back(timeOnce([&] {
                tabs->setCurrentIndex(index);
                m_form->PC1Change();
            }));
        require(list()->lineCount() > 0, "the tab listed nothing");
        row.detail = lines();
        m_rows.push_back(row);
    }

    void measureShowAll()
    {
        Row row{"Показать все (BitBtn15Click)", {}, {}};
        for (int i = 0; i < m_runs; ++i)
            row.timings.push_back(timeOnce([&] { m_form->BitBtn15Click(); }));
        require(list()->lineCount() > 0, "Показать все listed nothing");
        row.detail = lines();
        m_rows.push_back(row);
    }

    // Runs on the full list that "Показать все" left.
    void measureLookup()
    {
        const int middle = list()->lineCount() / 2;
        const QString wanted = list()->lineText(middle);
        Row row{"line lookup (ReadOfClick)", {}, {}};
        for (int i = 0; i < m_runs; ++i)
            row.timings.push_back(timeOnce([&] {
                list()->setCurrentLine(middle);
                m_form->ReadOfClick();
            }));
        require(m_form->lineText(1) + ' ' + m_form->lineText(2) == wanted,
                "the lookup showed another card");
        row.detail = "line " + QString::number(middle) + ", " + lines();
        m_rows.push_back(row);
    }

    // Printing (to a PDF file) and the HTML page of the first `count` lines of the full list.
    // Runs on the list that "Показать все" left; all lines take long, so they run once.
    void measureOutput(int count)
    {
        require(list()->lineCount() >= count, "the list is shorter than the selection");
        list()->clearSelection();
        QItemSelection wanted(list()->model()->index(0, 0), list()->model()->index(count - 1, 0));
        list()->selectionModel()->select(wanted, QItemSelectionModel::Select);
        const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("cards.pdf"));
        m_dialogs.answerPrinterSetup([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
        });
        m_form->N12Click();

        const int runs = count > 100 ? 1 : m_runs;
        const QString selected = QString::number(count) + " of " + lines();
        const qsizetype messagesBefore = m_dialogs.messages.size();
        Row page{"HTML page, " + QString::number(count) + " lines (HTML1Click)", {}, {}};
        for (int i = 0; i < runs; ++i)
            page.timings.push_back(timeOnce([&] { m_form->HTML1Click(); }));
        page.detail = selected + ", page " +
                      QString::number(QFileInfo(QStringLiteral("kardoli.html")).size() / 1024) +
                      " KiB";
        Row print{"print to PDF, " + QString::number(count) + " lines (N11Click)", {}, {}};
        for (int i = 0; i < runs; ++i)
            print.timings.push_back(timeOnce([&] { m_form->N11Click(); }));
        print.detail = selected + ", PDF " + QString::number(QFileInfo(pdf).size() / 1024) + " KiB";
        require(m_dialogs.messages.size() == messagesBefore, "output showed a message box");
        require(QFileInfo(pdf).size() > 0, "nothing was printed");
        list()->clearSelection();
        m_rows.push_back(page);
        m_rows.push_back(print);
    }

    void measureSearch(const QString& text, const QString& operation)
    {
        auto* box = child<QLineEdit>("Edit11");
        Row row{operation + " \"" + text + "\" (Edit11Change)", {}, {}};
        for (int i = 0; i < m_runs; ++i) {
            box->clear(); // runs the handler on the empty text, which only empties the list
            row.timings.push_back(timeOnce([&] { box->setText(text); }));
        }
        require(list()->lineCount() > 0, "the search found nothing for " + text);
        row.detail = lines();
        m_rows.push_back(row);
    }

    void setEditor(const char* name, const QString& text)
    {
        QWidget* editor = child(name);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            memo->setPlainText(text);
        else
            static_cast<QLineEdit*>(editor)->setText(text);
    }

    // Each run adds one card and deletes it again, so every run sees a file of the same size.
    void measureAddAndDelete()
    {
        // A surname the generator never makes: the search below finds this card alone.
        const QString surname = QStringLiteral("Замеров-Пробный");
        Row add{"add card (Add, type, Записать)", {}, {}};
        Row remove{"delete card (BitBtnDelClick)", {}, {}};
        for (int i = 0; i < m_runs; ++i) {
            const qsizetype messagesBefore = m_dialogs.messages.size();
            add.timings.push_back(timeOnce([&] {
                m_form->BitBtnAddClick();
                setEditor("E1", QStringLiteral("ООО «Замер»"));
                setEditor("E2", surname);
                setEditor("E3", QStringLiteral("Иван Петрович"));
                setEditor("E4", QStringLiteral("Инженер"));
                setEditor("E5", QStringLiteral("г. Москва, ул. Мира, д. 1"));
                setEditor("E6", QStringLiteral("+7 (495) 000-00-00"));
                setEditor("E7", QStringLiteral("Пробная карточка"));
                setEditor("E8", QStringLiteral("01.01.1980"));
                setEditor("E9", QStringLiteral("probe@example.com"));
                m_form->SpdBtnWriteClick();
            }));
            require(m_dialogs.messages.size() == messagesBefore, "Записать showed a message box");
            require(fileRecords() == m_cardCount + 1, "the card was not added");
            add.detail = "duplicate check + write + relist (" + lines() + ")";

            child<QLineEdit>("Edit11")->setText(surname + ' ');
            require(m_form->lineText(1) == surname, "the added card is not on view");
            m_dialogs.answerMessage(MessageButton::Ok);
            remove.timings.push_back(timeOnce([&] { m_form->BitBtnDelClick(); }));
            require(fileRecords() == m_cardCount, "the card was not deleted");
        }
        remove.detail = "data.bak + new file + relist (" + lines() + ")";
        m_rows.push_back(add);
        m_rows.push_back(remove);
    }

    qint64 m_cardCount;
    int m_runs;
    QString m_fiveLetters;
    ScriptedDialogs m_dialogs;
    RecordingDesktop m_desktop;
    std::unique_ptr<TForm1> m_form;
    std::vector<Row> m_rows;
    long peakAfterStartup = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The window must neither read nor write the user's own settings.
    QStandardPaths::setTestModeEnabled(true);

    const QStringList args = QCoreApplication::arguments();
    bool ok = true;
    const qint64 cardCount = args.size() > 1 ? args[1].toLongLong(&ok) : 100000;
    if (!ok || cardCount < 2 || cardCount > 2000000)
        giveUp("the card count must be a number from 2 to 2000000");
    const int runs = args.size() > 2 ? args[2].toInt(&ok) : 5;
    if (!ok || runs < 1)
        giveUp("the number of runs must be at least 1");

    QTemporaryDir dir;
    require(dir.isValid(), "no temporary folder");
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path());

    QElapsedTimer generation;
    generation.start();
    const QString fiveLetters = writeCardFile(QStringLiteral("kardoli.kcf"), cardCount);
    out << "cards: " << cardCount << ", file "
        << QFileInfo(QStringLiteral("kardoli.kcf")).size() / (1024 * 1024) << " MiB, generated in "
        << generation.elapsed() << " ms; " << runs << " runs per operation\n";
#if defined(__OPTIMIZE__)
    out << "build: optimised\n";
#else
    out << "build: not optimised (debug); the project's own code runs slower than in a release\n";
#endif
    out << "Qt " << qVersion() << ", platform " << QGuiApplication::platformName() << "\n\n";

    try {
        Bench(cardCount, runs, fiveLetters).run();
    } catch (const std::exception& error) {
        giveUp(QString::fromStdString(error.what()));
    }
    QDir::setCurrent(previousDir);
    return 0;
}
