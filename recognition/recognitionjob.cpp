/*
 * Recognizes queued card pictures one at a time on the worker thread the constructor starts, so
 * the caller's thread never waits for the engine. add() appends file names and wakes run(), which
 * loads each image, recognizes it and appends a Result that takeNext() hands out in the same
 * order. All queues and reading state are shared under m_mutex, while the step counter is atomic
 * so stepsDone() needs no lock. stop() empties both queues and advances m_generation, which makes
 * the picture in progress stale: its StopWatch cancels it and run() drops its result.
 */
#include "recognition/recognitionjob.h"

#include "recognition/cardrecognizer.h"
#include "recognition/imageinput.h"
#include "store/jobprogress.h"

#include <QMetaObject>

#include <functional>

namespace {

// Tells the engine to give up once the job has been stopped or is being destroyed, and keeps
// the step reached where the window's thread can read it.
class StopWatch : public JobProgress
{
public:
    // The counter is held by reference, so the job's m_stepsDone must outlive the watch; run()
    // makes one on its stack per picture.
    StopWatch(std::stop_token stop, const std::function<bool()>& stale,
              std::atomic<qint64>& stepsDone)
        : m_stop(std::move(stop)), m_stale(stale), m_stepsDone(stepsDone)
    {
    }
    // The recognizer calls this as it works. Only a positive total stores `done`. False, meaning
    // give up, comes once the thread's stop is requested or stop() has advanced the generation
    // since this picture was taken.
    bool advance(qint64 done, qint64 total) override
    {
        if (total > 0)
            m_stepsDone.store(done);
        return !m_stop.stop_requested() && !m_stale();
    }

private:
    std::stop_token m_stop;
    std::function<bool()> m_stale;
    std::atomic<qint64>& m_stepsDone;
};

} // namespace

// m_thread is the last member, so every field run() touches is constructed before the thread
// starts.
RecognitionJob::RecognitionJob(QObject* parent)
    : QObject(parent), m_thread([this](std::stop_token stop) { run(std::move(stop)); })
{
}

// After request_stop, the wait in run() returns and a picture being read is cancelled through
// StopWatch, so join returns once that picture ends; its result is dropped.
RecognitionJob::~RecognitionJob()
{
    m_thread.request_stop();
    m_wake.notify_all();
    m_thread.join();
}

void RecognitionJob::add(const QStringList& fileNames)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting.insert(m_waiting.end(), fileNames.begin(), fileNames.end());
    }
    m_wake.notify_all();
}

// Nothing is woken, since nothing was added. The thread notices the new generation at the
// recognizer's next step.
void RecognitionJob::stop()
{
    std::lock_guard lock(m_mutex);
    m_waiting.clear();
    m_results.clear();
    ++m_generation;
}

QString RecognitionJob::currentPicture() const
{
    std::lock_guard lock(m_mutex);
    // The generation check hides a picture given up by stop() but still winding down. Example:
    // reading a.png in generation 0, stop() makes it 1 and empties the queue, so the answer is
    // empty.
    if (m_reading && m_readingGeneration == m_generation)
        return m_readingPicture;
    return m_waiting.empty() ? QString() : m_waiting.front();
}

std::optional<RecognitionJob::Result> RecognitionJob::takeNext()
{
    std::lock_guard lock(m_mutex);
    if (m_results.empty())
        return std::nullopt;
    Result next = std::move(m_results.front());
    m_results.pop_front();
    return next;
}

bool RecognitionJob::busy() const
{
    std::lock_guard lock(m_mutex);
    // m_reading counts even for a stale picture, so busy() stays true after stop() until that
    // picture ends.
    return m_reading || !m_waiting.empty() || !m_results.empty();
}

void RecognitionJob::run(std::stop_token stop)
{
    // Made on this thread at the first picture: loading the engine takes a moment.
    std::optional<CardRecognizer> recognizer;
    while (true) {
        QString fileName;
        quint64 generation = 0;
        {
            std::unique_lock lock(m_mutex);
            // False only when stop is requested while nothing waits, which ends the thread.
            if (!m_wake.wait(lock, stop, [this] { return !m_waiting.empty(); }))
                return;
            fileName = m_waiting.front();
            m_waiting.pop_front();
            // Taken under the same lock as the name, so a stop() either clears the name first or
            // makes this generation stale afterwards.
            generation = m_generation;
            m_reading = true;
            m_readingPicture = fileName;
            m_readingGeneration = generation;
            m_stepsDone.store(0);
        }
        Result result{fileName, {}, {}};
        const auto stale = [this, generation] {
            std::lock_guard lock(m_mutex);
            return m_generation != generation;
        };
        StopWatch watch(stop, stale, m_stepsDone);
        try {
            if (!recognizer)
                recognizer.emplace();
            const imageinput::LoadedImage loaded = imageinput::load(fileName);
            if (!recognizer->isReady())
                result.error = recognizer->errorString() + QLatin1Char('.');
            else if (loaded.image.isNull())
                result.error = loaded.error;
            else
                result.fields = recognizer->recognize(loaded.image, &watch).fields;
            // A read that raised no error but gave only empty fields is reported as holding no
            // card text.
            if (result.error.isEmpty() && result.fields == CardFields())
                result.error = noCardTextMessage(fileName);
        } catch (const JobCancelled&) {
        }
        {
            std::lock_guard lock(m_mutex);
            m_reading = false;
            // Cancellation happens only when one of these is true, and neither ever turns back, so
            // a cancelled partial result is never queued.
            if (m_generation != generation || stop.stop_requested())
                continue;
            m_results.push_back(std::move(result));
        }
        // Queued on the job's thread after the lock is released: one signal for each result
        // pushed.
        QMetaObject::invokeMethod(
            this, [this] { emit resultReady(); }, Qt::QueuedConnection);
    }
}
