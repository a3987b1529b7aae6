#include "interchange/vcardimport.h"

#include "store/cardfile.h"
#include "store/cardfilemessages.h"
#include "store/cardlistkey.h"
#include "store/cp1251.h"

#include <QSaveFile>
#include <QSet>

using Code = CardFileError::Code;

namespace {

// At most this many lines of details in the summary; the rest are counted.
constexpr qsizetype MaxDetailLines = 20;

QString cardName(const CardFieldTexts& fields, qsizetype index)
{
    const QString name = (fieldText(fields, CardField::Surname).trimmed() + QLatin1Char(' ') +
                          fieldText(fields, CardField::GivenNames).trimmed())
                             .trimmed();
    if (!name.isEmpty())
        return name;
    const QString organization = fieldText(fields, CardField::Organization).trimmed();
    if (!organization.isEmpty())
        return QStringLiteral("визитка %1 («%2»)").arg(index + 1).arg(organization);
    return QStringLiteral("визитка %1").arg(index + 1);
}

// The record a save would store for these texts, and what was changed on the way.
CardRecord recordOf(const CardFieldTexts& fields, QStringList& changes)
{
    CardRecord record;
    QStringList replaced;
    for (int f = 0; f < cardformat::FieldCount; ++f) {
        const CardField field = CardField(f);
        const QString& text = fieldText(fields, field);
        const int capacity = cardformat::layout(field).capacity;
        if (text.size() > capacity)
            changes.append(QStringLiteral("«%1»: текст обрезан до %2 знаков")
                               .arg(fieldCaption(field))
                               .arg(capacity));
        if (cp1251::firstUnencodable(QStringView(text).left(capacity)) >= 0)
            replaced.append(QStringLiteral("«%1»").arg(fieldCaption(field)));
        record.setText(field, text);
    }
    if (!replaced.isEmpty())
        changes.append(QStringLiteral("знаки, которых нет в Windows-1251, заменены на «?» (%1)")
                           .arg(replaced.join(QStringLiteral(", "))));
    return record;
}

std::unique_ptr<QSaveFile> plainSaveFile(const QString& fileName)
{
    return std::make_unique<QSaveFile>(fileName);
}

void writeRecord(QSaveFile& out, const CardRecord& record, const QString& cardFileName)
{
    const QByteArrayView bytes = record.bytes();
    if (out.write(bytes.data(), bytes.size()) != bytes.size())
        throw cardfilemessages::error(Code::WriteFailed, cardFileName, out.errorString());
}

QString withDetails(const QString& heading, const QStringList& details)
{
    QString text = heading;
    for (qsizetype i = 0; i < details.size() && i < MaxDetailLines; ++i)
        text += QStringLiteral("\n  ") + details[i];
    if (details.size() > MaxDetailLines)
        text += QStringLiteral("\n  … и ещё %1.").arg(details.size() - MaxDetailLines);
    return text;
}

} // namespace

ImportReport importContacts(CardFile& file, const QList<VCardContact>& contacts,
                            const SaveFileFactory& makeSaveFile)
{
    const QString cardFileName = file.fileName();
    const qint64 count = file.recordCount(); // NotOpen when no card file is open
    if (file.isReadOnly())
        throw cardfilemessages::error(Code::WriteFailed, cardFileName,
                                      QStringLiteral("файл открыт только для чтения"));

    // The duplicate check's form of every stored card, in one scan.
    QSet<QByteArray> names;
    names.reserve(qsizetype(count));
    file.forEachRecord([&](qint64, const CardRecord& record) {
        names.insert(joinedNames(record));
        return true;
    });

    ImportReport report;
    QList<CardRecord> added;
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        const VCardContact& contact = contacts[i];
        const QString name = cardName(contact.fields, i);
        if (fieldText(contact.fields, CardField::Surname).trimmed().isEmpty()) {
            report.skipped.append(QStringLiteral("%1: нет фамилии").arg(name));
            continue;
        }
        QStringList changes = contact.notes;
        CardRecord record = recordOf(contact.fields, changes);
        const QByteArray joined = joinedNames(record);
        if (names.contains(joined)) {
            report.skipped.append(QStringLiteral("%1: такая визитка уже есть").arg(name));
            continue;
        }
        names.insert(joined);
        record.setRecordNo(qint32(count + added.size()));
        added.append(record);
        if (!changes.isEmpty())
            report.changed.append(name + QStringLiteral(": ") + changes.join(QStringLiteral("; ")));
    }
    if (added.isEmpty())
        return report;

    // The stored cards as they are, then the new ones, into a file beside the card file that
    // replaces it only when every byte is on disk.
    const std::unique_ptr<QSaveFile> out =
        makeSaveFile ? makeSaveFile(cardFileName) : plainSaveFile(cardFileName);
    if (!out->open(QIODevice::WriteOnly))
        throw cardfilemessages::error(Code::WriteFailed, cardFileName, out->errorString());
    qint64 copied = 0;
    file.forEachRecord([&](qint64, const CardRecord& record) {
        writeRecord(*out, record, cardFileName);
        ++copied;
        return true;
    });
    if (copied != count) { // the file changed under us
        out->cancelWriting();
        throw cardfilemessages::error(Code::ReadFailed, cardFileName,
                                      QStringLiteral("файл изменился во время импорта"));
    }
    for (const CardRecord& record : added)
        writeRecord(*out, record, cardFileName);
    if (!out->commit())
        throw cardfilemessages::error(Code::WriteFailed, cardFileName, out->errorString());
    report.added = int(added.size());
    // The open handle still reads the replaced file. The cards are in; a failure now only
    // means the file cannot be used until it is opened again.
    file.bind(cardFileName);
    try {
        file.openExisting();
    } catch (const CardFileError& error) {
        report.reopenError = error.message();
    }
    return report;
}

QString importReportText(const ImportReport& report)
{
    QString text = QStringLiteral("Добавлено визиток: %1.").arg(report.added);
    if (!report.skipped.isEmpty())
        text += QLatin1Char('\n') +
                withDetails(QStringLiteral("Пропущено: %1.").arg(report.skipped.size()),
                            report.skipped);
    if (!report.changed.isEmpty())
        text +=
            QLatin1Char('\n') +
            withDetails(QStringLiteral("Добавлено с изменениями: %1.").arg(report.changed.size()),
                        report.changed);
    if (!report.reopenError.isEmpty())
        text += QLatin1Char('\n') + report.reopenError;
    return text;
}
