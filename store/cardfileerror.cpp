/*
 * Builds CardFileError values and the Russian texts they carry. The constructor keeps the code,
 * the text and the errno. text() chooses a sentence per code, showing the file name with native
 * separators and the detail trimmed of blanks and trailing full stops. Codes with a sentence of
 * their own return it at once; the others leave a pattern naming the file, to which ": reason." is
 * added after the switch. systemError() takes its detail from fileio::reason of the errno and
 * keeps the errno in the error it returns.
 */
#include "store/cardfileerror.h"

#include "store/cardfilemessages.h"

#include "store/fileio.h"

#include <QDir>

// The text is held twice: as the UTF-8 std::string behind what(), and as the QString returned by
// message().
CardFileError::CardFileError(Code code, const QString& message, int systemError)
    : std::runtime_error(message.toStdString()), m_code(code), m_message(message),
      m_systemError(systemError)
{
}

namespace cardfilemessages {

QString text(CardFileError::Code code, const QString& fileName, const QString& detail)
{
    using Code = CardFileError::Code;
    const QString name = QDir::toNativeSeparators(fileName);
    QString reason = detail.trimmed();
    // Every trailing full stop goes, so "Disk full.." becomes "Disk full", and the single closing
    // stop added below is never doubled.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);

    QString pattern;
    // Returning cases finish the sentence themselves; cases that break only set the pattern.
    switch (code) {
    case Code::NotOpen:
        // An empty name means no file was bound, so the sentence names none.
        if (name.isEmpty())
            return QStringLiteral("Файл с визитками не открыт.");
        return QStringLiteral("Файл \"%1\" не открыт.").arg(name);
    case Code::OpenFailed:
        pattern = QStringLiteral("Не удалось открыть файл \"%1\"");
        break;
    case Code::CreateFailed:
        pattern = QStringLiteral("Не удалось создать файл \"%1\"");
        break;
    case Code::ReadFailed:
        pattern = QStringLiteral("Ошибка чтения файла \"%1\"");
        break;
    case Code::WriteFailed:
        // The reason leads: "Нет места на диске: …" is what the user must read first.
        if (reason.isEmpty())
            return QStringLiteral("Ошибка записи в файл \"%1\".").arg(name);
        return QStringLiteral("%2: не удалось записать в файл \"%1\". Файл остался прежним.")
            .arg(name, reason);
    case Code::SeekFailed:
        pattern = QStringLiteral("Ошибка позиционирования в файле \"%1\"");
        break;
    case Code::NotRegular:
        return QStringLiteral("\"%1\" — не обычный файл, а %2. Открыть его как файл с "
                              "визитками нельзя.")
            .arg(name, reason);
    case Code::TooLarge:
        return QStringLiteral("Файл \"%1\" слишком велик: в нём больше 2147483648 записей. "
                              "Открыть его как файл с визитками нельзя.")
            .arg(name);
    case Code::Locked:
        return QStringLiteral("Файл \"%1\" уже открыт для записи в другом окне программы.")
            .arg(name);
    case Code::Replaced:
        return QStringLiteral("Файл \"%1\" заменён или удалён другой программой. Ничего не "
                              "записано; файл открыт заново по имени, повторите действие.")
            .arg(name);
    case Code::Changed:
        return QStringLiteral("Визитка в файле \"%1\" изменилась после того, как была "
                              "показана. Ничего не записано; выберите визитку заново.")
            .arg(name);
    case Code::PastEnd:
        // Here the detail is the record number, not a reason.
        return QStringLiteral("Запись %2 лежит за концом файла \"%1\".").arg(name, reason);
    }
    // Only OpenFailed, CreateFailed, ReadFailed and SeekFailed get here. Lowering needs an
    // upper-case letter followed by a lower-case one, so an all-capitals word such as "EIO" is
    // kept as it is.
    QString message = pattern.arg(name);
    // After a colon a system phrase ("Нет прав доступа") goes on in lower case.
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower())
        reason[0] = reason[0].toLower();
    if (!reason.isEmpty())
        message += QStringLiteral(": ") + reason;
    // For example, OpenFailed with "Permission denied." gives: Не удалось открыть файл "x":
    // permission denied.
    return message + QLatin1Char('.');
}

CardFileError systemError(CardFileError::Code code, const QString& fileName, int error)
{
    // The errno goes both into the text and into the error, so systemError() can be read back by
    // the caller.
    return CardFileError(code, text(code, fileName, fileio::reason(error)), error);
}

} // namespace cardfilemessages
