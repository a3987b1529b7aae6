// A second program on a card file, for the tests that need another process:
//   cardfileworker hold FILE        opens FILE for writing (taking its lock), prints "locked",
//                                   and holds it until its standard input closes;
//   cardfileworker churn FILE START adds, edits in place and deletes cards of FILE for ever.
//                                   Before each change it prints one line "<before> <after>":
//                                   the hashes of the whole file before and after the change.

#include "store/carddeletion.h"
#include "store/cardfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

#include <unistd.h>

using cardformat::RecordSize;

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

int hold(const QString& fileName)
{
    CardFile file;
    file.bind(fileName);
    file.openExisting();
    say("locked");
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

CardRecord cardNumbered(quint32 id, int version, qint32 recordNo)
{
    CardRecord r;
    r.setText(CardField::Surname, QStringLiteral("Карта%1").arg(id));
    r.setText(CardField::GivenNames, QStringLiteral("Версия %1").arg(version));
    r.setText(CardField::Comments, QString(int(id % 190), QChar(u'ж')));
    r.setRecordNo(recordNo);
    return r;
}

int churn(const QString& fileName, quint32 randomStart)
{
    QRandomGenerator random(randomStart);
    const QString work = QFileInfo(fileName).absolutePath() + QStringLiteral("/data.bak");
    CardFile file;
    file.bind(fileName);
    file.openExisting();
    QByteArray bytes;
    {
        QFile in(fileName);
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        bytes = in.readAll();
    }
    for (int step = 0;; ++step) {
        const qint64 count = bytes.size() / RecordSize;
        const int choice = count < 3 ? 0 : int(random.bounded(3));
        QByteArray after = bytes;
        if (choice == 0) { // add
            const CardRecord added = cardNumbered(random.generate(), 0, qint32(count));
            after += added.bytes().toByteArray();
            say(hashOf(bytes) + ' ' + hashOf(after));
            file.writeAt(count, added);
        } else if (choice == 1) { // edit in place
            const qint64 k = qint64(random.bounded(quint32(count)));
            const CardRecord old = CardRecord::fromBytes(bytes.mid(k * RecordSize, RecordSize));
            const CardRecord edited = cardNumbered(quint32(step) * 7919u, step, qint32(k));
            after.replace(k * RecordSize, RecordSize, edited.bytes().toByteArray());
            say(hashOf(bytes) + ' ' + hashOf(after));
            file.replaceAt(k, old, edited);
        } else { // delete
            const qint64 k = qint64(random.bounded(quint32(count)));
            const CardRecord old = CardRecord::fromBytes(bytes.mid(k * RecordSize, RecordSize));
            after.remove(k * RecordSize, RecordSize);
            for (qint64 j = k; j < count - 1; ++j) {
                CardRecord r = CardRecord::fromBytes(after.mid(j * RecordSize, RecordSize));
                r.setRecordNo(qint32(j));
                after.replace(j * RecordSize, RecordSize, r.bytes().toByteArray());
            }
            say(hashOf(bytes) + ' ' + hashOf(after));
            deleteCardAt(file, k, old, work);
        }
        bytes = after;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("hold"))
            return hold(args[2]);
        if (args.size() == 4 && args[1] == QLatin1String("churn"))
            return churn(args[2], args[3].toUInt());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: cardfileworker hold FILE | churn FILE START\n");
    return 2;
}
