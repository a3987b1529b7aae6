// Recognition: pictures of paper cards, chosen or dropped, read off the window's thread; each
// card read is shown in the add state to be checked and saved, or dropped, then the next follows.

#include "ui/tform1.h"

#include "platform/dialogs.h"
#include "recognition/fieldrules.h"
#include "recognition/recognitionjob.h"

#include <QAction>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include <array>

namespace {

const QString RecognizeCaption = QStringLiteral("Распознавание визитки");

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

void TForm1::connectRecognition()
{
    m_recognitionJob = new RecognitionJob(this);
    connect(m_recognitionJob, &RecognitionJob::resultReady, this,
            [this] { guarded([this] { showNextRecognized(); }); });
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
        if (m_recognitionShown)
            m_recognitionJob->stop();
        m_recognitionShown = false;
    });
}

void TForm1::RecognizeClick()
{
    if (m_session.state() != CardSession::State::View)
        return;
    const QStringList files =
        m_dialogs.openFiles(this, {imageFilter(), QString(), QString(), false});
    recognizeImages(files);
}

void TForm1::recognizeImages(const QStringList& fileNames)
{
    if (m_session.state() != CardSession::State::View || fileNames.isEmpty() || !m_session.file().isOpen())
        return;
    m_recognitionJob->add(fileNames);
}

void TForm1::showNextRecognized()
{
    // One card at a time: the next waits until the one shown is saved or dropped.
    if (m_session.state() != CardSession::State::View)
        return;
    m_recognitionShown = false;
    while (m_session.state() == CardSession::State::View) {
        const std::optional<RecognitionJob::Result> next = m_recognitionJob->takeNext();
        if (!next)
            return;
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
