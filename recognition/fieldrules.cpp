#include "recognition/fieldrules.h"

#include "recognition/givennames.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Re = QRegularExpression;
constexpr auto Blind = Re::CaseInsensitiveOption | Re::UseUnicodePropertiesOption;

// Letters the two alphabets draw alike: an engine reading Russian and English together mixes
// them within a word.
constexpr std::array<std::pair<char16_t, char16_t>, 22> LookAlikes{{
    {u'A', u'А'}, {u'B', u'В'}, {u'C', u'С'}, {u'E', u'Е'}, {u'H', u'Н'}, {u'K', u'К'},
    {u'M', u'М'}, {u'O', u'О'}, {u'P', u'Р'}, {u'T', u'Т'}, {u'X', u'Х'}, {u'Y', u'У'},
    {u'a', u'а'}, {u'c', u'с'}, {u'e', u'е'}, {u'o', u'о'}, {u'p', u'р'}, {u'x', u'х'},
    {u'y', u'у'}, {u'k', u'к'}, {u'm', u'м'}, {u'n', u'п'},
}};

bool isCyrillic(QChar c)
{
    return (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF);
}
bool isLatin(QChar c)
{
    return c.unicode() < 0x80 && c.isLetter();
}

std::optional<QChar> toLatin(QChar c)
{
    for (const auto& [latin, cyrillic] : LookAlikes)
        if (c == QChar(cyrillic))
            return QChar(latin);
    return std::nullopt;
}
std::optional<QChar> toCyrillic(QChar c)
{
    for (const auto& [latin, cyrillic] : LookAlikes)
        if (c == QChar(latin))
            return QChar(cyrillic);
    return std::nullopt;
}

// A word written in both alphabets is put in the one most of its letters are in, where every
// other letter has a twin there.
QString oneAlphabet(const QString& word)
{
    int cyrillic = 0;
    int latin = 0;
    for (const QChar c : word) {
        cyrillic += isCyrillic(c);
        latin += isLatin(c);
    }
    if (cyrillic == 0 || latin == 0 || cyrillic == latin)
        return word;
    const bool toRussian = cyrillic > latin;
    QString mapped = word;
    for (QChar& c : mapped) {
        if (toRussian ? !isLatin(c) : !isCyrillic(c))
            continue;
        const std::optional<QChar> twin = toRussian ? toCyrillic(c) : toLatin(c);
        if (!twin)
            return word;
        c = *twin;
    }
    return mapped;
}

QString latinOnly(QString text)
{
    for (QChar& c : text)
        if (const std::optional<QChar> twin = toLatin(c))
            c = *twin;
    return text;
}

QString cleanLine(const QString& text)
{
    QString line = text.simplified();
    // Specks and rules at the ends of a line read as strokes.
    static const Re edges(QStringLiteral(R"(^[\s_|~`'‘’.,]+|[\s_|~`'‘’]+$)"));
    line.remove(edges);
    // Quotes the engine reads in place of the Russian ones, and "@" it reads as a sign alike.
    line.replace(QChar(u'©'), QChar(u'@'));
    line.replace(QChar(u'®'), QChar(u'@'));
    static const Re spacedAt(QStringLiteral(R"(\s*@\s*)"));
    line.replace(spacedAt, QStringLiteral("@"));
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words)
        word = oneAlphabet(word);
    // A legal form read with digits for its letters ("000", "3АО").
    if (!words.isEmpty() && words.front().size() <= 3) {
        QString form = words.front();
        form.replace(QLatin1Char('0'), QChar(u'О')).replace(QLatin1Char('3'), QChar(u'З'));
        form = oneAlphabet(form);
        static const QStringList forms{u"ООО"_qs, u"ОАО"_qs, u"ЗАО"_qs, u"ПАО"_qs, u"АО"_qs};
        if (forms.contains(form) ||
            forms.contains(QString(form).replace(QLatin1Char('O'), QChar(u'О'))))
            words.front() = QString(form).replace(QLatin1Char('O'), QChar(u'О'));
    }
    return words.join(QLatin1Char(' '));
}

// A line that runs across the rule between two columns is two lines.
QStringList columnPieces(const QString& text)
{
    static const Re rule(QStringLiteral(R"(\s[|\[\]]\s)"));
    return text.split(rule, Qt::SkipEmptyParts);
}

const Re& emailPattern()
{
    static const Re re(QStringLiteral(R"([a-z0-9._%+\-]+@[a-z0-9\-]+(\.[a-z0-9\-]+)*\.[a-z]{2,})"),
                       Re::CaseInsensitiveOption);
    return re;
}
const Re& webPattern()
{
    static const Re re(
        QStringLiteral(
            R"(^(https?://)?(www\.)?[a-z0-9\-]+(\.[a-z0-9\-]+)*)"
            R"(\.(ru|com|org|net|info|biz|io|de|uk|su|eu|pro|online|site|tech|me|co)(/\S*)?$)"),
        Re::CaseInsensitiveOption);
    return re;
}
const Re& webLabel()
{
    static const Re re(QStringLiteral(R"(^(web|www|site|сайт|url|e-?mail|email|почта|эл\.)[.:]?$)"),
                       Blind);
    return re;
}

// A phone's label: the words a card puts before or between its numbers.
const Re& phoneLabel()
{
    static const Re re(
        QStringLiteral(
            R"(^(тел|телефон|моб|мобильный|сот|сотовый|раб|рабочий|дом|факс|тел\.?/факс|)"
            R"(tel|phone|mob|mobile|cell|fax|office|work|direct|т|м|ф|t|m|f|p|доб|ext)[.:]*$)"),
        Blind);
    return re;
}

// Letters an engine reads in place of the digits they resemble, inside a number.
QChar digitTwin(QChar c)
{
    switch (c.unicode()) {
    case u'O':
    case u'o':
    case u'О':
    case u'о':
        return QLatin1Char('0');
    case u'l':
    case u'I':
    case u'|':
    case u'!':
        return QLatin1Char('1');
    case u'З':
    case u'з':
        return QLatin1Char('3');
    case u'б':
        return QLatin1Char('6');
    default:
        return c;
    }
}

// The line as a phone line when it is one: labels kept, digits mended, dashes made plain.
std::optional<QString> asPhone(const QString& line)
{
    static const Re numberStart(QStringLiteral(R"([+(\d])"));
    int digits = 0;
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words) {
        if (phoneLabel().match(word).hasMatch())
            continue;
        // A label glued to its number ("тел.:+7…") is parted from it.
        QString label;
        const qsizetype start = word.indexOf(numberStart);
        if (start > 0 && phoneLabel().match(word.left(start)).hasMatch()) {
            label = word.left(start) + QLatin1Char(' ');
            word = word.mid(start);
        }
        for (QChar& c : word) {
            if (c.isLetter())
                c = digitTwin(c);
            if (c == QChar(u'—') || c == QChar(u'–'))
                c = QLatin1Char('-');
            if (c.isDigit())
                ++digits;
            else if (!QStringLiteral("+()-.,/:").contains(c))
                return std::nullopt;
        }
        word.prepend(label);
    }
    if (digits < 7)
        return std::nullopt;
    // A speck after the last digit reads as a stop; no number ends with one.
    static const Re trailingStop(QStringLiteral(R"((?<=\d)[.,:;]+$)"));
    return words.join(QLatin1Char(' ')).remove(trailingStop);
}

bool hasLegalForm(const QString& line)
{
    static const Re forms(
        QStringLiteral(R"((^|[\s,"«])(ООО|ОАО|ЗАО|ПАО|АО|ИП|ГК|НКО|АНО|ФГУП|МУП|НПО|НПП|ТД|)"
                       R"(LLC|Ltd|Inc|GmbH|Corp|Corporation|Company|LLP|PLC|AG|Group|Holding|)"
                       R"(Холдинг|Группа компаний|Компания)(\.|,|$|[\s"»]))"),
        Re::UseUnicodePropertiesOption);
    return forms.match(line).hasMatch() || line.contains(QChar(u'«'));
}

// How sure it is that a line is part of an address: 2 for a postal code or two marks, 1 for one.
int addressWeight(const QString& line)
{
    static const Re postalCode(QStringLiteral(R"((^|\D)\d{6}(\D|$))"));
    static const Re marks(
        QStringLiteral(
            R"((^|[\s,])(г|ул|пр|пр-т|просп|д|оф|стр|корп|кв|пер|наб|пл|обл|р-н|мкр|б-р|)"
            R"(пом|эт|st|rd|ave|bldg|apt)\.)"
            R"(|(^|[\s,])(улица|проспект|шоссе|бульвар|переулок|набережная|площадь|офис|)"
            R"(Россия|Москва|Санкт-Петербург|street|avenue|road|suite|floor|building|)"
            R"(office|Russia|Moscow|London|USA|UK|Germany|Berlin|France|Paris)($|[\s,.]))"),
        Blind);
    int weight = postalCode.match(line).hasMatch() ? 2 : 0;
    auto found = marks.globalMatch(line);
    while (found.hasNext() && weight < 2) {
        found.next();
        ++weight;
    }
    return weight;
}

// The marks of an address as an engine misreads them ("уп." for "ул.", "кори." for "корп.").
QString mendAddress(const QString& line)
{
    static const std::array<std::pair<const char16_t*, const char16_t*>, 8> misread{{
        {u"уп.", u"ул."},
        {u"yn.", u"ул."},
        {u"кори.", u"корп."},
        {u"Д.", u"д."},
        {u"Оф.", u"оф."},
        {u"Г.", u"г."},
        {u"r.", u"г."},
        {u"пр-г", u"пр-т"},
    }};
    QStringList words = line.split(QLatin1Char(' '));
    const bool russian = std::any_of(line.begin(), line.end(), isCyrillic);
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString& word = words[i];
        for (const auto& [wrong, right] : misread)
            if (word == QString::fromUtf16(wrong))
                word = QString::fromUtf16(right);
        // "MockBa": a Russian word read in the Latin letters it looks like.
        const qsizetype letters = word.endsWith(QLatin1Char(',')) ? word.size() - 1 : word.size();
        if (russian && letters > 2 &&
            std::all_of(word.begin(), word.begin() + letters, [](QChar c) { return isLatin(c); })) {
            QString twin = word.left(letters);
            bool whole = true;
            for (QChar& c : twin) {
                const std::optional<QChar> cyrillic = toCyrillic(c);
                whole = whole && cyrillic;
                c = cyrillic.value_or(c);
            }
            if (whole)
                word = twin.left(1) + twin.mid(1).toLower() + word.mid(letters);
        }
        // "4. 7" in a Russian address is a house: "д. 7".
        if (russian && word == QStringLiteral("4.") && i + 1 < words.size() &&
            !words[i + 1].isEmpty() && words[i + 1].front().isDigit())
            word = QStringLiteral("д.");
    }
    return words.join(QLatin1Char(' '));
}

bool isPosition(const QString& line)
{
    static const Re words(
        QStringLiteral(
            R"((^|[\s\-])(директор|менеджер|инженер|бухгалтер|руководител|начальник|заместител|)"
            R"(зам\.|специалист|консультант|президент|главн|ведущ|старш|юрист|аналитик|дизайнер|)"
            R"(разработчик|программист|администратор|представител|партн[её]р|координатор|эксперт|)"
            R"(технолог|архитектор|маркетолог|продюсер|редактор|врач|адвокат|нотариус|)"
            R"(преподавател|профессор|секретар|помощник|ассистент|основател|владел|председател|)"
            R"(управляющ|коммерческ|исполнительн|генеральн|финансов|отдел|)"
            R"(director|manager|engineer|head|chief|officer|ceo|cto|cfo|coo|cio|president|vice|)"
            R"(developer|designer|consultant|analyst|accountant|specialist|lead|partner|)"
            R"(representative|coordinator|executive|sales|marketing|founder|co-founder|architect|)"
            R"(lawyer|attorney|assistant|secretary|editor|producer|owner|chairman|advisor|adviser|)"
            R"(administrator|programmer|scientist|researcher|professor|doctor))"),
        Blind);
    return words.match(line).hasMatch();
}

bool isPatronymic(const QString& word)
{
    static const Re ending(QStringLiteral(R"((вич|вна|ична|инична)$)"), Blind);
    return word.size() > 4 && ending.match(word).hasMatch();
}

bool looksLikeSurname(const QString& word)
{
    static const Re ending(
        QStringLiteral(R"((ов|ев|ёв|ин|ын|ова|ева|ёва|ина|ына|ский|ская|цкий|цкая|ской|ых|их|енко|)"
                       R"(ко|ук|юк|ян|дзе|швили)$)"),
        Blind);
    return word.size() > 3 && ending.match(word).hasMatch() && !isCommonGivenName(word);
}

// "ИВАНОВ" → "Иванов", "ANNA-MARIA" → "Anna-Maria"; a word in mixed case stays as it is.
QString nameCase(const QString& word)
{
    if (word != word.toUpper() || word.size() < 2)
        return word;
    QString cased = word.toLower();
    for (qsizetype i = 0; i < cased.size(); ++i)
        if (i == 0 || cased[i - 1] == QLatin1Char('-'))
            cased[i] = cased[i].toUpper();
    return cased;
}

// The words of a name line, or nothing when the line is not made like a name.
std::optional<QStringList> nameWords(const QString& line)
{
    static const Re word(
        QStringLiteral(R"(^(\p{Lu}[\p{Ll}\p{Lu}]+(-\p{Lu}[\p{Ll}\p{Lu}]+)?|\p{Lu}\.)$)"),
        Re::UseUnicodePropertiesOption);
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || words.size() > 4)
        return std::nullopt;
    for (const QString& w : words)
        if (!word.match(w).hasMatch())
            return std::nullopt;
    return words;
}

// "Алексеи" → "Алексей": the engine often loses the breve of "й".
QString mendGivenName(const QString& word)
{
    if (word.endsWith(QChar(u'и')) && !isCommonGivenName(word)) {
        const QString mended = word.chopped(1) + QChar(u'й');
        if (isCommonGivenName(mended))
            return mended;
    }
    return word;
}

int nameScore(const QStringList& words)
{
    int score = 1;
    for (const QString& w : words) {
        if (isPatronymic(w))
            score += 4;
        else if (isCommonGivenName(mendGivenName(w)))
            score += 3;
        else if (looksLikeSurname(w))
            score += 1;
    }
    return score;
}

void splitName(QStringList words, CardFields& fields)
{
    for (QString& w : words)
        w = mendGivenName(nameCase(w));
    const bool latin = std::all_of(words.front().begin(), words.front().end(),
                                   [](QChar c) { return !isCyrillic(c); });
    qsizetype surname = 0;
    const qsizetype last = words.size() - 1;
    if (words.size() >= 3 && isPatronymic(words[last]))
        surname = 0; // Фамилия Имя Отчество
    else if (words.size() >= 3 && isPatronymic(words[1]))
        surname = last; // Имя Отчество Фамилия
    else if (latin)
        surname = isCommonGivenName(words[last]) && !isCommonGivenName(words[0]) ? 0 : last;
    else if (words.size() == 2) {
        const bool firstGiven = isCommonGivenName(words[0]);
        const bool secondGiven = isCommonGivenName(words[1]);
        if (secondGiven && !firstGiven)
            surname = 0;
        else if (firstGiven && !secondGiven)
            surname = 1;
        else
            surname = looksLikeSurname(words[0]) && !looksLikeSurname(words[1]) ? 0 : 1;
    }
    fields.surname = words.takeAt(surname);
    fields.givenNames = words.join(QLatin1Char(' '));
}

enum class Kind
{
    Other,
    Name,
    Organization,
    Position,
    Phone,
    Address,
};

struct Line
{
    QString text;
    int height = 0;
    float confidence = 100;
    Kind kind = Kind::Other;
};

void append(QString& field, const QString& text, const QString& separator)
{
    if (!field.isEmpty())
        field += separator;
    field += text;
}

// Takes the e-mail and web addresses out of a line into `fields`; what is left of it stays.
QString takeAddresses(const QString& line, CardFields& fields, QStringList& webs)
{
    QStringList kept;
    // "www." read with a blank after it.
    static const Re spacedWww(QStringLiteral(R"(\bwww\.\s+(?=\w))"), Re::CaseInsensitiveOption);
    for (const QString& word : QString(line)
                                   .replace(spacedWww, QStringLiteral("www."))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString latin = latinOnly(word).toLower();
        const QRegularExpressionMatch mail = emailPattern().match(latin);
        if (mail.hasMatch()) {
            if (fields.email.isEmpty())
                fields.email = mail.captured();
            else
                webs.append(mail.captured());
            continue;
        }
        QString trimmed = latin;
        // "www." read with a comma or a dash for its dot.
        static const Re www(QStringLiteral(R"(^www[,\-]+\.?)"));
        trimmed.replace(www, QStringLiteral("www."));
        while (trimmed.endsWith(QLatin1Char(',')) || trimmed.endsWith(QLatin1Char(';')))
            trimmed.chop(1);
        if (webPattern().match(trimmed).hasMatch()) {
            // A path keeps its case; a bare name has none.
            webs.append(trimmed.contains(QLatin1Char('/')) ? latinOnly(word) : trimmed);
            continue;
        }
        kept.append(word);
    }
    // The labels of what was taken go with it.
    while (!kept.isEmpty() && webLabel().match(kept.back()).hasMatch())
        kept.removeLast();
    while (!kept.isEmpty() && webLabel().match(kept.front()).hasMatch())
        kept.removeFirst();
    return kept.join(QLatin1Char(' '));
}

bool isNoise(const Line& line)
{
    int meaningful = 0;
    for (const QChar c : line.text)
        meaningful += c.isLetterOrNumber();
    return meaningful < 2 || (meaningful < 4 && line.confidence < 50) || line.confidence < 20;
}

} // namespace

CardFields cardFieldsFromLines(const QList<OcrLine>& ocrLines)
{
    CardFields fields;
    QList<Line> lines;
    // Lines in reading order; a web address is kept where it was read among them.
    QList<std::pair<qsizetype, QString>> webs;
    for (const OcrLine& ocr : ocrLines) {
        for (const QString& piece : columnPieces(ocr.text)) {
            QStringList found;
            Line line{cleanLine(piece), ocr.box.height(), ocr.confidence, Kind::Other};
            line.text = takeAddresses(line.text, fields, found);
            for (const QString& web : found)
                webs.append({lines.size(), web});
            if (!isNoise(line))
                lines.append(line);
        }
    }

    int tallest = 1;
    for (const Line& line : lines)
        tallest = std::max(tallest, line.height);

    for (Line& line : lines) {
        if (const std::optional<QString> phone = asPhone(line.text)) {
            line.text = *phone;
            line.kind = Kind::Phone;
        } else if (addressWeight(line.text) >= 2) {
            line.kind = Kind::Address;
        } else if (hasLegalForm(line.text)) {
            line.kind = Kind::Organization;
        } else if (isPosition(line.text)) {
            line.kind = Kind::Position;
        } else if (addressWeight(line.text) == 1) {
            line.kind = Kind::Address;
        }
    }
    // An address parted at a comma goes on on the next line; a street and house before a
    // line with the town end with the comma.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        Line& before = lines[i - 1];
        Line& after = lines[i];
        if (!before.text.endsWith(QLatin1Char(',')))
            continue;
        const bool digits =
            std::any_of(after.text.begin(), after.text.end(), [](QChar c) { return c.isDigit(); });
        if (after.kind == Kind::Other && before.kind == Kind::Address && digits)
            after.kind = Kind::Address;
        else if (before.kind == Kind::Other && after.kind == Kind::Address &&
                 std::any_of(before.text.begin(), before.text.end(),
                             [](QChar c) { return c.isDigit(); }))
            before.kind = Kind::Address;
    }

    // The name: the line made like a name that has the most of one; the size of the print
    // weighs most, as a card prints its name the largest.
    Line* name = nullptr;
    double best = 0;
    for (Line& line : lines) {
        if (line.kind != Kind::Other)
            continue;
        const std::optional<QStringList> words = nameWords(line.text);
        if (!words)
            continue;
        const double size = double(line.height) / tallest;
        const double score = nameScore(*words) + 6 * size * size;
        if (score > best) {
            best = score;
            name = &line;
        }
    }
    if (name) {
        name->kind = Kind::Name;
        splitName(*nameWords(name->text), fields);
    }

    QString comments;
    Kind previous = Kind::Other;
    qsizetype next = 0;
    auto commentWebsUpTo = [&](qsizetype index) {
        while (next < webs.size() && webs[next].first <= index)
            append(comments, webs[next++].second, QStringLiteral("\n"));
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        commentWebsUpTo(i - 1);
        switch (line.kind) {
        case Kind::Name:
            break;
        case Kind::Phone:
            append(fields.phone, line.text, QStringLiteral("\n"));
            break;
        case Kind::Address:
            append(fields.address, line.text,
                   fields.address.endsWith(QLatin1Char(',')) ? QStringLiteral(" ")
                                                             : QStringLiteral(", "));
            break;
        case Kind::Organization:
            if (fields.organization.isEmpty())
                fields.organization = line.text;
            else
                append(comments, line.text, QStringLiteral("\n"));
            break;
        case Kind::Position:
            if (fields.position.isEmpty() || previous == Kind::Position)
                append(fields.position, line.text, QStringLiteral(" "));
            else
                append(comments, line.text, QStringLiteral("\n"));
            break;
        case Kind::Other:
            append(comments, line.text, QStringLiteral("\n"));
            break;
        }
        previous = line.kind;
    }
    commentWebsUpTo(lines.size());
    fields.comments = comments;
    // Mended whole: a line of the address may hold no Russian letter to tell its language by.
    fields.address = mendAddress(fields.address);
    return fields;
}

namespace {

constexpr std::array<std::pair<QString CardFields::*, CardField>, 8> FieldMap{{
    {&CardFields::surname, CardField::Surname},
    {&CardFields::givenNames, CardField::GivenNames},
    {&CardFields::organization, CardField::Organization},
    {&CardFields::position, CardField::Position},
    {&CardFields::phone, CardField::Phone},
    {&CardFields::email, CardField::EMail},
    {&CardFields::address, CardField::Address},
    {&CardFields::comments, CardField::Comments},
}};

} // namespace

CardRecord cardRecordFromFields(const CardFields& fields)
{
    CardRecord record;
    for (const auto& [member, field] : FieldMap) {
        QString stored = fields.*member;
        stored.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        record.setText(field, stored); // cut to the field's size, as "Записать" stores it
    }
    return record;
}

CardFields cardFieldsFromRecord(const CardRecord& record)
{
    CardFields fields;
    for (const auto& [member, field] : FieldMap) {
        fields.*member = record.text(field);
        (fields.*member).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    return fields;
}
