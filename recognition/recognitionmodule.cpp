// The module that holds the OCR engine: the recognition service's classes over CardRecognizer
// and RecognitionJob.

#include "recognition/cardrecognizer.h"
#include "recognition/imageinput.h"
#include "recognition/recognitionjob.h"
#include "recognition/recognitionservice.h"

namespace {

// Wraps one CardRecognizer and the image from the last open(). Each open() replaces that image
// with what loading produced, a null image on failure, and recognize() always works on it.
class Reader final : public CardPictureReader
{
public:
    QString engineProblem() const override
    {
        return m_recognizer.isReady() ? QString() : m_recognizer.errorString();
    }
    QString open(const QString& fileName) override
    {
        imageinput::LoadedImage loaded = imageinput::load(fileName);
        m_image = loaded.image;
        return m_image.isNull() ? loaded.error : QString();
    }
    CardFields recognize(JobProgress* progress) override
    {
        return m_recognizer.recognize(m_image, progress).fields;
    }
    QString noCardTextMessage(const QString& fileName) const override
    {
        return ::noCardTextMessage(fileName);
    }

private:
    CardRecognizer m_recognizer;
    QImage m_image;
};

// Forwards each call to the owned RecognitionJob and copies its Result field by field into the
// interface's own Result, so callers never see RecognitionJob.
class Queue final : public RecognitionQueue
{
public:
    explicit Queue(std::function<void()> resultReady)
    {
        // m_job is the context, so the callback runs on m_job's thread, and the connection ends
        // when m_job is destroyed with the Queue.
        QObject::connect(&m_job, &RecognitionJob::resultReady, &m_job, std::move(resultReady));
    }
    void add(const QStringList& fileNames) override { m_job.add(fileNames); }
    void stop() override { m_job.stop(); }
    std::optional<Result> takeNext() override
    {
        std::optional<RecognitionJob::Result> next = m_job.takeNext();
        if (!next)
            return std::nullopt;
        return Result{next->fileName, next->fields, next->error};
    }
    bool busy() const override { return m_job.busy(); }
    QString currentPicture() const override { return m_job.currentPicture(); }
    qint64 stepsDone() const override { return m_job.stepsDone(); }

private:
    RecognitionJob m_job;
};

// The same constant is defined in two headers. This keeps the progress scale the window uses equal
// to the job's at compile time.
static_assert(RecognitionQueue::StepsTotal == RecognitionJob::StepsTotal);

class Module final : public RecognitionModule
{
public:
    std::unique_ptr<CardPictureReader> newReader() override { return std::make_unique<Reader>(); }
    std::unique_ptr<RecognitionQueue> newQueue(std::function<void()> resultReady) override
    {
        return std::make_unique<Queue>(std::move(resultReady));
    }
};

} // namespace

// Unmangled with default visibility, so the loader can find it by the name in EntryPoint.
extern "C" __attribute__((visibility("default"))) RecognitionModule*
kardolia_recognition_module_v1()
{
    // A function-local static is built once, on the first call, and lasts until the process exits.
    static Module module;
    return &module;
}
