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
//                                   saves the settings file FILE for ever with changing values,
//                                   the way the window does, with the same line before each save.

#include "interchange/vcardfile.h"
#include "settings/storage.h"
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

// A window whose placement, colours and fonts change from one save to the next.
class ChangingWindow : public StorageWindow
{
public:
    static constexpr int Fonts = 12;

    explicit ChangingWindow(quint32 randomStart) : m_random(randomStart)
    {
        for (int k = 0; k < Fonts; ++k) {
            const QString name = QStringLiteral("L%1.").arg(k + 1);
            m_props.append(StoredProperty::colorEntry(
                name + QStringLiteral("Color"), [this, k] { return m_colors[k]; },
                [this, k](TColor color) { m_colors[k] = color; }));
            m_props.append(StoredProperty::fontEntry(
                name + QStringLiteral("Font"), [this, k] { return m_fonts[k]; },
                [this, k](const TFont& font) { m_fonts[k] = font; }));
            m_props.append(StoredProperty::markEntry(
                QStringLiteral("N%1.Checked").arg(k + 1), [this, k] { return m_marks[k]; },
                [this, k](bool mark) { m_marks[k] = mark; }));
        }
    }

    const QList<StoredProperty>& props() const { return m_props; }

    void change()
    {
        const int left = int(m_random.bounded(1000)), top = int(m_random.bounded(700));
        m_placement.left = left;
        m_placement.top = top;
        m_placement.right = left + 300 + int(m_random.bounded(600));
        m_placement.bottom = top + 200 + int(m_random.bounded(400));
        for (int k = 0; k < Fonts; ++k) {
            m_colors[k] = TColor::rgb(int(m_random.bounded(256)), int(m_random.bounded(256)),
                                      int(m_random.bounded(256)));
            m_fonts[k].height = -8 - int(m_random.bounded(30));
            m_fonts[k].name = m_random.bounded(2) ? QStringLiteral("Arial Cyr")
                                                  : QStringLiteral("Times New Roman Cyr");
            m_fonts[k].style = int(m_random.bounded(16));
            m_marks[k] = m_random.bounded(2) != 0;
        }
    }

    WindowPlacement placement() const override { return m_placement; }
    void applyPlacement(const WindowPlacement&) override {}
    void setState(State) override {}
    void minimizeApplication() override {}
    bool resizable() const override { return true; }
    int pixelsPerInch() const override { return 96; }
    QSize screenSize() const override { return {1920, 1080}; }

private:
    QRandomGenerator m_random;
    WindowPlacement m_placement;
    TColor m_colors[Fonts];
    TFont m_fonts[Fonts];
    bool m_marks[Fonts] = {};
    QList<StoredProperty> m_props;
};

int saveSettings(const QString& fileName, const QString& scratch, quint32 randomStart)
{
    ChangingWindow window(randomStart);
    const QString copy = QDir(scratch).filePath(QFileInfo(fileName).fileName());
    Storage storage(window, fileName);
    Storage dryRun(window, copy);
    for (Storage* s : {&storage, &dryRun}) {
        s->setStoredProps(window.props());
        s->RestoreSettings(); // a save before the first restore writes nothing
    }
    for (;;) {
        window.change();
        copyFile(fileName, copy);
        dryRun.SaveSettings();
        say(hashOf(readFile(fileName)) + ' ' + hashOf(readFile(copy)));
        storage.SaveSettings();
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
