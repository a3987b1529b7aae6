#include "recognition/cardrecognizer.h"

#include "recognition/columnlines.h"
#include "recognition/numberreading.h"
#include "store/jobprogress.h"

#include <QByteArray>
#include <QDir>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/osdetect.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Text reads best at about 30 pixels a capital; a card at 300 dpi is about 1000 pixels wide.
constexpr int SmallestSide = 1400;
constexpr int LargestSide = 2400;
constexpr int TinySide = 16;
constexpr int MostNumbersReadAgain = 12;

struct PixFree
{
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// A grey picture on white (transparency flattened), its longer side brought into range. No
// painter: the command line reads pictures without a graphical application.
QImage greyForEngine(const QImage& image)
{
    QImage grey;
    if (image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        grey = QImage(argb.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* source = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            uchar* target = grey.scanLine(y);
            for (int x = 0; x < argb.width(); ++x) {
                const int alpha = qAlpha(source[x]);
                target[x] = uchar((qGray(source[x]) * alpha + 255 * (255 - alpha)) / 255);
            }
        }
    } else {
        grey = image.convertToFormat(QImage::Format_Grayscale8);
    }
    const int longer = std::max(grey.width(), grey.height());
    if (longer < SmallestSide || longer > LargestSide) {
        const int side = std::clamp(longer, SmallestSide, LargestSide);
        grey = grey.scaled(grey.size().scaled(side, side, Qt::KeepAspectRatio),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return grey;
}

PixPtr pixFromGrey(const QImage& grey)
{
    PixPtr pix(pixCreate(grey.width(), grey.height(), 8));
    const int wordsPerLine = pixGetWpl(pix.get());
    l_uint32* data = pixGetData(pix.get());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* source = grey.constScanLine(y);
        l_uint32* line = data + qsizetype(y) * wordsPerLine;
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, source[x]);
    }
    return pix;
}

// What the engine's monitor asks, word by word, while it reads.
struct EngineWatch
{
    explicit EngineWatch(JobProgress* watched) : progress(watched)
    {
        monitor.cancel = &cancelled;
        monitor.cancel_this = this;
    }
    EngineWatch(const EngineWatch&) = delete;
    EngineWatch& operator=(const EngineWatch&) = delete;

    static bool cancelled(void* watched, int)
    {
        auto* watch = static_cast<EngineWatch*>(watched);
        if (watch->progress && !watch->stopped && !watch->progress->advance(0, 0))
            watch->stopped = true;
        return watch->stopped;
    }

    JobProgress* progress;
    bool stopped = false;
    tesseract::ETEXT_DESC monitor;
};

QRect boxOf(const tesseract::PageIterator& it, tesseract::PageIteratorLevel level)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    it.BoundingBox(level, &left, &top, &right, &bottom);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QString textOf(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level)
{
    const std::unique_ptr<char[]> text(it.GetUTF8Text(level));
    return text ? QString::fromUtf8(text.get()) : QString();
}

// The symbols of the word `it` stands at.
QList<OcrSymbol> symbolsOf(const tesseract::ResultIterator& it)
{
    QList<OcrSymbol> symbols;
    tesseract::ResultIterator symbol(it);
    do {
        symbols.append(
            {textOf(symbol, tesseract::RIL_SYMBOL), symbol.Confidence(tesseract::RIL_SYMBOL)});
    } while (!symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
             symbol.Next(tesseract::RIL_SYMBOL));
    return symbols;
}

// The lines the engine read, word by word and letter by letter.
QList<OcrLine> linesRead(tesseract::TessBaseAPI& api)
{
    QList<OcrLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_TEXTLINE))
        return lines;
    do {
        OcrLine line{textOf(*it, tesseract::RIL_TEXTLINE).trimmed(),
                     boxOf(*it, tesseract::RIL_TEXTLINE), it->Confidence(tesseract::RIL_TEXTLINE)};
        tesseract::ResultIterator word(*it);
        do {
            if (word.Empty(tesseract::RIL_WORD))
                break;
            line.words.append({textOf(word, tesseract::RIL_WORD), boxOf(word, tesseract::RIL_WORD),
                               symbolsOf(word)});
        } while (!word.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
                 word.Next(tesseract::RIL_WORD));
        lines.append(line);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

// A number's box read again alone, as one line of digits and the signs phones are written
// with, on a scale where its digits stand about 40 pixels tall.
QList<OcrSymbol> readNumber(tesseract::TessBaseAPI& api, Pix* page, const QRect& box,
                            EngineWatch& watch)
{
    if (watch.stopped || box.isEmpty())
        return {};
    const int margin = box.height() / 4;
    const QRect area =
        box.adjusted(-margin, -margin / 2, margin, margin / 2)
            .intersected(QRect(0, 0, int(pixGetWidth(page)), int(pixGetHeight(page))));
    if (area.isEmpty())
        return {};
    std::unique_ptr<Box, void (*)(Box*)> clip(
        boxCreate(area.x(), area.y(), area.width(), area.height()), [](Box* b) { boxDestroy(&b); });
    PixPtr number{pixClipRectangle(page, clip.get(), nullptr)};
    if (!number)
        return {};
    const float scale = std::clamp(56.0f / float(box.height()), 1.0f, 4.0f);
    if (scale > 1.0f) {
        if (PixPtr larger{pixScaleGrayLI(number.get(), scale, scale)})
            number = std::move(larger);
    }
    if (PixPtr framed{pixAddBorder(number.get(), margin, 255)})
        number = std::move(framed);

    api.SetVariable("tessedit_char_whitelist", NumberCharacters);
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(number.get());
    api.SetSourceResolution(300);
    QList<OcrSymbol> symbols;
    if (api.Recognize(&watch.monitor) == 0 && !watch.stopped) {
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
            do {
                symbols.append(
                    {textOf(*it, tesseract::RIL_SYMBOL), it->Confidence(tesseract::RIL_SYMBOL)});
            } while (it->Next(tesseract::RIL_SYMBOL));
        }
    }
    api.Clear();
    return symbols;
}

} // namespace

QString noCardTextMessage(const QString& fileName)
{
    return QStringLiteral("На изображении \"%1\" не найден текст визитки.")
        .arg(QDir::toNativeSeparators(fileName));
}

struct CardRecognizer::Engine
{
    tesseract::TessBaseAPI text;
    tesseract::TessBaseAPI orientation;
    QString error;
};

CardRecognizer::CardRecognizer() : m_engine(std::make_unique<Engine>())
{
    // Leptonica's notes (a skew search at its edge) are no errors of ours.
    setMsgSeverity(L_SEVERITY_ERROR);
    // The engine's own messages go nowhere: a window has no terminal to write them to.
    m_engine->text.SetVariable("debug_file", "/dev/null");
    if (m_engine->text.Init(nullptr, "rus+eng", tesseract::OEM_LSTM_ONLY) != 0)
        m_engine->error = QStringLiteral("Не найдены данные распознавания текста (rus, eng)");
    m_engine->orientation.SetVariable("debug_file", "/dev/null");
    if (m_engine->orientation.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0)
        m_engine->error = QStringLiteral("Не найдены данные определения ориентации (osd)");
}

CardRecognizer::~CardRecognizer() = default;

bool CardRecognizer::isReady() const
{
    return m_engine->error.isEmpty();
}

QString CardRecognizer::errorString() const
{
    return m_engine->error;
}

RecognizedCard CardRecognizer::recognize(const QImage& image, JobProgress* progress)
{
    RecognizedCard card;
    if (!isReady() || image.isNull() || image.width() < TinySide || image.height() < TinySide)
        return card;
    // The engine's OpenMP threads spend more processor on a card than they save in time; one
    // thread reads it as well. Its loops name their own thread counts, which only a limit on
    // active parallel levels overrides; it is the process's, and only the engine uses OpenMP.
    omp_set_max_active_levels(0);
    reportProgress(progress, 0, 4);

    const QImage grey = greyForEngine(image);
    PixPtr pix = pixFromGrey(grey);
    // Dim or uneven light: the background is brought to one level before thresholding.
    if (PixPtr even{pixBackgroundNormSimple(pix.get(), nullptr, nullptr)})
        pix = std::move(even);
    reportProgress(progress, 1, 4);

    // Upright first: the orientation detector reads the shapes of letters.
    tesseract::TessBaseAPI& osd = m_engine->orientation;
    osd.SetPageSegMode(tesseract::PSM_OSD_ONLY);
    osd.SetImage(pix.get());
    tesseract::OSResults orientation;
    if (osd.DetectOS(&orientation)) {
        const tesseract::OSBestResult& best = orientation.best_result;
        // orientation_id counts anticlockwise turns of the text; a clear answer only.
        if (best.oconfidence > 2.0f && best.orientation_id != 0) {
            card.quarterTurns = (4 - best.orientation_id) % 4;
            if (PixPtr turned{pixRotateOrth(pix.get(), card.quarterTurns)})
                pix = std::move(turned);
        }
    }
    osd.Clear();
    reportProgress(progress, 2, 4);

    // Then straight: a photograph taken at an angle of up to about ten degrees. The angle is
    // found on a black-and-white copy; the grey picture is turned by it.
    l_float32 angle = 0;
    l_float32 confidence = 0;
    if (PixPtr binary{pixConvertTo1(pix.get(), 150)}) {
        if (pixFindSkewSweepAndSearch(binary.get(), &angle, &confidence, 4, 2, 12.0f, 1.0f,
                                      0.01f) == 0 &&
            confidence > 1.5f && std::abs(angle) > 0.2f) {
            if (PixPtr straight{pixRotate(pix.get(), angle * float(M_PI / 180), L_ROTATE_AREA_MAP,
                                          L_BRING_IN_WHITE, 0, 0)})
                pix = std::move(straight);
        } else {
            angle = 0;
        }
    }
    card.skewDegrees = angle;

    tesseract::TessBaseAPI& api = m_engine->text;
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(pix.get());
    api.SetSourceResolution(300);
    EngineWatch watch(progress);
    const int failed = api.Recognize(&watch.monitor);
    if (watch.stopped) {
        api.Clear();
        throw JobCancelled();
    }
    reportProgress(progress, 3, 4);
    if (failed == 0)
        card.lines = linesRead(api);
    api.Clear();

    // Each number again by itself, its digits only: in a page's layout the engine now and then
    // reads a digit for one drawn alike ("5" for "3"), and alone on a larger scale it does not.
    // A card holds a few numbers; a page of them (a price list) is not read twice.
    int numbersLeft = MostNumbersReadAgain;
    for (OcrLine& line : card.lines)
        for (const NumberRun& run : numberRuns(line))
            if (numbersLeft-- > 0)
                mergeNumberReading(line, run, readNumber(api, pix.get(), run.box, watch));
    api.SetVariable("tessedit_char_whitelist", "");
    if (watch.stopped)
        throw JobCancelled();
    card.lines = linesByColumns(card.lines);
    reportProgress(progress, 4, 4);
    card.fields = cardFieldsFromLines(card.lines);
    return card;
}
