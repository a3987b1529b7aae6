#include "store/cardfileerror.h"

#include "store/cardfilemessages.h"

#include <QDir>

CardFileError::CardFileError(Code code, const QString& message)
    : std::runtime_error(message.toStdString()), m_code(code), m_message(message)
{
}

namespace cardfilemessages {

QString text(CardFileError::Code code, const QString& fileName, const QString& detail)
{
    using Code = CardFileError::Code;
    const QString name = QDir::toNativeSeparators(fileName);
    QString reason = detail.trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);

    QString pattern;
    switch (code) {
    case Code::NotOpen:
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
        pattern = QStringLiteral("Ошибка записи в файл \"%1\"");
        break;
    case Code::SeekFailed:
        pattern = QStringLiteral("Ошибка позиционирования в файле \"%1\"");
        break;
    case Code::PastEnd:
        return QStringLiteral("Запись %2 лежит за концом файла \"%1\".").arg(name, reason);
    }
    QString message = pattern.arg(name);
    if (!reason.isEmpty())
        message += QStringLiteral(": ") + reason;
    return message + QLatin1Char('.');
}

} // namespace cardfilemessages
