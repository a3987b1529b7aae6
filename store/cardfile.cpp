#include "store/cardfile.h"

#include "store/cardfilemessages.h"

#include <QByteArray>

#include <algorithm>
#include <limits>

using cardformat::RecordSize;
using Code = CardFileError::Code;

namespace {

// Records per read of forEachRecord: 256 · 736 bytes = 184 KiB.
constexpr qint64 BlockRecords = 256;

QString readOnlyReason()
{
    return QStringLiteral("файл открыт только для чтения");
}

} // namespace

void CardFile::bind(const QString& fileName)
{
    close();
    m_fileName = fileName;
}

void CardFile::openExisting()
{
    close();
    m_file.setFileName(m_fileName);
    // ExistingOnly: a missing card file is an error, never created here.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        fail(Code::OpenFailed, m_file.errorString());
    m_readOnly = false;
}

void CardFile::openReadOnly()
{
    close();
    m_file.setFileName(m_fileName);
    if (!m_file.open(QIODevice::ReadOnly))
        fail(Code::OpenFailed, m_file.errorString());
    m_readOnly = true;
}

void CardFile::create()
{
    close();
    m_file.setFileName(m_fileName);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        fail(Code::CreateFailed, m_file.errorString());
    m_readOnly = false;
}

void CardFile::close()
{
    if (m_file.isOpen())
        m_file.close();
    m_readOnly = false;
}

bool CardFile::isOpen() const
{
    return m_file.isOpen();
}

bool CardFile::isReadOnly() const
{
    return m_file.isOpen() && m_readOnly;
}

qint64 CardFile::recordCount() const
{
    requireOpen();
    return m_file.size() / RecordSize;
}

void CardFile::seek(qint64 k)
{
    requireOpen();
    if (k < 0 || k > std::numeric_limits<qint64>::max() / RecordSize)
        fail(Code::SeekFailed, QStringLiteral("недопустимый номер записи %1").arg(k));
    if (!m_file.seek(k * RecordSize))
        fail(Code::SeekFailed, m_file.errorString());
}

CardRecord CardFile::readNext()
{
    requireOpen();
    char buffer[RecordSize];
    const qint64 n = m_file.read(buffer, RecordSize);
    if (n != RecordSize) {
        const QString reason = n < 0
                                   ? m_file.errorString()
                                   : QStringLiteral("до конца файла меньше %1 байт (прочитано %2)")
                                         .arg(RecordSize)
                                         .arg(n);
        // Past the short piece, so a scan that goes on finds itself at the end.
        m_file.seek(m_file.size());
        fail(Code::ReadFailed, reason);
    }
    return CardRecord::fromBytes(QByteArrayView(buffer, RecordSize));
}

void CardFile::writeNext(const CardRecord& record)
{
    requireOpen();
    if (m_readOnly)
        fail(Code::WriteFailed, readOnlyReason());
    const QByteArrayView bytes = record.bytes();
    if (m_file.write(bytes.data(), bytes.size()) != bytes.size())
        fail(Code::WriteFailed, m_file.errorString());
    if (!m_file.flush())
        fail(Code::WriteFailed, m_file.errorString());
}

bool CardFile::atEnd() const
{
    requireOpen();
    return m_file.pos() >= m_file.size();
}

CardRecord CardFile::readAt(qint64 k)
{
    seek(k);
    return readNext();
}

void CardFile::writeAt(qint64 k, const CardRecord& record)
{
    requireOpen();
    if (k < 0)
        fail(Code::SeekFailed, QStringLiteral("недопустимый номер записи %1").arg(k));
    if (m_readOnly)
        fail(Code::WriteFailed, readOnlyReason());
    if (k > recordCount())
        fail(Code::PastEnd, QString::number(k));
    seek(k);
    writeNext(record);
}

void CardFile::forEachRecord(const std::function<bool(qint64 index, const CardRecord&)>& visit)
{
    requireOpen();
    const qint64 count = recordCount();
    seek(0);
    QByteArray block(BlockRecords * RecordSize, Qt::Uninitialized);
    qint64 index = 0;
    while (index < count) {
        const qint64 wanted = std::min(BlockRecords, count - index) * RecordSize;
        const qint64 n = m_file.read(block.data(), wanted);
        if (n < 0)
            fail(Code::ReadFailed, m_file.errorString());
        const qint64 whole = n / RecordSize;
        for (qint64 i = 0; i < whole; ++i, ++index) {
            const char* at = block.constData() + i * RecordSize;
            if (!visit(index, CardRecord::fromBytes(QByteArrayView(at, RecordSize))))
                return;
        }
        if (n < wanted) // the file shrank under us: what is left is not a card
            return;
    }
}

void CardFile::requireOpen() const
{
    if (!m_file.isOpen())
        fail(Code::NotOpen, QString());
}

void CardFile::fail(CardFileError::Code code, const QString& reason) const
{
    throw cardfilemessages::error(code, m_fileName, reason);
}
