/*
 * Keeps a window's placement, show state and registered properties in one section of a profile
 * file. save reads the file afresh, writes FormVersion, the placement keys and each property's
 * keys, and writes the file back, throwing SettingsWriteError when that fails. RestoreSettings
 * clears stale leftovers once and gets the file through currentFile, which reuses the last parse
 * while the file's stat stamp holds. restoreFrom applies placement, state and properties only when
 * FormVersion reaches Version. m_restored keeps save from writing before any restore, and m_saved
 * lets windowDestroying skip a save already made since the last restore.
 */
#include "settings/storage.h"

#include "settings/profilefile.h"
#include "settings/windowplace.h"
#include "store/fileio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <optional>

#include <sys/stat.h>

namespace {

// Written for marks; reading accepts either one in any case.
const QString TrueText = QStringLiteral("True");
const QString FalseText = QStringLiteral("False");

// Reads base 10 after trimming; empty or non-numeric text, or a number outside the int range,
// gives nothing.
std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// A number of any size, for values that are cut to a range after reading.
std::optional<qint64> parseWide(const QString& text)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// Written for MinMaxPos and NormPos, e.g. "10,20,810,620", which parsePosition reads back.
QString fourNumbers(int a, int b, int c, int d)
{
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

// Commas and the white space of a regular expression's \s (ASCII only) part the numbers.
bool separatesNumbers(QChar c)
{
    return c == u',' || c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The first four words of a position value, read in 64 bits; a missing or non-numeric word
// gives its fallback.
std::array<qint64, 4> parsePosition(const QString& text, const std::array<qint64, 4>& fallback)
{
    // Each word takes a slot even when it is not a number. "10, 20 x 810" with fallback zeros
    // gives {10, 20, 0, 810}, and fewer than four words leave the last fallbacks.
    std::array<qint64, 4> numbers = fallback;
    std::size_t word = 0;
    qsizetype begin = 0;
    while (word < numbers.size()) {
        while (begin < text.size() && separatesNumbers(text[begin]))
            ++begin;
        if (begin == text.size())
            break;
        qsizetype end = begin;
        while (end < text.size() && !separatesNumbers(text[end]))
            ++end;
        if (const std::optional<qint64> number = parseWide(text.mid(begin, end - begin)))
            numbers[word] = *number;
        ++word;
        begin = end;
    }
    return numbers;
}

} // namespace

// Only the two functions of the chosen kind are set; save and restore call just the pair that the
// kind names.
StoredProperty StoredProperty::markEntry(const QString& entry, std::function<bool()> get,
                                         std::function<void(bool)> set)
{
    StoredProperty prop;
    prop.entry = entry;
    prop.kind = Kind::Mark;
    prop.mark = std::move(get);
    prop.setMark = std::move(set);
    return prop;
}

StoredProperty StoredProperty::colorEntry(const QString& entry, std::function<TColor()> get,
                                          std::function<void(TColor)> set)
{
    StoredProperty prop;
    prop.entry = entry;
    prop.kind = Kind::Color;
    prop.color = std::move(get);
    prop.setColor = std::move(set);
    return prop;
}

StoredProperty StoredProperty::fontEntry(const QString& entry, std::function<TFont()> get,
                                         std::function<void(const TFont&)> set)
{
    StoredProperty prop;
    prop.entry = entry;
    prop.kind = Kind::Font;
    prop.font = std::move(get);
    prop.setFont = std::move(set);
    return prop;
}

// Each dot becomes an underscore: "View.Grid" gives "View_Grid", which is the key itself or the
// start of a font's keys.
QString StoredProperty::keyPrefix() const
{
    return QString(entry).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// The message names the file without its folder and gives the system error's reason; inPlace picks
// the text saying that the file may be partly written.
SettingsWriteError::SettingsWriteError(const QString& fileName, int systemError, bool inPlace)
    : std::runtime_error(
          (inPlace ? QStringLiteral("%2: не удалось записать в файл \"%1\" на его месте. Файл мог "
                                    "остаться записанным не полностью.")
                   : QStringLiteral("%2: не удалось записать в файл \"%1\". Файл остался прежним."))
              .arg(QFileInfo(fileName).fileName(), fileio::reason(systemError))
              .toStdString()),
      m_systemError(systemError)
{
}

Storage::Storage(StorageWindow& window, const QString& fileName, const QString& section)
    : m_window(window), m_fileName(fileName), m_section(section)
{
}

QString Storage::defaultFileName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("kardoli.ini"));
}

// A 1920 × 1080 screen gives "(1920x1080)". It is appended to the position keys, so each screen
// size keeps its own place.
QString Storage::screenSuffix() const
{
    const QSize screen = m_window.screenSize();
    return QStringLiteral("(%1x%2)").arg(screen.width()).arg(screen.height());
}

// Saves only when no save has succeeded since the last restore, and records the window as visible.
void Storage::windowDestroying()
{
    if (!m_saved)
        save(true);
}

void Storage::save(bool visible)
{
    // Before the first restore the controls still hold the design's values.
    if (!m_restored)
        return;
    // The file is read again at each save, so lines written to it since the last read are kept and
    // only the keys set here change.
    ProfileFile file = ProfileFile::load(m_fileName);
    // Values are trimmed here, matching the trimming ProfileFile::value does on reading;
    // writePlacement writes its values as they are.
    auto write = [&](const QString& key, const QString& value) {
        file.setValue(m_section, key, value.trimmed());
    };
    // restoreFrom skips the whole section when this number is below Version.
    write(QStringLiteral("FormVersion"), QString::number(Version));
    writePlacement(file, visible);

    const int pixelsPerInch = m_window.pixelsPerInch();
    for (const StoredProperty& prop : m_props) {
        const QString key = prop.keyPrefix();
        switch (prop.kind) {
        case StoredProperty::Kind::Mark:
            write(key, prop.mark() ? TrueText : FalseText);
            break;
        case StoredProperty::Kind::Color:
            write(key, QString::number(prop.color().value));
            break;
        // A prefix "Main_Font" gives keys such as "Main_FontHeight". Both Height and Size are
        // written, and on restore a present Size decides the height.
        case StoredProperty::Kind::Font: {
            const TFont font = prop.font();
            write(key + QStringLiteral("Charset"), QString::number(font.charset));
            write(key + QStringLiteral("Color"), QString::number(font.color.value));
            write(key + QStringLiteral("Height"), QString::number(font.height));
            write(key + QStringLiteral("Name"), font.name);
            write(key + QStringLiteral("Pitch"), fontvalue::pitchText(font.pitch));
            write(key + QStringLiteral("Size"), QString::number(font.size(pixelsPerInch)));
            write(key + QStringLiteral("Style"), fontvalue::styleText(font.style));
            break;
        }
        }
    }
    int error = 0;
    bool inPlace = false;
    // A file whose text equals what was loaded is not written, and the save still succeeds.
    if (!file.save(m_fileName, &error, &inPlace))
        throw SettingsWriteError(m_fileName, error, inPlace);
    // Set only after success: a throw leaves it false, so windowDestroying tries again.
    m_saved = true;
}

void Storage::writePlacement(ProfileFile& file, bool visible) const
{
    const WindowPlacement placement = m_window.placement();
    const QString suffix = screenSuffix();
    const QString minMax =
        fourNumbers(placement.minX, placement.minY, placement.maxX, placement.maxY);
    const QString normal =
        fourNumbers(placement.left, placement.top, placement.right, placement.bottom);
    auto write = [&](const QString& key, const QString& value) {
        file.setValue(m_section, key, value);
    };
    write(QStringLiteral("Flags"), QString::number(placement.flags));
    write(QStringLiteral("ShowCmd"), QString::number(placement.showCmd));
    write(QStringLiteral("PixelsPerInch"), QString::number(m_window.pixelsPerInch()));
    // Both the key for this screen size and the plain key are written, so a restore on a screen of
    // another size falls back to the last place saved on any screen.
    write(QStringLiteral("MinMaxPos") + suffix, minMax);
    write(QStringLiteral("MinMaxPos"), minMax);
    write(QStringLiteral("NormPos") + suffix, normal);
    write(QStringLiteral("NormPos"), normal);
    write(QStringLiteral("Visible"), visible ? QStringLiteral("1") : QStringLiteral("0"));
}

void Storage::RestoreSettings()
{
    // What saves of windows killed long ago left beside the file; a save at work keeps its own.
    // Once a run is enough: what is stale now was stale at the start.
    if (!m_leftoversRemoved) {
        constexpr qint64 StaleSeconds = 600;
        fileio::AtomicFile::removeStaleLeftovers(m_fileName, StaleSeconds);
        // Set after the call, so the removal runs at most once per Storage unless the call throws.
        m_leftoversRemoved = true;
    }
    restoreFrom(*currentFile());
}

std::shared_ptr<const ProfileFile> Storage::currentFile()
{
    // The start-up restores twice (when the card file is open and when the window is first
    // shown); the second finds the file as the first read it.
    struct stat status = {};
    std::optional<FileStamp> stamp;
    // The stamp is device, inode, size and modification time in nanoseconds. A failed stat, as for
    // a missing file, leaves no stamp, and the file is then read every time.
    if (::stat(QFile::encodeName(m_fileName).constData(), &status) == 0)
        stamp = FileStamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                          qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    // All four parts must match, so a file replaced by one with a new inode is read again even
    // when its size and time are the same.
    if (m_lastRead && stamp && stamp == m_lastReadStamp)
        return m_lastRead;
    // Stamped before it is read, so a change made meanwhile is read next time. A file written in
    // the last second is read again each time: a write in place within the file system's clock
    // tick leaves the same time.
    m_lastRead = std::make_shared<const ProfileFile>(ProfileFile::load(m_fileName));
    constexpr qint64 SettledNs = 1'000'000'000;
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    // A file modified five seconds ago keeps its stamp, and the next call with the same stamp
    // reuses this parse. One modified half a second ago keeps none, so the next call reads it
    // again.
    m_lastReadStamp = stamp && stamp->modifiedNs < nowNs - SettledNs ? stamp : std::nullopt;
    return m_lastRead;
}

void Storage::restoreFrom(const ProfileFile& file)
{
    // After a restore, the next windowDestroying saves again.
    m_saved = false;
    // A missing or non-numeric FormVersion reads as 0.
    const int version =
        parseInt(file.value(m_section, QStringLiteral("FormVersion"), QString())).value_or(0);
    if (version >= Version) {
        if (m_options & fpPosition)
            restorePlacement(file);
        if (m_options & fpState)
            restoreState(file);
        m_restored = true;
        for (const StoredProperty& prop : m_props) {
            try {
                restoreProperty(file, prop);
            } catch (const std::exception&) {
                // A property that cannot take its value keeps the one it has.
            }
        }
    }
    // Set even when the version is too old, so the next save writes the section afresh with the
    // current Version.
    m_restored = true;
}

void Storage::restorePlacement(const ProfileFile& file)
{
    // The current width and height serve as fallbacks, and as the size of a window that cannot be
    // resized.
    WindowPlacement placement = m_window.placement();
    const int width = placement.right - placement.left;
    const int height = placement.bottom - placement.top;
    auto readInt = [&](const QString& key, int fallback) {
        return parseInt(file.value(m_section, key, QString())).value_or(fallback);
    };
    // The key for this screen size, else the one for any size.
    auto readPosition = [&](const QString& key) {
        QString value = file.value(m_section, key + screenSuffix(), QString());
        if (value.isEmpty())
            value = file.value(m_section, key, QString());
        return value;
    };

    placement.flags = readInt(QStringLiteral("Flags"), placement.flags);
    const QString minMax = readPosition(QStringLiteral("MinMaxPos"));
    if (!minMax.isEmpty()) {
        // Missing MinMaxPos words read as 0, and each number goes through
        // windowplace::clampedCoordinate.
        const auto numbers = parsePosition(minMax, {0, 0, 0, 0});
        placement.minX = windowplace::clampedCoordinate(numbers[0]);
        placement.minY = windowplace::clampedCoordinate(numbers[1]);
        placement.maxX = windowplace::clampedCoordinate(numbers[2]);
        placement.maxY = windowplace::clampedCoordinate(numbers[3]);
    }
    const QString normal = readPosition(QStringLiteral("NormPos"));
    if (!normal.isEmpty()) {
        // Missing NormPos words keep the current edges: "50,60" alone moves the left and top edges
        // and keeps the current right and bottom.
        const auto numbers =
            parsePosition(normal, {placement.left, placement.top, qint64(placement.left) + width,
                                   qint64(placement.top) + height});
        const QRect place = windowplace::storedRect(numbers[0], numbers[1], numbers[2], numbers[3]);
        placement.left = place.left();
        placement.top = place.top();
        placement.right = place.left() + place.width();
        placement.bottom = place.top() + place.height();
    }
    const int pixelsPerInch = m_window.pixelsPerInch();
    // Nothing is applied when neither position key is found or the stored PixelsPerInch differs
    // from the current one; a missing PixelsPerInch counts as a match.
    if ((minMax.isEmpty() && normal.isEmpty()) ||
        readInt(QStringLiteral("PixelsPerInch"), pixelsPerInch) != pixelsPerInch)
        return;
    // A window that cannot be resized takes only its position from the file and keeps its current
    // size.
    if (!m_window.resizable()) {
        placement.right = placement.left + width;
        placement.bottom = placement.top + height;
    }
    // A zero or negative width applies nothing.
    if (placement.left >= placement.right)
        return;
    // The rectangle goes through windowplace::ontoScreens with the window's screens before it is
    // applied.
    const QRect place = windowplace::ontoScreens(QRect(placement.left, placement.top,
                                                       placement.right - placement.left,
                                                       placement.bottom - placement.top),
                                                 m_window.screens());
    placement.left = place.x();
    placement.top = place.y();
    placement.right = place.x() + place.width();
    placement.bottom = place.y() + place.height();
    m_window.applyPlacement(placement);
}

void Storage::restoreState(const ProfileFile& file)
{
    const int showCmd =
        parseInt(file.value(m_section, QStringLiteral("ShowCmd"), QString())).value_or(0);
    StorageWindow::State state = StorageWindow::State::Normal;
    // ShowCmd 2, 6 or 7 counts as minimized and 3 as maximized; any other value, a missing one
    // included, gives the normal state.
    if (showCmd == 2 || showCmd == 6 || showCmd == 7)
        state = StorageWindow::State::Minimized;
    else if (showCmd == 3)
        state = StorageWindow::State::Maximized;
    // Minimized minimizes the whole application and leaves the window's own state unchanged.
    if (state == StorageWindow::State::Minimized) {
        m_window.minimizeApplication();
        return;
    }
    m_window.setState(state);
}

void Storage::restoreProperty(const ProfileFile& file, const StoredProperty& prop)
{
    const QString key = prop.keyPrefix();
    // Each read falls back to the property's current value as text, so a missing key leaves the
    // property unchanged.
    auto read = [&](const QString& name, const QString& present) {
        return file.value(m_section, name, present).trimmed();
    };
    // A key that is present with a non-numeric value gives 0, not the current value.
    auto readInt = [&](const QString& name, int present) {
        return parseInt(read(name, QString::number(present))).value_or(0);
    };
    auto readWide = [&](const QString& name, qint64 present) {
        return parseWide(read(name, QString::number(present))).value_or(0);
    };
    switch (prop.kind) {
    case StoredProperty::Kind::Mark: {
        const bool present = prop.mark();
        const QString value = read(key, present ? TrueText : FalseText);
        // A value that is neither True nor False, in any case, leaves the mark as it is.
        if (value.compare(TrueText, Qt::CaseInsensitive) == 0)
            prop.setMark(true);
        else if (value.compare(FalseText, Qt::CaseInsensitive) == 0)
            prop.setMark(false);
        break;
    }
    case StoredProperty::Kind::Color:
        // Read as an int, so a negative stored value is a system colour.
        prop.setColor(TColor{readInt(key, prop.color().value)});
        break;
    case StoredProperty::Kind::Font: {
        const int pixelsPerInch = m_window.pixelsPerInch();
        TFont font = prop.font();
        // A character set is a byte.
        font.charset = int(
            std::clamp<qint64>(readWide(key + QStringLiteral("Charset"), font.charset), 0, 255));
        font.color = TColor{readInt(key + QStringLiteral("Color"), font.color.value)};
        // Heights beyond ±32767 are cut, so 40000 becomes 32767. A present Size then replaces this
        // height, and a non-numeric Size reads as 0 points, which gives height 0.
        font.height = TFont::clampedHeight(readWide(key + QStringLiteral("Height"), font.height));
        font.name = read(key + QStringLiteral("Name"), font.name);
        // An unknown pitch name leaves the pitch as it is.
        if (const auto pitch = fontvalue::parsePitch(
                read(key + QStringLiteral("Pitch"), fontvalue::pitchText(font.pitch))))
            font.pitch = *pitch;
        // A stored size decides the height.
        if (file.value(m_section, key + QStringLiteral("Size")))
            font.setSize(readWide(key + QStringLiteral("Size"), 0), pixelsPerInch);
        // Unknown words are dropped, and a stored "[]" clears every style bit.
        font.style = fontvalue::parseStyle(
            read(key + QStringLiteral("Style"), fontvalue::styleText(font.style)));
        prop.setFont(font);
        break;
    }
    }
}
