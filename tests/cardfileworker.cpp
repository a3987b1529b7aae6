// A second program on a card file, for the tests that need another process:
//   cardfileworker hold FILE        opens FILE for writing (taking its lock), prints "locked",
//                                   and holds it until its standard input closes;
//   cardfileworker churn FILE START adds, edits in place and deletes cards of FILE for ever.
//                                   Before each change it prints one line "<before> <after>":
//                                   the hashes of the whole file before and after the change;
//   cardfileworker import FILE SCRATCH START
//                                   imports vCard files of new cards into FILE for ever, the way
//                                   the window and the command line do, with the same line before
//                                   each import ("after" from the same import run on a copy in
//                                   the folder SCRATCH);
//   cardfileworker settings FILE SCRATCH START
//                                   saves the settings file FILE for ever with changing values
//                                   the way the window does (read, set its keys, write whole),
//                                   with the same line before each save.

#include "interchange/vcardfile.h"
#include "settings/profilefile.h"
#include "store/carddeletion.h"
#include "store/cardfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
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

QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + name.toStdString());
}

// `to` becomes a copy of `from`, or goes when `from` does not exist.
void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (QFile::exists(from) && !QFile::copy(from, to))
        throw std::runtime_error("cannot copy to " + to.toStdString());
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

// A vCard 3.0 file of one to eight cards whose names no card of the file has yet.
QByteArray vcardsOfNewCards(QRandomGenerator& random, int step)
{
    QByteArray text;
    const int count = 1 + int(random.bounded(8));
    for (int k = 0; k < count; ++k) {
        const QByteArray surname = "Import" + QByteArray::number(random.generate(), 16) + "x" +
                                   QByteArray::number(step) + "x" + QByteArray::number(k);
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\n"
                "N:" +
                surname + ";Step " + QByteArray::number(step) +
                ";;;\r\n"
                "FN:Step " +
                QByteArray::number(step) + " " + surname +
                "\r\n"
                "ORG:Company " +
                QByteArray::number(k) +
                "\r\n"
                "TEL;TYPE=WORK:+7 495 " +
                QByteArray::number(1000000 + random.bounded(8999999)) +
                "\r\n"
                "NOTE:" +
                QByteArray(int(random.bounded(200)), 'n') +
                "\r\n"
                "END:VCARD\r\n";
    }
    return text;
}

int importVCards(const QString& fileName, const QString& scratch, quint32 randomStart)
{
    QRandomGenerator random(randomStart);
    const QString vcards = QDir(scratch).filePath(QStringLiteral("cards.vcf"));
    const QString copy = QDir(scratch).filePath(QStringLiteral("copy.kcf"));
    CardFile file;
    file.bind(fileName);
    file.openExisting();
    for (int step = 0;; ++step) {
        writeFile(vcards, vcardsOfNewCards(random, step));
        // The same import on a copy gives the file the import is to leave.
        copyFile(fileName, copy);
        {
            CardFile dryRun;
            dryRun.bind(copy);
            dryRun.openExisting();
            const VCardFileImport done = importVCardFile(dryRun, vcards);
            if (done.status != VCardFileImport::Status::Imported)
                throw std::runtime_error(done.message.toStdString());
        }
        const QByteArray before = readFile(fileName);
        say(hashOf(before) + ' ' + hashOf(readFile(copy)));
        const VCardFileImport done = importVCardFile(file, vcards);
        if (done.status != VCardFileImport::Status::Imported)
            throw std::runtime_error(done.message.toStdString());
    }
}

// One save of the window's settings: its place, and a colour, a font and a mark for each of its
// labels, about 100 keys, all of them changed; now and then a key that is new, so the file grows.
void changeSettings(ProfileFile& settings, QRandomGenerator& random)
{
    const auto set = [&](const QString& key, const QString& value) {
        settings.setValue(QStringLiteral("option"), key, value);
    };
    const int left = int(random.bounded(1000)), top = int(random.bounded(700));
    set(QStringLiteral("NormPos"), QStringLiteral("%1,%2,%3,%4")
                                       .arg(left)
                                       .arg(top)
                                       .arg(left + 300 + int(random.bounded(600)))
                                       .arg(top + 200 + int(random.bounded(400))));
    for (int k = 1; k <= 12; ++k) {
        const QString label = QStringLiteral("L%1_").arg(k);
        set(label + QStringLiteral("Color"), QString::number(random.bounded(0x1000000)));
        set(label + QStringLiteral("FontColor"), QString::number(random.bounded(0x1000000)));
        set(label + QStringLiteral("FontHeight"), QString::number(-8 - int(random.bounded(30))));
        set(label + QStringLiteral("FontName"), random.bounded(2)
                                                    ? QStringLiteral("Arial Cyr")
                                                    : QStringLiteral("Times New Roman Cyr"));
        set(label + QStringLiteral("FontSize"), QString::number(6 + random.bounded(22)));
        set(label + QStringLiteral("FontStyle"),
            random.bounded(2) ? QStringLiteral("[fsBold]") : QStringLiteral("[]"));
        set(label + QStringLiteral("FontPitch"), QStringLiteral("fpDefault"));
        set(QStringLiteral("N%1_Checked").arg(k),
            random.bounded(2) ? QStringLiteral("True") : QStringLiteral("False"));
    }
    set(QStringLiteral("Recent%1").arg(random.bounded(64)), QString::number(random.generate()));
}

int saveSettings(const QString& fileName, const QString& scratch, quint32 randomStart)
{
    QRandomGenerator random(randomStart);
    const QString copy = QDir(scratch).filePath(QFileInfo(fileName).fileName());
    for (;;) {
        ProfileFile settings = ProfileFile::load(fileName);
        changeSettings(settings, random);
        // The same save on a copy gives the file the save is to leave.
        copyFile(fileName, copy);
        if (!settings.save(copy))
            throw std::runtime_error("cannot save " + copy.toStdString());
        say(hashOf(readFile(fileName)) + ' ' + hashOf(readFile(copy)));
        if (!settings.save(fileName))
            throw std::runtime_error("cannot save " + fileName.toStdString());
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
        if (args.size() == 5 && args[1] == QLatin1String("import"))
            return importVCards(args[2], args[3], args[4].toUInt());
        if (args.size() == 5 && args[1] == QLatin1String("settings"))
            return saveSettings(args[2], args[3], args[4].toUInt());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: cardfileworker hold FILE | churn FILE START | import FILE SCRATCH START"
                 " | settings FILE SCRATCH START\n");
    return 2;
}
