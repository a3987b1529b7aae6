/*
 * Turns the program's arguments into a CommandLine and runs every action except the window.
 * parseCommandLine lets QCommandLineParser split the options, then checks their combinations in a
 * fixed order; at the first conflict it returns a copy marked Wrong that carries a Russian
 * message. Recognition returns before any card file is looked at, and a sync removes its URL from
 * the positional arguments before the single card file is chosen. runCommand keeps an
 * InterruptWatch alive for the whole job and hands the job to runJob, which dispatches on the
 * action. A JobCancelled that reaches runCommand is caught there: the progress line is closed and
 * an empty card file that the import created is removed.
 */
#include "app/commandline.h"

#include "app/interruption.h"
#include "app/synccommand.h"
#include "app/terminalprogress.h"

#include "interchange/vcardfile.h"
#include "interchange/vcardwriter.h"
#include "platform/desktop.h"
#include "recognition/recognitionservice.h"
#include "store/cardfile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <memory>
#include <optional>

namespace {

// Used when no CARDFILE is given, so it stays relative and names a file in the current directory.
const QString DefaultCardFile = QStringLiteral("kardoli.kcf");

// Printed as it stands for --help. The parser's own option descriptions are never shown, so this
// text has to be kept in step with the options that parseCommandLine registers.
const QString HelpText = QStringLiteral(
    "Использование: kardolia [ПАРАМЕТРЫ] [CARDFILE]\n"
    "Кардолия: визитные карточки на русском и английском.\n"
    "\n"
    "Параметры:\n"
    "  -h, --help               показать эту справку\n"
    "  -v, --version            показать версию программы\n"
    "  --export-vcard OUT.vcf   записать все визитки файла в OUT.vcf (vCard 3.0)\n"
    "  --import-vcard IN.vcf    добавить в файл визитки из IN.vcf (\"-\": стандартный ввод)\n"
    "  --sync [URL]             синхронизировать файл с адресной книгой CardDAV\n"
    "                           (без URL: с учётной записью из настроек)\n"
    "  --user USER              имя пользователя на сервере (с URL)\n"
    "  --password-stdin         прочитать пароль из стандартного ввода\n"
    "  --recognize ИЗОБРАЖЕНИЕ...\n"
    "                           распознать визитки на изображениях и вывести их\n"
    "                           в формате vCard; файл визиток не меняется\n"
    "\n"
    "Аргументы:\n"
    "  CARDFILE                 файл визиток; без него kardoli.kcf в текущей папке;\n"
    "                           файл .vcf предлагается импортировать в kardoli.kcf\n"
    "\n"
    "Без параметров экспорта и импорта открывается окно программы.\n"
    "Коды выхода: 0 успех, 1 ошибка файлов, 2 неверная командная строка.\n");

// The option named in one of QCommandLineParser's error texts: "… after '--name'."
QString quotedName(const QString& errorText)
{
    // Takes the text between the first and the last apostrophe, so "Missing value after
    // '--export-vcard'." gives --export-vcard with its dashes. With fewer than two apostrophes the
    // result is empty.
    const qsizetype open = errorText.indexOf(QLatin1Char('\''));
    const qsizetype close = errorText.lastIndexOf(QLatin1Char('\''));
    return open >= 0 && close > open ? errorText.mid(open + 1, close - open - 1) : QString();
}

QString parseError(const QCommandLineParser& parser)
{
    // Unknown options are reported first and rebuilt from the bare name: a one-letter name gets a
    // single dash, so x reads as «-x» and foo as «--foo».
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().first();
        return QStringLiteral("неизвестный параметр «%1%2»")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    const QString text = parser.errorText();
    const QString name = quotedName(text);
    // Qt's error texts are recognised by how they begin. Any other text falls through to the
    // generic message, which quotes it whole.
    if (text.startsWith(QStringLiteral("Missing value")))
        return QStringLiteral("после «%1» не указан файл").arg(name);
    if (text.startsWith(QStringLiteral("Unexpected value")))
        return QStringLiteral("параметр «%1» не принимает значения").arg(name);
    return QStringLiteral("неверная командная строка (%1)").arg(text);
}

// The card file for an export or import: an export needs an existing one; an import must be
// able to write it and creates it when it is missing (`created` then says so).
bool openCardFile(CardFile& file, const QString& name, bool forWriting, QTextStream& err,
                  bool* created = nullptr)
{
    // A dangling symlink counts as present, because QFileInfo::exists follows links and answers
    // false for it. It is therefore opened rather than created, and an export reports the open's
    // own error instead of "not found".
    const bool missing = !QFileInfo::exists(name) && !QFileInfo(name).isSymLink();
    if (missing && !forWriting) {
        err << QStringLiteral("kardolia: файл визиток \"%1\" не найден.\n").arg(name);
        return false;
    }
    // Bound before any open. The open that runs follows from the two flags: missing gives create,
    // present and writing gives openExisting, present and reading gives openReadOnly.
    file.bind(name);
    try {
        if (missing)
            file.create(true); // never empties a file another program made in between
        else if (forWriting)
            file.openExisting();
        else
            file.openReadOnly();
        // Set only after the open succeeds, so on a throw it keeps the caller's false and no file
        // this call did not make is ever removed.
        if (created)
            *created = missing;
    } catch (const CardFileError& error) {
        err << QStringLiteral("kardolia: ") << error.message() << QLatin1Char('\n');
        return false;
    }
    // Found beside the file on opening it; the command goes on.
    const QString notice = file.takeRecoveryNotice();
    // A recovery notice is only a warning here; the function still answers true.
    if (!notice.isEmpty())
        err << QStringLiteral("kardolia: ") << notice << QLatin1Char('\n');
    return true;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // '-help' is read as '--help' rather than as the letters h, e, l and p; the one-letter names
    // -h and -v still work.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("показать эту справку"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("показать версию программы"));
    const QCommandLineOption exportVCard(QStringLiteral("export-vcard"),
                                         QStringLiteral("записать все визитки файла в OUT.vcf"),
                                         QStringLiteral("OUT.vcf"));
    const QCommandLineOption importVCard(QStringLiteral("import-vcard"),
                                         QStringLiteral("добавить в файл визитки из IN.vcf"),
                                         QStringLiteral("IN.vcf"));
    // --sync takes no value here. Its optional URL is read from the positional arguments by
    // takeSyncArguments, because a QCommandLineOption either always takes a value or never does.
    const QCommandLineOption sync(QStringLiteral("sync"),
                                  QStringLiteral("синхронизировать файл с адресной книгой"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("имя пользователя"),
                                  QStringLiteral("USER"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"),
                                           QStringLiteral("пароль из стандартного ввода"));
    const QCommandLineOption recognize(QStringLiteral("recognize"),
                                       QStringLiteral("распознать визитки на изображениях"));
    parser.addOptions(
        {help, version, exportVCard, importVCard, sync, user, passwordStdin, recognize});
    parser.addPositionalArgument(QStringLiteral("CARDFILE"), QStringLiteral("файл визиток"),
                                 QStringLiteral("[CARDFILE]"));

    CommandLine command;
    // Set before parsing, so every returned command, Wrong included, names a card file.
    command.cardFile = DefaultCardFile;
    // Marks the shared command Wrong and returns a copy of it, so each check below can end the
    // parse with a single return.
    auto wrong = [&command](const QString& error) {
        command.action = CommandLine::Action::Wrong;
        command.error = error;
        return command;
    };
    // parse rather than process, so an error becomes a Wrong command instead of Qt printing it and
    // ending the program.
    if (!parser.parse(arguments))
        return wrong(parseError(parser));
    // Help wins over version, and both win over every other option and every conflict, since they
    // are looked at before any combination is checked: 'kardolia --help --sync --recognize' prints
    // the help.
    if (parser.isSet(help)) {
        command.action = CommandLine::Action::Help;
        return command;
    }
    if (parser.isSet(version)) {
        command.action = CommandLine::Action::Version;
        return command;
    }
    QStringList positional = parser.positionalArguments();
    // Checked before sync and before the card file, so a positional name ending in .vcf is taken
    // here as an image, not as a vCard to import.
    if (parser.isSet(recognize)) {
        // Every argument is a picture; no card file is opened.
        if (!parser.values(exportVCard).isEmpty() || !parser.values(importVCard).isEmpty())
            return wrong(
                QStringLiteral("распознавание нельзя совместить с экспортом или импортом"));
        if (parser.isSet(sync) || parser.isSet(user) || parser.isSet(passwordStdin))
            return wrong(QStringLiteral("распознавание нельзя совместить с синхронизацией"));
        if (positional.isEmpty())
            return wrong(QStringLiteral("после «--recognize» не указано изображение"));
        // An empty argument, such as '' from a shell, is refused rather than passed on as an image
        // name.
        if (positional.contains(QString()))
            return wrong(QStringLiteral("пустое имя изображения"));
        command.action = CommandLine::Action::Recognize;
        command.images = positional;
        return command;
    }
    if (parser.isSet(sync)) {
        const std::optional<QString> error =
            takeSyncArguments(command, positional, parser.value(user), parser.isSet(user),
                              parser.isSet(passwordStdin));
        if (error)
            return wrong(*error);
        // Checked after takeSyncArguments, so a bad URL or a misplaced --user is reported first.
        if (parser.isSet(exportVCard) || parser.isSet(importVCard))
            return wrong(QStringLiteral("синхронизация выполняется отдельно от экспорта и "
                                        "импорта"));
    } else if (parser.isSet(user) || parser.isSet(passwordStdin)) {
        // Without --sync these two options have no meaning, so they are refused instead of
        // ignored.
        return wrong(QStringLiteral("«--user» и «--password-stdin» указываются вместе с «--sync»"));
    }
    // More than one positional name is an error in every mode that reaches here, the window
    // included.
    if (positional.size() > 1)
        return wrong(QStringLiteral("можно указать только один файл визиток"));
    if (positional.size() == 1) {
        if (positional.first().isEmpty())
            return wrong(QStringLiteral("пустое имя файла визиток"));
        // A named file is stored as an absolute path, while the default kardoli.kcf stays
        // relative.
        const QFileInfo named(positional.first());
        // The desktop hands a vCard file to the program the same way: it is offered for
        // import into the default card file, never opened as a card file.
        if (isVCardFileName(named.fileName()))
            command.vcardFile = named.absoluteFilePath();
        else
            command.cardFile = named.absoluteFilePath();
    }
    // values() counts a repeated option each time it appears: '--export-vcard a.vcf --export-vcard
    // b.vcf' gives a size of 2 and is refused.
    const QStringList exports = parser.values(exportVCard);
    const QStringList imports = parser.values(importVCard);
    if (exports.size() + imports.size() > 1)
        return wrong(QStringLiteral("за один запуск можно выполнить только один экспорт или "
                                    "импорт"));
    // A .vcf given as CARDFILE together with an export or import would leave no card file to work
    // on. It is refused here, before the option's own file overwrites vcardFile.
    if (!command.vcardFile.isEmpty() && exports.size() + imports.size() > 0)
        return wrong(QStringLiteral("файл vCard не может быть файлом визиток"));
    if (!exports.isEmpty()) {
        command.action = CommandLine::Action::ExportVCard;
        command.vcardFile = exports.first();
    } else if (!imports.isEmpty()) {
        command.action = CommandLine::Action::ImportVCard;
        command.vcardFile = imports.first();
    }
    // A sync whose only positional name was a .vcf has put that name into vcardFile instead of
    // cardFile, so it is refused.
    if (command.action == CommandLine::Action::Sync && !command.vcardFile.isEmpty())
        return wrong(QStringLiteral("файл vCard не может быть файлом визиток"));
    // Only an export or import can arrive here with an empty vcardFile, which happens when the
    // option was given an empty value, as in --export-vcard "". Window and Sync need no vCard
    // file.
    if (command.action != CommandLine::Action::Window &&
        command.action != CommandLine::Action::Sync && command.vcardFile.isEmpty())
        return wrong(QStringLiteral("пустое имя файла vCard"));
    return command;
}

namespace {

// The engine's own looks while it reads carry no count: the terminal shows only the steps.
class RecognitionSteps : public JobProgress
{
public:
    explicit RecognitionSteps(JobProgress& shown) : m_shown(shown) {}
    bool advance(qint64 done, qint64 total) override
    {
        // A report with no total (zero or less) is answered with "go on" without touching the
        // terminal line. A counted step is passed through, and its answer is returned.
        return total <= 0 || m_shown.advance(done, total);
    }

private:
    JobProgress& m_shown;
};

// One vCard a picture, in the order given; a picture that cannot be read is named and the rest
// go on.
int recognizeImages(const QStringList& images, QTextStream& out, QTextStream& err,
                    bool showProgress)
{
    QString unavailable;
    RecognitionModule* recognition = recognitionservice::module(&unavailable);
    // A missing module or a broken engine ends the whole command with ExitFileFailure before any
    // picture is tried.
    if (!recognition) {
        err << QStringLiteral("kardolia: ") << unavailable << QLatin1Char('\n');
        return ExitFileFailure;
    }
    const std::unique_ptr<CardPictureReader> recognizer = recognition->newReader();
    if (const QString problem = recognizer->engineProblem(); !problem.isEmpty()) {
        err << QStringLiteral("kardolia: ") << problem << QStringLiteral(".\n");
        return ExitFileFailure;
    }
    // An unreadable or cardless picture makes the final code ExitFileFailure, but later pictures
    // are still tried: with three images and the second unreadable, two vCards are printed and the
    // answer is 1.
    int code = ExitSuccess;
    for (const QString& image : images) {
        if (const QString error = recognizer->open(image); !error.isEmpty()) {
            err << QStringLiteral("kardolia: ") << error << QLatin1Char('\n');
            code = ExitFileFailure;
            continue;
        }
        // A fresh progress line for each picture, labelled with its file name. Without a terminal
        // both optionals stay empty.
        std::optional<TerminalProgress> progress;
        std::optional<RecognitionSteps> steps;
        if (showProgress) {
            progress.emplace(err,
                             QStringLiteral("Распознавание %1").arg(QFileInfo(image).fileName()));
            steps.emplace(*progress);
        }
        // Always built, so Ctrl+C stops recognition even when nothing is shown. When the line
        // exists, reports reach it through RecognitionSteps.
        InterruptibleProgress cancellable(steps ? &*steps : nullptr);
        const CardFields fields = recognizer->recognize(&cancellable);
        // Closed before any message or vCard is printed, so a message to err starts on a line of
        // its own.
        if (progress)
            progress->finish();
        // Fields equal to a default CardFields mean that no card text was found on the picture.
        if (fields == CardFields()) {
            err << QStringLiteral("kardolia: ") << recognizer->noCardTextMessage(image)
                << QLatin1Char('\n');
            code = ExitFileFailure;
            continue;
        }
        // Flushed after each card, so a picture's vCard is out before the next recognition starts.
        out << QString::fromUtf8(writeVCard(cardRecordFromFields(fields)));
        out.flush();
    }
    return code;
}

} // namespace

namespace {

// progress and createdCardFile belong to runCommand, so after a JobCancelled leaves this function,
// runCommand can still close the line and remove the card file the import made.
int runJob(const CommandLine& command, QTextStream& out, QTextStream& err, bool showProgress,
           std::optional<TerminalProgress>& progress, bool& createdCardFile)
{
    // Every job learns of Ctrl+C through its progress, shown on a terminal or not.
    std::optional<InterruptibleProgress> cancellable;
    // The InterruptibleProgress is built in every case, and the terminal line only with
    // showProgress. The line lives in runCommand's optional and the wrapper in runJob's, so the
    // returned pointer stays valid for the whole job. Each action calls this at most once, since a
    // second emplace would destroy an object the job still holds.
    const auto progressOf = [&](const QString& label) -> JobProgress* {
        return &cancellable.emplace(showProgress ? &progress.emplace(err, label) : nullptr);
    };
    switch (command.action) {
    case CommandLine::Action::Window:
        // Window does nothing here and answers success.
        return ExitSuccess;
    case CommandLine::Action::Help:
        out << HelpText;
        return ExitSuccess;
    case CommandLine::Action::Version:
        out << QStringLiteral("kardolia " KARDOLIA_VERSION "\n");
        return ExitSuccess;
    case CommandLine::Action::Wrong:
        err << QStringLiteral("kardolia: ") << command.error
            << QStringLiteral(".\nСправка: kardolia --help\n");
        return ExitWrongCommandLine;
    case CommandLine::Action::Sync:
        return runSyncCommand(command, out, err, showProgress);
    case CommandLine::Action::ExportVCard: {
        CardFile file;
        if (!openCardFile(file, command.cardFile, false, err))
            return ExitFileFailure;
        const Result<> exported = exportCardFileToVCard(
            command.vcardFile, file, progressOf(QStringLiteral("Экспорт в vCard")));
        if (progress)
            progress->finish();
        if (!exported) {
            err << QStringLiteral("kardolia: ") << exported.failure().message << QLatin1Char('\n');
            return ExitFileFailure;
        }
        // The count is read from the card file after the export has written all its records.
        out << QStringLiteral("Записано визиток: %1.\n").arg(file.recordCount());
        return ExitSuccess;
    }
    case CommandLine::Action::Recognize:
        return recognizeImages(command.images, out, err, showProgress);
    case CommandLine::Action::ImportVCard: {
        CardFile file;
        // A reference to runCommand's flag, so the cancellation handler there also sees whether
        // openCardFile created the file.
        bool& created = createdCardFile;
        if (!openCardFile(file, command.cardFile, true, err, &created))
            return ExitFileFailure;
        const VCardFileImport result =
            importVCardFile(file, command.vcardFile, progressOf(QStringLiteral("Импорт из vCard")));
        if (progress)
            progress->finish();
        if (result.status != VCardFileImport::Status::Imported) {
            // A failed import leaves no empty card file of its own behind.
            if (created && QFileInfo(command.cardFile).size() == 0) {
                file.close();
                QFile::remove(command.cardFile);
            }
            err << QStringLiteral("kardolia: ") << result.message << QLatin1Char('\n');
            return ExitFileFailure;
        }
        if (created)
            out << QStringLiteral("Создан файл визиток \"%1\".\n").arg(command.cardFile);
        out << result.message << QLatin1Char('\n');
        return ExitSuccess;
    }
    }
    // Reached only for an action value outside the enumerators; every case above returns.
    return ExitWrongCommandLine;
}

} // namespace

int runCommand(const CommandLine& command, QTextStream& out, QTextStream& err, bool showProgress)
{
    // Lives for the whole job. Its constructor clears any earlier signal flag, and its destructor
    // puts the previous handlers back on every return, the caught cancellation included.
    const InterruptWatch watch;
    std::optional<TerminalProgress> progress;
    bool createdCardFile = false;
    try {
        return runJob(command, out, err, showProgress, progress, createdCardFile);
    } catch (const JobCancelled&) {
        if (progress)
            progress->finish();
        // An import that made the card file leaves none behind, as when it fails.
        if (createdCardFile && QFileInfo(command.cardFile).size() == 0)
            QFile::remove(command.cardFile);
        err << QStringLiteral("kardolia: задание прервано, файлы остались прежними.\n");
        return ExitFileFailure;
    }
}
