#pragma once

// Card pictures recognized one after another on a thread of their own, so a window stays
// responsive: pictures go in, results come out in the same order, announced on the thread that
// made the job.

#include "recognition/fieldrules.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

class RecognitionJob : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        QString fileName;
        CardFields fields;
        QString error; // why the picture could not be read, in Russian; empty when it was
    };

    explicit RecognitionJob(QObject* parent = nullptr);
    ~RecognitionJob() override; // stops and waits for the thread

    // Adds pictures to read after those already waiting.
    void add(const QStringList& fileNames);
    // Drops what waits and what was read but not taken; the picture being read is given up.
    void stop();
    // The next result in order, when it is ready.
    std::optional<Result> takeNext();
    // Pictures waiting, being read, or read and not taken.
    bool busy() const;
    // The picture being read and not given up, or else the next to be read; empty when none.
    QString currentPicture() const;
    // How far the picture being read has come: `done` of `total` steps, from any thread.
    qint64 stepsDone() const { return m_stepsDone.load(); }
    static constexpr qint64 StepsTotal = 4;

signals:
    // A result is ready to take.
    void resultReady();

private:
    void run(std::stop_token stop);

    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<QString> m_waiting;
    std::deque<Result> m_results;
    bool m_reading = false;
    QString m_readingPicture;
    quint64 m_readingGeneration = 0;
    std::atomic<qint64> m_stepsDone{0};
    quint64 m_generation = 0; // a stop makes the picture being read belong to an old one
    std::jthread m_thread;
};
