// Recognition: pictures of paper cards, chosen or dropped, read off the window's thread; each
// card read is shown in the add state to be checked and saved, or dropped, then the next follows.

#include "ui/tform1.h"

#include "platform/dialogs.h"
#include "recognition/fieldrules.h"
#include "recognition/recognitionservice.h"

#include <QAction>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <array>
#include <utility>

namespace {

const QString RecognizeCaption = QStringLiteral("Распознавание визитки");

// How often the waiting window gives the progress dialog a look, as a job on its thread would.
constexpr int RecognitionTickMs = 40;

QString imageFilter()
{
    QStringList patterns;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(suffix));
    return QStringLiteral("Изображения (%1);;Все файлы (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

QStringList draggedImageFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QUrl& url : data->urls()) {
        const QString file = url.toLocalFile();
        const QByteArray suffix = file.section(QLatin1Char('.'), -1).toLower().toLatin1();
        if (url.isLocalFile() && file.contains(QLatin1Char('.')) && formats.contains(suffix))
            files.append(file);
    }
    return files;
}

void TForm1::createRecognitionItems(QMenu* fileMenu)
{
    m_recognizeAction = fileMenu->addAction(QStringLiteral("Распознать визитку…"));
    m_recognizeAction->setObjectName(QStringLiteral("Recognize"));
    connect(m_recognizeAction, &QAction::triggered, this,
            [this] { guarded([this] { RecognizeClick(); }); });
}

bool TForm1::startRecognitionJob()
{
    if (m_recognitionJob)
        return true;
    QString error;
    RecognitionModule* recognition = recognitionservice::module(&error);
    if (!recognition) {
        m_dialogs.message(this, {error, RecognizeCaption, MessageIcon::Error, MessageButton::Ok,
                                 MessageButton::Ok});
        return false;
    }
    m_recognitionJob = recognition->newQueue([this] {
        // A card that comes while the progress dialog looks at the events waits for it to return.
        if (m_recognitionTicking)
            m_recognitionArrived = true;
        else
            guarded([this] { showNextRecognized(); });
    });
    return true;
}

void TForm1::connectRecognition()
{
    m_recognitionTimer = new QTimer(this);
    m_recognitionTimer->setInterval(RecognitionTickMs);
    connect(m_recognitionTimer, &QTimer::timeout, this, &TForm1::recognitionTick);
    // After the buttons' own handlers: a saved or dropped card makes way for the next one;
    // going back to the cards stops the run.
    connect(m_writeButton, &QToolButton::clicked, this, [this] {
        if (m_recognitionShown && m_session.state() == CardSession::State::View)
            guarded([this] { showNextRecognized(); });
    });
    connect(m_clearButton, &QToolButton::clicked, this, [this] {
        if (!m_recognitionShown || m_session.state() != CardSession::State::Add)
            return;
        guarded([this] {
            SpdBtnKardoliClick();
            showNextRecognized();
        });
    });
    connect(m_kardoliButton, &QToolButton::clicked, this, [this] {
        if (m_recognitionShown && m_recognitionJob)
            m_recognitionJob->stop();
        m_recognitionShown = false;
    });
}

void TForm1::RecognizeClick()
{
    // The engine's module first: a user without it is told before choosing pictures.
    if (m_session.state() != CardSession::State::View || !startRecognitionJob())
        return;
    const QStringList files =
        m_dialogs.openFiles(this, {imageFilter(), QString(), QString(), false});
    recognizeImages(files);
}

void TForm1::recognizeImages(const QStringList& fileNames)
{
    if (m_session.state() != CardSession::State::View || fileNames.isEmpty() ||
        !m_session.file().isOpen())
        return;
    if (!startRecognitionJob())
        return;
    m_recognitionJob->add(fileNames);
    waitForRecognition();
}

void TForm1::waitForRecognition()
{
    if (m_recognitionProgress || !m_recognitionJob || !m_recognitionJob->busy())
        return;
    const QString picture = QFileInfo(m_recognitionJob->currentPicture()).fileName();
    m_recognitionProgress = m_dialogs.showProgress(
        this,
        {RecognizeCaption, QStringLiteral("Читается визитка на изображении «%1».").arg(picture)});
    m_recognitionTimer->start();
}

void TForm1::recognitionTick()
{
    if (!m_recognitionProgress)
        return;
    // The engine runs on its own thread; only the step it reached crosses over, and a cancel
    // goes back as a stop of the job, which the engine sees at its next look.
    m_recognitionTicking = true;
    const bool goOn =
        m_recognitionProgress->advance(m_recognitionJob->stepsDone(), RecognitionQueue::StepsTotal);
    m_recognitionTicking = false;
    if (!goOn) {
        m_recognitionJob->stop();
        m_recognitionArrived = false;
        endRecognitionWait();
        return;
    }
    if (std::exchange(m_recognitionArrived, false))
        guarded([this] { showNextRecognized(); });
}

void TForm1::endRecognitionWait()
{
    m_recognitionTimer->stop();
    m_recognitionProgress.reset();
}

void TForm1::showNextRecognized()
{
    // One card at a time: the next waits until the one shown is saved or dropped.
    endRecognitionWait();
    if (m_session.state() != CardSession::State::View || !m_recognitionJob)
        return;
    m_recognitionShown = false;
    while (m_session.state() == CardSession::State::View) {
        const std::optional<RecognitionQueue::Result> next = m_recognitionJob->takeNext();
        if (!next) {
            waitForRecognition();
            return;
        }
        if (!next->error.isEmpty()) {
            m_dialogs.message(this, {next->error, RecognizeCaption, MessageIcon::Warning,
                                     MessageButton::Ok, MessageButton::Ok});
            continue;
        }
        BitBtnAddClick();
        // Each text cut to its field as "Записать" stores it; a field not found keeps its
        // placeholder.
        const CardFields shown = cardFieldsFromRecord(cardRecordFromFields(next->fields));
        const std::array<QString, 9> texts{shown.organization, shown.surname, shown.givenNames,
                                           shown.position,     shown.address, shown.phone,
                                           shown.comments,     QString(),     shown.email};
        for (int i = 0; i < int(texts.size()); ++i)
            if (!texts[std::size_t(i)].isEmpty())
                setEditorText(i, texts[std::size_t(i)]);
        m_recognitionShown = true;
        return;
    }
}
