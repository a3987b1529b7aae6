#pragma once

// Files and records of the tests' own. A check that fails in here fails the calling test: the
// failure is recorded with its reason, then an exception ends the test function.

#include "store/cardrecord.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>

#include <stdexcept>

namespace testfiles {

[[noreturn]] inline void fail(const QString& what)
{
    QTest::qFail(qPrintable(what), __FILE__, __LINE__);
    throw std::runtime_error(what.toStdString());
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write the test file %1: %2").arg(path, file.errorString()));
}

// The file's bytes; empty when it does not exist.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray bytesOf(const QList<CardRecord>& records)
{
    QByteArray bytes;
    for (const CardRecord& record : records)
        bytes += record.bytes().toByteArray();
    return bytes;
}

} // namespace testfiles
