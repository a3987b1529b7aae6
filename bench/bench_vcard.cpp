// Times vCard export of a whole card file, reading the vCard file back, and importing a
// thousand new cards into the large card file (which rewrites it through a copy).

#include "interchange/vcardfile.h"
#include "interchange/vcardimport.h"
#include "interchange/vcardreader.h"
#include "store/cardfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

[[noreturn]] void giveUp(const char* why)
{
    std::fprintf(stderr, "bench_vcard: %s\n", why);
    std::exit(1);
}

CardRecord generatedCard(qint32 i)
{
    static const QStringList roots{"Иван", "Петр", "Сидор", "Кузнец", "Смирн", "Орл", "Lee"};
    CardRecord record;
    record.setText(CardField::Surname, roots[i % roots.size()] + QStringLiteral("ов%1").arg(i));
    record.setText(CardField::GivenNames, QStringLiteral("Иван Петрович"));
    record.setText(CardField::Organization, QStringLiteral("ООО «Ромашка», отдел %1").arg(i % 97));
    record.setText(CardField::Position, QStringLiteral("Ведущий инженер"));
    record.setText(CardField::Phone, QStringLiteral("+7 495 123-45-67\r\n+7 916 765-43-21"));
    record.setText(CardField::BirthDate,
                   QStringLiteral("%1.03.1970").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
    record.setText(CardField::EMail, QStringLiteral("user%1@example.ru").arg(i));
    record.setText(
        CardField::Address,
        QStringLiteral("Россия, 101000, г. Москва, ул. Мясницкая, д. %1, офис 2").arg(i));
    record.setText(CardField::Comments, QStringLiteral("Встречались на выставке"));
    record.setRecordNo(i);
    return record;
}

double timed(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint32 count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString cardFileName = dir.filePath(QStringLiteral("kardoli.kcf"));
    const QString vcardName = dir.filePath(QStringLiteral("all.vcf"));
    {
        QFile out(cardFileName);
        if (!out.open(QIODevice::WriteOnly))
            giveUp("cannot write the card file");
        for (qint32 i = 0; i < count; ++i)
            out.write(generatedCard(i).bytes().toByteArray());
    }
    CardFile file;
    file.bind(cardFileName);
    file.openExisting();

    const double exportMs = timed([&] {
        if (!exportCardFileToVCard(vcardName, file))
            giveUp("export failed");
    });
    QFile vcf(vcardName);
    if (!vcf.open(QIODevice::ReadOnly))
        giveUp("cannot read the export");
    const QByteArray bytes = vcf.readAll();
    VCardReadResult read;
    const double readMs = timed([&] { read = readVCards(bytes); });
    if (read.contacts.size() != count)
        giveUp("the export does not read back");

    QList<VCardContact> fresh;
    for (qint32 i = 0; i < 1000; ++i) {
        VCardContact contact = read.contacts[i];
        fieldText(contact.fields, CardField::Surname) += QStringLiteral("-новый");
        fresh.append(contact);
    }
    ImportReport report;
    const double importMs = timed([&] { report = importContacts(file, fresh); });
    if (report.added != 1000 || file.recordCount() != count + 1000)
        giveUp("the import did not add the cards");

    std::printf("cards: %d, card file %.0f MiB, vCard file %.0f MiB\n", count,
                double(QFileInfo(cardFileName).size()) / (1 << 20),
                double(bytes.size()) / (1 << 20));
    std::printf("export of every card:          %8.0f ms\n", exportMs);
    std::printf("reading the vCard file:        %8.0f ms\n", readMs);
    std::printf("import of 1000 cards:          %8.0f ms\n", importMs);
    return 0;
}
