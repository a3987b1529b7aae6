// The recognizer as itself: the real Tesseract on cards the test renders, and on pictures made
// to hurt a reader (a 1-pixel image, a huge one, a PNG bomb, a cut JPEG, a text file named .jpg,
// a FIFO).

#include "recognition/cardrecognizer.h"
#include "recognition/imageinput.h"
#include "store/jobprogress.h"
#include "tests/cardimages.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <limits>

#include <sys/stat.h>

using namespace cardimages;

namespace {

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + body + crc;
}

// A few hundred bytes that claim 20,000 × 20,000 grey pixels: rows of zeros, deflated.
QByteArray pngBomb()
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(20000, header.data());
    qToBigEndian<quint32>(20000, header.data() + 4);
    header[8] = 8; // bit depth; colour type 0 (grey)
    const QByteArray rows(4 * 20001, '\0');
    const QByteArray deflated = qCompress(rows).mid(4); // zlib stream without Qt's length
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", deflated) + pngChunk("IEND", QByteArray());
}

// A small JPEG whose frame header says 20,000 × 20,000: a reader believing it decodes that much.
QByteArray hugeJpeg()
{
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::white);
    QByteArray bytes = encoded(small, "JPEG");
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return {};
    qToBigEndian<quint16>(20000, bytes.data() + frame + 5);
    qToBigEndian<quint16>(20000, bytes.data() + frame + 7);
    return bytes;
}

class CountingProgress : public JobProgress
{
public:
    explicit CountingProgress(int stopAt) : m_stopAt(stopAt) {}
    bool advance(qint64 done, qint64 total) override
    {
        ++m_calls;
        if (done == 3 && total == 4)
            m_pageReadAt = m_calls;
        return m_calls < m_stopAt;
    }
    int calls() const { return m_calls; }
    // The call that reported the page read, before its numbers are read again.
    int pageReadAt() const { return m_pageReadAt; }

private:
    int m_stopAt;
    int m_calls = 0;
    int m_pageReadAt = 0;
};

} // namespace

class TestCardRecognizer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void renderedCards_data();
    void renderedCards();
    void cleanPhoneDigits_data();
    void cleanPhoneDigits();
    void hostileImages_data();
    void hostileImages();
    void cancel();

private:
    std::unique_ptr<CardRecognizer> m_recognizer;
    QTemporaryDir m_dir;
};

void TestCardRecognizer::initTestCase()
{
    m_recognizer = std::make_unique<CardRecognizer>();
    QVERIFY2(m_recognizer->isReady(), qPrintable(m_recognizer->errorString()));
    QVERIFY(m_dir.isValid());
}

void TestCardRecognizer::renderedCards_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("degradation");
    QTest::addColumn<quint32>("randomStart");
    QTest::addColumn<bool>("everyField");
    QTest::addColumn<int>("quarterTurns");
    // Russian, centred, clean: every field exact.
    QTest::newRow("clean") << 0 << int(Degradation::Clean) << 7u << true << 0;
    // English in two columns photographed at an angle on a table (the benchmark's picture),
    // and from the side: the engine runs the lines of the two columns together ("Head of Sales
    // London NW1 6XE, UK"), and they are parted again.
    QTest::newRow("two columns, rotated photograph")
        << 2 << int(Degradation::Rotation) << 63u << true << 0;
    QTest::newRow("two columns, perspective")
        << 2 << int(Degradation::Perspective) << 7u << false << 0;
    // A logo block, scanned upside down.
    QTest::newRow("upside down") << 3 << int(Degradation::Turn180) << 7u << false << 2;
    // Left-aligned on textured paper, dim and lit from one side, on its side.
    QTest::newRow("dim, on its side") << 1 << int(Degradation::Turn90) << 7u << false << 3;
}

void TestCardRecognizer::renderedCards()
{
    QFETCH(int, card);
    QFETCH(int, degradation);
    QFETCH(quint32, randomStart);
    QFETCH(bool, everyField);
    QFETCH(int, quarterTurns);
    const SampleCard& sample = sampleCards()[card];
    QImage image =
        degrade(renderCard(sample, styleFor(card)), Degradation(degradation), randomStart);
    if (QByteArray(QTest::currentDataTag()).startsWith("dim"))
        image = degrade(image, Degradation::DimUneven, 7);
    const RecognizedCard got = m_recognizer->recognize(image);
    QCOMPARE(got.quarterTurns, quarterTurns);
    const CardFields& want = sample.fields;
    QCOMPARE(got.fields.position, want.position);
    if (everyField) {
        QCOMPARE(got.fields.organization, want.organization);
        QCOMPARE(got.fields.address, want.address);
        QCOMPARE(got.fields.comments, want.comments);
    }
    QCOMPARE(got.fields.surname, want.surname);
    QCOMPARE(got.fields.givenNames, want.givenNames);
    QCOMPARE(got.fields.email, want.email);
    QCOMPARE(got.fields.phone, want.phone);
}

void TestCardRecognizer::cleanPhoneDigits_data()
{
    QTest::addColumn<int>("card");
    for (int card = 0; card < sampleCards().size(); ++card)
        QTest::addRow("%s", qPrintable(sampleCards()[card].nameLine)) << card;
}

// Every phone of every sample card, printed clean, is read digit for digit: a digit misread
// in the page is read again alone.
void TestCardRecognizer::cleanPhoneDigits()
{
    QFETCH(int, card);
    const SampleCard& sample = sampleCards()[card];
    const RecognizedCard got = m_recognizer->recognize(renderCard(sample, styleFor(card)));
    QCOMPARE(got.fields.phone, sample.fields.phone);
    QCOMPARE(got.fields.email, sample.fields.email);
}

void TestCardRecognizer::hostileImages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // a part of the reason; empty when it is read
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::black);
    QTest::newRow("1 pixel") << encoded(pixel, "PNG") << "pixel.png" << QString();
    QTest::newRow("PNG bomb, 20,000 × 20,000")
        << pngBomb() << "bomb.png" << QStringLiteral("слишком велико (20000 × 20000");
    // A format that can be read scaled is read at a bounded size; its data runs out early.
    QTest::newRow("JPEG saying 20,000 × 20,000") << hugeJpeg() << "huge.jpg" << QString();
    const QByteArray card = encoded(renderCard(sampleCards()[4], styleFor(4)), "JPEG", 80);
    QTest::newRow("truncated JPEG") << card.left(card.size() / 2) << "cut.jpg" << QString();
    QTest::newRow("text named .jpg") << QByteArray("BEGIN:VCARD\r\nno picture here\r\n")
                                     << "card.jpg" << QStringLiteral("Это не изображение");
    QTest::newRow("empty file") << QByteArray() << "empty.png"
                                << QStringLiteral("Это не изображение");
    QTest::newRow("FIFO named .png")
        << QByteArray() << "fifo.png" << QStringLiteral("Это не обычный файл");
}

void TestCardRecognizer::hostileImages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    if (name.startsWith(QLatin1String("fifo"))) {
        // No writer ever comes: a blocking open would wait here for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const imageinput::LoadedImage loaded = imageinput::load(path);
    if (!error.isEmpty()) {
        QVERIFY(loaded.image.isNull());
        QVERIFY2(loaded.error.contains(error), qPrintable(loaded.error));
        QVERIFY2(loaded.error.contains(path), qPrintable(loaded.error));
        return;
    }
    QVERIFY2(!loaded.image.isNull(), qPrintable(loaded.error));
    QVERIFY(loaded.image.width() <= imageinput::MaxSide &&
            loaded.image.height() <= imageinput::MaxSide);
    // Read to the end without a crash; what little text there is goes somewhere.
    const RecognizedCard card = m_recognizer->recognize(loaded.image);
    if (name == QLatin1String("pixel.png"))
        QVERIFY(card.lines.isEmpty() && card.fields == CardFields());
}

void TestCardRecognizer::cancel()
{
    // A cancel on the first report ends the job before the engine reads a line.
    CountingProgress stopAtOnce(1);
    const QImage image = renderCard(sampleCards()[0], styleFor(0));
    QVERIFY_THROWS_EXCEPTION(JobCancelled, m_recognizer->recognize(image, &stopAtOnce));
    // A cancel in the middle of the reading reaches the engine's own monitor.
    CountingProgress stopInEngine(5);
    QVERIFY_THROWS_EXCEPTION(JobCancelled, m_recognizer->recognize(image, &stopInEngine));
    QCOMPARE(stopInEngine.calls(), 5);
    // A cancel while a number is read again, digits only, stops there too.
    CountingProgress never(std::numeric_limits<int>::max());
    m_recognizer->recognize(image, &never);
    QVERIFY(never.calls() > never.pageReadAt() + 2);
    CountingProgress stopInNumber(never.pageReadAt() + 1);
    QVERIFY_THROWS_EXCEPTION(JobCancelled, m_recognizer->recognize(image, &stopInNumber));
    QCOMPARE(stopInNumber.calls(), never.pageReadAt() + 1);
    // The engine is whole afterwards, and reads letters again.
    const CardFields again = m_recognizer->recognize(image).fields;
    QCOMPARE(again.surname, sampleCards()[0].fields.surname);
    QCOMPARE(again.address, sampleCards()[0].fields.address);
}

QTEST_MAIN(TestCardRecognizer)
#include "test_cardrecognizer.moc"
