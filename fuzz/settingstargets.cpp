#include "fuzz/settingstargets.h"
#include "fuzz/fuzzrule.h"

#include "settings/fontvalue.h"
#include "settings/profilefile.h"
#include "settings/storage.h"
#include "settings/windowplace.h"
#include "store/cp1251.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fuzztargets {
namespace {

// Gives the input its own QByteArray; an empty input yields an empty array.
QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    // Copied byte by byte: the input need not be aligned or end in a zero.
    QByteArray bytes(qsizetype(size), '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[qsizetype(i)] = char(data[i]);
    return bytes;
}

// One section, key and value triple handed to ProfileFile::setValue.
struct Setting
{
    QString section;
    QString key;
    QString value;
};

// What the window's saves set, and names and values that test the rules: a key written in
// another case, a Cyrillic section, values in quotes, with a line break, longer than is read.
QList<Setting> settingsToSet()
{
    // The first two entries name the same section in different case, the fourth holds bare and
    // CRLF line breaks, and the last is longer than a value is read back, all of which readBack
    // has to model.
    return {
        {QStringLiteral("option"), QStringLiteral("NormPos"), QStringLiteral("1,2,3,4")},
        {QStringLiteral("OPTION"), QStringLiteral("l1_fontheight"), QStringLiteral("-11")},
        {QStringLiteral("Другой раздел"), QStringLiteral("Ключ"), QStringLiteral("\"в кавычках\"")},
        {QStringLiteral("option"), QStringLiteral("New"), QStringLiteral("a\r\nb\nc")},
        {QString(), QStringLiteral("K"), QStringLiteral("'x'")},
        {QStringLiteral("option"), QStringLiteral("Long"), QString(3000, QLatin1Char('z'))},
    };
}

// The lines of `bytes` with their ends; the last one given an end if it has none.
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    // For "a\nb" this gives "a\n" and "b\r\n"; a lone "a\r" becomes "a\r\n", and empty bytes give
    // no lines.
    QList<QByteArray> lines;
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', begin);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        lines << bytes.sliced(begin, end - begin);
        begin = end;
    }
    if (!lines.isEmpty() && !lines.back().endsWith('\n'))
        lines.back() += lines.back().endsWith('\r') ? "\n" : "\r\n";
    return lines;
}

// The lines a save may add or change: those of the keys set (in any section, which only
// checks less), the headers of new sections and the blank line before them.
QList<QByteArray> untouchedLines(const QByteArray& bytes, const QList<Setting>& settings)
{
    QStringList keys;
    // Starts with the bare blank line; each setting adds its section header, so the empty section
    // contributes "[]\r\n".
    QList<QByteArray> added{QByteArrayLiteral("\r\n")};
    for (const Setting& setting : settings) {
        keys << setting.key.toCaseFolded();
        added << '[' + cp1251::encode(setting.section) + "]\r\n";
    }
    QList<QByteArray> kept;
    // A line is dropped when its name is one of the keys set or when the whole line equals a line
    // the save may add; the rest are compared as ordered lists, so any reordering also counts as a
    // change.
    for (const QByteArray& line : linesOf(bytes)) {
        QByteArray name = line;
        // Without an '=' the whole line, ending included, serves as the name; the trim below
        // removes the CR and LF.
        if (const qsizetype equals = name.indexOf('='); equals >= 0)
            name.truncate(equals);
        // Blanks as the profile functions see them: every byte up to the space.
        qsizetype begin = 0;
        qsizetype end = name.size();
        // Every control byte counts as blank along with the space: "  Key \t=" yields "Key".
        while (begin < end && quint8(name[begin]) <= 32)
            ++begin;
        while (end > begin && quint8(name[end - 1]) <= 32)
            --end;
        // Case-folded like the keys above, so "L1_FontHeight" and "l1_fontheight" are the same
        // key.
        const QString key = cp1251::decode(name.sliced(begin, end - begin)).toCaseFolded();
        if (!keys.contains(key) && !added.contains(line))
            kept << line;
    }
    return kept;
}

// How a value set reads back: each line break becomes one space and the text is cut to
// MaxValueLength, so "a\r\nb\nc" reads as "a b c".
QString readBack(const QString& value)
{
    QString text = value;
    // CRLF goes first so it yields one space, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.left(ProfileFile::MaxValueLength);
}

} // namespace

int settingsFile(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = bytesOf(data, size);
    ProfileFile file = ProfileFile::fromBytes(input);
    // Whatever the input holds, including odd line endings and stray bytes, an unchanged file must
    // write back byte for byte.
    require(file.toBytes() == input, "a file read and written unchanged differs");

    const QList<Setting> settings = settingsToSet();
    for (const Setting& setting : settings)
        file.setValue(setting.section, setting.key, setting.value);
    const QByteArray output = file.toBytes();
    require(untouchedLines(output, settings) == untouchedLines(input, settings),
            "a line the save did not set changed");

    // A fresh parse of the written bytes, so the values come from the file and not from the first
    // object's memory.
    ProfileFile again = ProfileFile::fromBytes(output);
    for (const Setting& setting : settings) {
        const std::optional<QString> value = again.value(setting.section, setting.key);
        require(value && *value == readBack(setting.value), "a value set reads back otherwise");
    }
    // Setting the same values again changes nothing, so the save writes nothing.
    for (const Setting& setting : settings)
        again.setValue(setting.section, setting.key, setting.value);
    // The second pass works on the reparsed file, so its output must equal the first save exactly.
    require(again.toBytes() == output, "setting the same values changed the file");
    return 0;
}

namespace {

// The second screen lies right of the first and starts 200 pixels above it; Window::screens and
// checkPlacement both use this list.
const QList<QRect> Screens{QRect(0, 0, 1920, 1080), QRect(1920, -200, 1280, 1024)};

struct Window : StorageWindow
{
    WindowPlacement present{0, 1, -1, -1, -1, -1, 100, 50, 452, 544};
    // Every placement the restore applies, checked one by one after restoreFrom.
    QList<WindowPlacement> applied;

    WindowPlacement placement() const override { return present; }
    void applyPlacement(const WindowPlacement& placement) override { applied << placement; }
    void setState(State) override {}
    void minimizeApplication() override {}
    bool resizable() const override { return true; }
    int pixelsPerInch() const override { return 96; }
    QSize screenSize() const override { return {1920, 1080}; }
    QList<QRect> screens() const override { return Screens; }
};

// Inclusive on both sides: with a limit of 5, both -5 and 5 pass.
bool inRange(qint64 number, qint64 limit)
{
    return number >= -limit && number <= limit;
}

void checkPlacement(const WindowPlacement& placement)
{
    using windowplace::MaxCoordinate;
    require(inRange(placement.left, MaxCoordinate) && inRange(placement.top, MaxCoordinate),
            "a window corner off what a screen can hold");
    // Worked out in 64 bits so that right minus left cannot overflow an int; the limit is doubled
    // because each edge may lie anywhere in plus or minus MaxCoordinate.
    const qint64 width = qint64(placement.right) - placement.left;
    const qint64 height = qint64(placement.bottom) - placement.top;
    require(inRange(width, 2 * MaxCoordinate) && inRange(height, 2 * MaxCoordinate),
            "a window size off what a screen can hold");
    // An empty or inverted rectangle is left without the on-screen check.
    if (width <= 0 || height <= 0)
        return;
    const QRect window(placement.left, placement.top, int(width), int(height));
    bool shown = false;
    for (const QRect& screen : Screens)
        shown = shown || screen.intersects(window);
    require(shown, "a window placed off every screen");
}

// The conversions to QFont and QColor run only when drawn is true; everything else is checked in
// both cases.
void checkFont(const TFont& font, bool drawn)
{
    require(inRange(font.height, TFont::MaxHeight), "a font height off what a font can hold");
    require(font.charset >= 0 && font.charset <= 255, "a character set that is not a byte");
    require(font.style >= 0 && font.style <= 15, "a style with bits of no style");
    // The style has to survive being written as text and parsed back.
    require(fontvalue::parseStyle(fontvalue::styleText(font.style)) == font.style,
            "a style does not read back");
    // Results are discarded; the zero, negative and maximal pixel densities are run only so that
    // sanitizers can see the arithmetic.
    for (const int pixelsPerInch : {96, 0, -1, 72, std::numeric_limits<int>::max()})
        (void)font.size(pixelsPerInch);
    if (drawn) {
        const QFont drawnFont = font.toQFont();
        require(drawnFont.pixelSize() <= TFont::MaxHeight, "a font drawn larger than it can be");
        (void)font.color.toQColor();
    }
}

} // namespace

int settingValues(const std::uint8_t* data, std::size_t size)
{
    // Line i of the input becomes field i, decoded from the code page, with a trailing CR removed:
    // "1,2,3,4\r\n-11" gives "1,2,3,4" and "-11".
    QStringList fields = cp1251::decode(bytesOf(data, size)).split(QLatin1Char('\n'));
    for (QString& field : fields) {
        if (field.endsWith(QLatin1Char('\r')))
            field.chop(1);
    }
    // A line past the end of the input reads as an empty string.
    auto field = [&](qsizetype i) { return i < fields.size() ? fields[i] : QString(); };
    // True only when the running application is a QGuiApplication.
    const bool drawn = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;

    // The values as the settings file holds them, restored by the settings component.
    ProfileFile file;
    const QString section = QStringLiteral("option");
    // Keys are assigned by position, so an input line past the eleventh is never stored.
    const QStringList keys{
        QStringLiteral("NormPos"),       QStringLiteral("MinMaxPos"),
        QStringLiteral("L1_FontHeight"), QStringLiteral("L1_FontSize"),
        QStringLiteral("L1_FontStyle"),  QStringLiteral("L1_FontCharset"),
        QStringLiteral("L1_Color"),      QStringLiteral("L1_FontPitch"),
        QStringLiteral("ShowCmd"),       QStringLiteral("L1_FontColor"),
        QStringLiteral("Flags"),
    };
    file.setValue(section, QStringLiteral("PixelsPerInch"), QStringLiteral("96"));
    // Keys without an input line stay absent from the file rather than being stored as empty.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Without a size the height decides.
        if (i < fields.size())
            file.setValue(section, keys[i], field(i));
    }
    // Storage holds lambdas that capture font and colour by reference, so all three must stay
    // alive until restoreFrom returns.
    Window window;
    TFont font;
    TColor color;
    Storage storage(window, QString());
    storage.setStoredProps({
        StoredProperty::fontEntry(
            QStringLiteral("L1.Font"), [&] { return font; },
            [&](const TFont& value) { font = value; }),
        StoredProperty::colorEntry(
            QStringLiteral("L1.Color"), [&] { return color; },
            [&](TColor value) { color = value; }),
    });
    // Restoring fills window.applied through applyPlacement, and font and colour through the
    // setters registered above.
    storage.restoreFrom(file);
    for (const WindowPlacement& placement : window.applied)
        checkPlacement(placement);
    checkFont(font, drawn);
    if (drawn)
        (void)color.toQColor();

    // The font's numbers themselves, at any value an int or a wide read can have.
    for (qsizetype i = 0; i < 4; ++i) {
        bool ok = false;
        const qint64 number = field(i).trimmed().toLongLong(&ok);
        if (!ok)
            continue;
        TFont any;
        // The height is assigned and drawn only when the number fits an int; setSize below takes
        // the full 64-bit value.
        if (number >= std::numeric_limits<int>::min() &&
            number <= std::numeric_limits<int>::max()) {
            any.height = int(number);
            (void)any.size(96);
            if (drawn)
                require(any.toQFont().pixelSize() <= TFont::MaxHeight,
                        "a font drawn larger than it can be");
            (void)fontvalue::mulDiv(number, int(number), int(number));
        }
        // Whatever the size and density, including both int extremes, the resulting height has to
        // stay within plus or minus MaxHeight.
        any.setSize(number, 96);
        require(inRange(any.height, TFont::MaxHeight), "a size gives a height off the range");
        any.setSize(number, std::numeric_limits<int>::max());
        require(inRange(any.height, TFont::MaxHeight), "a size gives a height off the range");
        any.setSize(number, std::numeric_limits<int>::min());
        require(inRange(any.height, TFont::MaxHeight), "a size gives a height off the range");
        (void)fontvalue::mulDiv(number, std::numeric_limits<int>::min(), -1);
    }
    return 0;
}

} // namespace fuzztargets
