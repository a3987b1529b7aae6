// Start-up and memory of the whole program against two yardsticks, each run as a whole process:
// from the start of the process to its exit once the first picture is on screen. The yardsticks
// are a bare Qt window, and a window that plays back the program's own first picture (the same
// texts in the same faces, the same fills and images, with no widget, layout or file behind
// them): the least drawing the first card needs.
//
//   bench_startup [runs = 21] [cards = 1000] [memory cards = 100000]
//
// The runs alternate the yardsticks and the program, under the offscreen platform and, when
// Xvfb is installed, under a real X server with the openbox window manager (when installed).
// The program finds the settings file that a start before them saved, as every start but a
// user's very first does.
// Then both run once more (three times, the median kept) to report their peak resident memory,
// the program on a file of `memory cards` cards after "Показать все".

#include "bench/cardgenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace {

QTextStream out(stdout);

[[noreturn]] void giveUp(const QString& why)
{
    out << "bench_startup: " << why << Qt::endl;
    std::exit(1);
}

void writeCardFile(const QString& fileName, int count)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        giveUp("cannot create " + fileName);
    benchcards::CardGenerator generator(benchcards::FirstState);
    for (int i = 0; i < count; ++i) {
        const QByteArrayView bytes = generator.next(i).bytes();
        if (file.write(bytes.data(), bytes.size()) != bytes.size())
            giveUp("cannot write " + fileName);
    }
}

// The environment of the children: this one's, with some variables set or removed (empty value).
class Environment
{
public:
    void set(const QByteArray& name, const QByteArray& value) { m_changes[name] = value; }

    std::vector<QByteArray> entries() const
    {
        std::vector<QByteArray> result;
        for (char** entry = environ; *entry; ++entry) {
            const QByteArray text(*entry);
            if (!m_changes.contains(text.left(text.indexOf('='))))
                result.push_back(text);
        }
        for (const auto& [name, value] : m_changes) {
            if (!value.isEmpty())
                result.push_back(name + '=' + value);
        }
        return result;
    }

private:
    std::map<QByteArray, QByteArray> m_changes;
};

struct Spawned
{
    pid_t pid = -1;
};

// Starts a program with its output going to `outputFile` (or /dev/null) and, when `extraFd` is
// given, that descriptor passed on as descriptor 3.
Spawned spawn(const QStringList& command, const Environment& environment,
              const QString& outputFile = QString(), int extraFd = -1)
{
    std::vector<QByteArray> arguments;
    for (const QString& argument : command)
        arguments.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> variables = environment.entries();
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray output =
        outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    Spawned spawned;
    const int failed =
        posix_spawnp(&spawned.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        giveUp("cannot start " + command.first());
    return spawned;
}

struct RunTime
{
    double wall = 0; // ms from start to exit
    double cpu = 0;  // ms of user and system time of the process
};

// Runs a program to its end. The processor time is steadier than the wall time on a machine
// that others share, so both are reported.
RunTime timedRun(const QStringList& command, const Environment& environment,
                 const QString& outputFile = QString())
{
    const auto start = std::chrono::steady_clock::now();
    const Spawned spawned = spawn(command, environment, outputFile);
    int status = 0;
    rusage usage{};
    if (wait4(spawned.pid, &status, 0, &usage) != spawned.pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        giveUp(command.join(' ') + " did not end normally");
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return {
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A started Xvfb (and openbox), stopped again at the end of the scope.
class XServer
{
public:
    static std::optional<QByteArray> start(std::vector<pid_t>& pids)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return std::nullopt;
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return std::nullopt;
        Environment environment;
        pids.push_back(
            spawn({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QStringLiteral("3"),
                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                  environment, QString(), pipeFds[1])
                .pid);
        close(pipeFds[1]);
        QByteArray display;
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            display += c;
        close(pipeFds[0]);
        if (display.isEmpty())
            return std::nullopt;
        display.prepend(':');
        if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            environment.set("DISPLAY", display);
            pids.push_back(spawn({QStringLiteral("openbox")}, environment).pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        return display;
    }
};

QString medianLine(std::vector<double> values, int decimals = 1)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 (%2–%3)")
        .arg(median(values), 0, 'f', decimals)
        .arg(values.front(), 0, 'f', decimals)
        .arg(values.back(), 0, 'f', decimals);
}

struct Yardstick
{
    QString name;
    QStringList command;
};

// Times the program against each yardstick. Every round runs the program and all yardsticks
// back to back, the order reversed every other round, so that a machine whose speed drifts over
// seconds (a shared one) slows a round's runs alike.
void timeStartUp(const QString& name, const std::vector<Yardstick>& yardsticks,
                 const QStringList& probe, const Environment& environment, int runs)
{
    // Two rounds to warm the page cache and the font cache, not counted.
    for (int i = 0; i < 2; ++i) {
        for (const Yardstick& yardstick : yardsticks)
            timedRun(yardstick.command, environment);
        timedRun(probe, environment);
    }
    const std::size_t count = yardsticks.size();
    std::vector<std::vector<double>> wall(count), cpu(count), wallRatios(count), cpuRatios(count);
    std::vector<double> probeWall, probeCpu;
    for (int i = 0; i < runs; ++i) {
        std::vector<RunTime> times(count);
        if (i % 2 == 0) {
            for (std::size_t k = 0; k < count; ++k)
                times[k] = timedRun(yardsticks[k].command, environment);
        }
        const RunTime probeRun = timedRun(probe, environment);
        if (i % 2 != 0) {
            for (std::size_t k = count; k-- > 0;)
                times[k] = timedRun(yardsticks[k].command, environment);
        }
        probeWall.push_back(probeRun.wall);
        probeCpu.push_back(probeRun.cpu);
        for (std::size_t k = 0; k < count; ++k) {
            wall[k].push_back(times[k].wall);
            cpu[k].push_back(times[k].cpu);
            wallRatios[k].push_back(probeRun.wall / times[k].wall);
            cpuRatios[k].push_back(probeRun.cpu / times[k].cpu);
        }
    }
    // The goal is about processor time, which a shared machine disturbs least: the median of the
    // pairs' ratios, as the other benchmarks take it.
    constexpr double Goal = 1.3;
    out << name << Qt::endl
        << "  program       wall ms " << medianLine(probeWall) << "   cpu ms "
        << medianLine(probeCpu) << Qt::endl;
    for (std::size_t k = 0; k < count; ++k) {
        const double cpuRatio = median(cpuRatios[k]);
        out << "  " << yardsticks[k].name.leftJustified(13) << " wall ms " << medianLine(wall[k])
            << "   cpu ms " << medianLine(cpu[k]) << Qt::endl
            << "    program against it: wall " << medianLine(wallRatios[k], 2) << "   cpu "
            << medianLine(cpuRatios[k], 2) << "   goal <= " << QString::number(Goal, 'f', 1) << "x "
            << (cpuRatio <= Goal ? "met" : "MISSED") << Qt::endl;
    }
}

// The "name value" lines a probe printed.
std::map<QString, double> readReport(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        giveUp("no report in " + fileName);
    std::map<QString, double> values;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(' ');
        if (parts.first() == QStringLiteral("error"))
            giveUp(line);
        if (parts.size() == 2)
            values[parts[0]] = parts[1].toDouble();
    }
    return values;
}

std::map<QString, double> medianReport(const QStringList& command, const Environment& environment,
                                       const QString& outputFile)
{
    std::map<QString, std::vector<double>> runs;
    for (int i = 0; i < 3; ++i) {
        timedRun(command, environment, outputFile);
        for (const auto& [name, value] : readReport(outputFile))
            runs[name].push_back(value);
    }
    std::map<QString, double> result;
    for (const auto& [name, values] : runs)
        result[name] = median(values);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int runs = arguments.size() > 1 ? arguments[1].toInt() : 21;
    const int cards = arguments.size() > 2 ? arguments[2].toInt() : 1000;
    const int memoryCards = arguments.size() > 3 ? arguments[3].toInt() : 100000;
    if (runs < 1 || cards < 1 || memoryCards < 1)
        giveUp("usage: bench_startup [runs] [cards] [memory cards]");

    const QString here = QCoreApplication::applicationDirPath();
    const QString bareProgram = here + QStringLiteral("/startup_bare");
    const QString probeProgram = here + QStringLiteral("/startup_probe");
    if (!QFile::exists(bareProgram) || !QFile::exists(probeProgram))
        giveUp("build startup_bare and startup_probe beside bench_startup");

    QTemporaryDir work;
    if (!work.isValid())
        giveUp("no temporary folder");
    const QString cardFile = work.filePath(QStringLiteral("kardoli.kcf"));
    const QString bigCardFile = work.filePath(QStringLiteral("big.kcf"));
    writeCardFile(cardFile, cards);
    writeCardFile(bigCardFile, memoryCards);
    QDir::setCurrent(work.path());

    // Settings of the run's own, so the user's are neither read nor written.
    Environment environment;
    environment.set("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    const QStringList bare{bareProgram};
    const QStringList probe{probeProgram, cardFile};
    // Every start but the very first finds the settings the last one saved.
    const auto writeSettings = [&](const Environment& environment) {
        timedRun({probeProgram, QStringLiteral("--settle"), cardFile}, environment);
        if (!QFile::exists(work.filePath(QStringLiteral("config/kardoli.ini"))))
            giveUp("the program saved no settings");
        // Saved a while ago, as at the end of the last run.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    };
    // The yardsticks: a bare window, and the program's own first picture played back (recorded
    // on the same platform, as the fonts and the style draw there).
    const auto yardsticks = [&](const Environment& environment, const QString& platform) {
        const QString picture = work.filePath(platform + QStringLiteral(".pic"));
        timedRun({probeProgram, QStringLiteral("--record"), picture, cardFile}, environment);
        if (!QFile::exists(picture))
            giveUp("the program saved no picture of its window");
        return std::vector<Yardstick>{
            {QStringLiteral("bare window"), bare},
            {QStringLiteral("replay"), {bareProgram, QStringLiteral("--replay"), picture}}};
    };

    out << "Start-up to the first picture, whole process, " << runs
        << " alternating runs, medians (min–max), " << cards << " cards:" << Qt::endl;
    Environment offscreen = environment;
    offscreen.set("QT_QPA_PLATFORM", "offscreen");
    writeSettings(offscreen);
    timeStartUp(QStringLiteral("offscreen"), yardsticks(offscreen, QStringLiteral("offscreen")),
                probe, offscreen, runs);

    std::vector<pid_t> serverPids;
    if (const std::optional<QByteArray> display = XServer::start(serverPids)) {
        Environment x11 = environment;
        x11.set("QT_QPA_PLATFORM", "xcb");
        x11.set("DISPLAY", *display);
        writeSettings(x11);
        timeStartUp(QStringLiteral("Xvfb with openbox"), yardsticks(x11, QStringLiteral("xcb")),
                    probe, x11, runs);
    } else {
        out << "Xvfb: not installed, skipped" << Qt::endl;
    }
    for (pid_t pid : serverPids) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    const QString report = work.filePath(QStringLiteral("report.txt"));
    const auto bareMemory =
        medianReport({bareProgram, QStringLiteral("--memory")}, offscreen, report);
    const auto probeMemory =
        medianReport({probeProgram, QStringLiteral("--memory"), bigCardFile}, offscreen, report);
    const double bareKiB = bareMemory.at(QStringLiteral("startup_vmhwm_kib"));
    const double startupKiB = probeMemory.at(QStringLiteral("startup_vmhwm_kib"));
    const double peakKiB = probeMemory.at(QStringLiteral("show_all_vmhwm_kib"));
    out << Qt::endl
        << "Peak resident memory (VmHWM), offscreen, medians of 3 runs, " << memoryCards
        << " cards:" << Qt::endl
        << "bare window              " << bareKiB << " KiB" << Qt::endl
        << "program after start-up   " << startupKiB << " KiB (+" << startupKiB - bareKiB
        << " KiB over the bare window)" << Qt::endl
        << "after \"Показать все\"     " << peakKiB << " KiB (+" << peakKiB - startupKiB
        << " KiB over start-up)" << Qt::endl
        << "list lines               " << probeMemory.at(QStringLiteral("lines")) << Qt::endl
        << "bytes a line at the peak "
        << QString::number(probeMemory.at(QStringLiteral("bytes_per_line")), 'f', 0) << Qt::endl;
    return 0;
}
