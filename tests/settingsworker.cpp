// A second program that saves a settings file for ever, for the test that kills it:
//   settingsworker FILE START   sets the keys of a window's save, with values that change from
//                               save to save, and saves. Before each save it prints one line
//                               "<before> <after>": the hashes of the whole file before and
//                               after it.

#include "settings/profilefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

QByteArray hashOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

void say(const QByteArray& line)
{
    const QByteArray out = line + '\n';
    // One write(2): the reader never sees half a line.
    if (::write(STDOUT_FILENO, out.constData(), size_t(out.size())) != out.size())
        std::_Exit(3);
}

int churn(const QString& fileName, quint32 randomStart)
{
    QRandomGenerator random(randomStart);
    for (int step = 0;; ++step) {
        ProfileFile file = ProfileFile::load(fileName);
        const QByteArray before = file.toBytes();
        // As many keys as a window's save; new ones now and then, so the file grows.
        const int keys = 120 + int(random.bounded(8));
        for (int i = 0; i < keys; ++i)
            file.setValue(QStringLiteral("option"), QStringLiteral("Key%1").arg(i),
                          QStringLiteral("%1 значение %2").arg(step).arg(random.generate()));
        say(hashOf(before) + ' ' + hashOf(file.toBytes()));
        if (!file.save(fileName))
            return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3)
        return churn(args[1], args[2].toUInt());
    std::fprintf(stderr, "usage: settingsworker FILE START\n");
    return 2;
}
