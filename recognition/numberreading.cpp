/*
 * Finds runs of number-like words in an OCR line and merges a second reading of such a run into it
 * digit by digit. numberRuns groups consecutive words made of digits, number signs and at most one
 * letter, keeping groups with at least FewestDigits digits. mergeNumberReading pairs the run's
 * single-digit symbols with the second reading's digits by position, takes each more confident
 * differing digit, then rebuilds the changed words' texts and the line's text from the symbols.
 */
#include "recognition/numberreading.h"

#include <QStringList>

namespace {

// A shorter group, such as a house number "12", is not a run.
constexpr int FewestDigits = 5;

bool isNumberSign(QChar c)
{
    return QStringLiteral("+()-.,/:–—").contains(c);
}

int digitsIn(const QString& text)
{
    int digits = 0;
    for (const QChar c : text)
        digits += c.isDigit();
    return digits;
}

bool isNumberWord(const QString& word)
{
    int letters = 0;
    for (const QChar c : word) {
        if (c.isLetter())
            ++letters;
        else if (!c.isDigit() && !isNumberSign(c))
            return false;
    }
    // For example "8(495)" and "З1" pass, "тел." fails on its letters and a lone "-" fails for
    // want of a digit.
    return letters <= 1 && digitsIn(word) > 0 && letters < word.size();
}

QString spelled(const OcrWord& word)
{
    QString text;
    for (const OcrSymbol& symbol : word.symbols)
        text += symbol.text;
    return text;
}

QString joinedWords(const OcrLine& line)
{
    QStringList texts;
    for (const OcrWord& word : line.words)
        texts.append(word.text);
    return texts.join(QLatin1Char(' '));
}

} // namespace

QList<NumberRun> numberRuns(const OcrLine& line)
{
    QList<NumberRun> runs;
    qsizetype start = -1;
    int digits = 0;
    QRect box;
    // Ends the current group before word `end`, so the run's last word is end − 1, and keeps it
    // only with enough digits.
    const auto close = [&](qsizetype end) {
        if (start >= 0 && digits >= FewestDigits)
            runs.append({start, end - 1, box});
        start = -1;
        digits = 0;
        box = {};
    };
    for (qsizetype i = 0; i < line.words.size(); ++i) {
        const OcrWord& word = line.words[i];
        // In "тел. 8 495 123-45-67" the first word breaks nothing yet; words 1 to 3 then hold 11
        // digits and become the run {1, 3}.
        if (!isNumberWord(word.text)) {
            close(i);
            continue;
        }
        if (start < 0)
            start = i;
        digits += digitsIn(word.text);
        box |= word.box;
    }
    // Closes a group that reaches the end of the line.
    close(line.words.size());
    return runs;
}

bool mergeNumberReading(OcrLine& line, const NumberRun& run, const QList<OcrSymbol>& second)
{
    if (run.firstWord < 0 || run.lastWord >= line.words.size() || run.firstWord > run.lastWord)
        return false;
    // The line's text is rewritten from its words, so the two must agree to begin with.
    if (line.text.simplified() != joinedWords(line))
        return false;

    // Where each digit of the first reading is: word, symbol.
    QList<std::pair<qsizetype, qsizetype>> places;
    for (qsizetype w = run.firstWord; w <= run.lastWord; ++w) {
        const OcrWord& word = line.words[w];
        // Symbols must spell the word so that each digit's place maps back onto its text.
        if (spelled(word) != word.text)
            return false;
        for (qsizetype s = 0; s < word.symbols.size(); ++s)
            if (word.symbols[s].text.size() == 1 && word.symbols[s].text[0].isDigit())
                places.append({w, s});
    }
    QList<OcrSymbol> secondDigits;
    for (const OcrSymbol& symbol : second)
        if (symbol.text.size() == 1 && symbol.text[0].isDigit())
            secondDigits.append(symbol);
    // Different digit counts, say 11 against 10, leave no positional pairing, so the line stays as
    // it was.
    if (secondDigits.size() != places.size())
        return false;

    bool changed = false;
    for (qsizetype i = 0; i < places.size(); ++i) {
        OcrSymbol& first = line.words[places[i].first].symbols[places[i].second];
        const OcrSymbol& other = secondDigits[i];
        // A tie or a lower confidence keeps the first digit, and so does an equal digit however
        // confident.
        if (first.text != other.text && other.confidence > first.confidence) {
            first = other;
            changed = true;
        }
    }
    if (!changed)
        return false;
    // Words are rebuilt from their symbols and the line is rejoined with single spaces, which is
    // why the line's text had to equal its joined words beforehand.
    for (qsizetype w = run.firstWord; w <= run.lastWord; ++w)
        line.words[w].text = spelled(line.words[w]);
    line.text = joinedWords(line);
    return true;
}
