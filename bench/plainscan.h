#pragma once

// The baseline every benchmark measures against: the least work any job over the card file must
// do. The format has no index, so a job that lists, finds or writes out cards reads the whole
// file at least once; this reads it in large blocks and decodes each record's surname and given
// names where they lie in the read buffer, nothing copied. A job's figure is reported as a
// ratio to this scan taken in the same rounds, in processor time, so the load of a shared
// machine hits both alike.

#include "store/cardformat.h"
#include "store/cp1251.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace benchbaseline {

// Wall and processor time (user and system, every thread of the process) of one measurement.
struct Times
{
    double wallMs = 0;
    double cpuMs = 0;
};

inline double clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Starts at construction; elapsed() tells both clocks since then.
class Stopwatch
{
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall = clockMs(CLOCK_MONOTONIC);
        m_cpu = clockMs(CLOCK_PROCESS_CPUTIME_ID);
    }
    Times elapsed() const
    {
        return {clockMs(CLOCK_MONOTONIC) - m_wall, clockMs(CLOCK_PROCESS_CPUTIME_ID) - m_cpu};
    }

private:
    double m_wall = 0;
    double m_cpu = 0;
};

// Opens the card file, reads every whole record and decodes its surname and given names.
// Throws std::runtime_error when the file cannot be read or holds another number of records.
inline Times plainScan(const QString& fileName, qint64 expectedRecords)
{
    using namespace cardformat;
    const Stopwatch watch;
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("the plain scan cannot open the card file");
    constexpr qint64 BlockRecords = 1424; // just under 1 MiB a read
    std::vector<char> block(std::size_t(BlockRecords * RecordSize));
    qint64 records = 0;
    qint64 characters = 0; // used below, so the compiler cannot drop the decoding
    qint64 filled = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block.data() + filled, block.size() - std::size_t(filled));
        if (n < 0) {
            ::close(fd);
            throw std::runtime_error("the plain scan cannot read the card file");
        }
        filled += n;
        const qint64 whole = filled / RecordSize;
        for (qint64 i = 0; i < whole; ++i) {
            const char* record = block.data() + i * RecordSize;
            for (const CardField field : {CardField::Surname, CardField::GivenNames}) {
                const FieldLayout& f = layout(field);
                const int length =
                    std::min<int>(static_cast<unsigned char>(record[f.offset]), f.capacity);
                characters += cp1251::decode(QByteArrayView(record + f.offset + 1, length)).size();
            }
        }
        records += whole;
        const qint64 rest = filled - whole * RecordSize;
        std::copy_n(block.data() + whole * RecordSize, rest, block.data());
        filled = rest;
        if (n == 0)
            break;
    }
    ::close(fd);
    const Times times = watch.elapsed();
    if (records != expectedRecords || characters <= records)
        throw std::runtime_error("the plain scan read another number of records");
    return times;
}

} // namespace benchbaseline
