#include "interchange/vcardfile.h"

#include "interchange/vcardwriter.h"
#include "store/cardfile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

QString shownName(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

QString withoutFullStop(QString reason)
{
    reason = reason.trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

QString failedToWrite(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Не удалось записать файл \"%1\": %2.")
        .arg(shownName(fileName), withoutFullStop(reason));
}

} // namespace

QString exportVCardFile(const QString& fileName, const QList<CardRecord>& cards)
{
    const QByteArray bytes = writeVCards(cards);
    QSaveFile out(fileName);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return {};
    return failedToWrite(fileName, out.errorString());
}

QString exportCardFileToVCard(const QString& fileName, CardFile& file)
{
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return failedToWrite(fileName, out.errorString());
    bool written = true;
    try {
        file.forEachRecord([&](qint64, const CardRecord& record) {
            const QByteArray bytes = writeVCard(record);
            written = out.write(bytes) == bytes.size();
            return written;
        });
    } catch (const CardFileError& error) {
        return error.message(); // the unfinished file is discarded
    }
    if (written && out.commit())
        return {};
    return failedToWrite(fileName, out.errorString());
}

VCardFileImport importVCardFile(CardFile& file, const QString& vcardFileName,
                                const SaveFileFactory& makeSaveFile)
{
    VCardFileImport result;
    QFile in(vcardFileName);
    if (!in.open(QIODevice::ReadOnly)) {
        result.status = VCardFileImport::Status::Unreadable;
        result.message = QStringLiteral("Не удалось прочитать файл \"%1\": %2.")
                             .arg(shownName(vcardFileName), withoutFullStop(in.errorString()));
        return result;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        result.status = VCardFileImport::Status::Unreadable;
        result.message = QStringLiteral("Не удалось прочитать файл \"%1\": %2.")
                             .arg(shownName(vcardFileName), withoutFullStop(in.errorString()));
        return result;
    }
    const VCardReadResult read = readVCards(bytes);
    if (!read.isVCard) {
        result.status = VCardFileImport::Status::NotVCard;
        result.message = QStringLiteral("Файл \"%1\" не содержит визиток в формате vCard.\n"
                                        "Ничего не добавлено.")
                             .arg(shownName(vcardFileName));
        return result;
    }
    try {
        result.report = importContacts(file, read.contacts, makeSaveFile);
        result.message = importReportText(result.report);
    } catch (const CardFileError& error) {
        result.status = VCardFileImport::Status::Failed;
        result.message = error.message() + QStringLiteral("\nНичего не добавлено, файл с "
                                                          "визитками не изменён.");
    }
    return result;
}
