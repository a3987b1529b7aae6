#pragma once

// The settings component: keeps the window's placement and a list of named properties in one
// section of the settings file, and puts them back.

#include "settings/colorvalue.h"
#include "settings/fontvalue.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class ProfileFile;

enum PlacementOption
{
    fpState = 1,
    fpPosition = 2,
    fpActiveControl = 4
};

// A window's placement in the platform's terms. Right and bottom lie one past the window.
struct WindowPlacement
{
    enum ShowCmd
    {
        Normal = 1,
        Minimized = 2,
        Maximized = 3
    };
    int flags = 0;
    int showCmd = Normal;
    int minX = -1, minY = -1, maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// What the component needs of the window whose settings it keeps.
class StorageWindow
{
public:
    enum class State
    {
        Normal,
        Minimized,
        Maximized
    };
    virtual ~StorageWindow() = default;
    virtual WindowPlacement placement() const = 0;
    // Puts the window at the normal rectangle of `placement`; a window that centres itself
    // stops doing so. A hidden window stays hidden.
    virtual void applyPlacement(const WindowPlacement& placement) = 0;
    virtual void setState(State state) = 0;
    // Minimises the whole application; the window's own state becomes normal, so that it comes
    // back normal. One step: a window made normal first would be shown for a moment.
    virtual void minimizeApplication() = 0;
    virtual bool resizable() const = 0;
    virtual int pixelsPerInch() const = 0;
    virtual QSize screenSize() const = 0;
    // The rectangles of the screens a window can be on (without the desktop's panels).
    virtual QList<QRect> screens() const = 0;
};

// One entry of the list of stored properties: "N8.Checked", "L1.Color", "L1.Font"…
struct StoredProperty
{
    enum class Kind
    {
        Mark,
        Color,
        Font
    };
    QString entry;
    Kind kind = Kind::Mark;
    std::function<bool()> mark;
    std::function<void(bool)> setMark;
    std::function<TColor()> color;
    std::function<void(TColor)> setColor;
    std::function<TFont()> font;
    std::function<void(const TFont&)> setFont;

    static StoredProperty markEntry(const QString& entry, std::function<bool()> get,
                                    std::function<void(bool)> set);
    static StoredProperty colorEntry(const QString& entry, std::function<TColor()> get,
                                     std::function<void(TColor)> set);
    static StoredProperty fontEntry(const QString& entry, std::function<TFont()> get,
                                    std::function<void(const TFont&)> set);

    // "L1.Font" → "L1_Font"
    QString keyPrefix() const;
};

// A settings file that cannot be written: "<reason>: не удалось записать в файл "kardoli.ini".
// Файл остался прежним.", or, for a write in place that failed, that the file may be part old,
// part new.
class SettingsWriteError : public std::runtime_error
{
public:
    SettingsWriteError(const QString& fileName, int systemError, bool inPlace = false);
    int systemError() const { return m_systemError; }

private:
    int m_systemError;
};

class Storage
{
public:
    static constexpr int Version = 0;

    Storage(StorageWindow& window, const QString& fileName,
            const QString& section = QStringLiteral("option"));

    // "kardoli.ini" in the user's configuration folder.
    static QString defaultFileName();

    QString fileName() const { return m_fileName; }
    void setStoredProps(const QList<StoredProperty>& props) { m_props = props; }
    const QList<StoredProperty>& storedProps() const { return m_props; }
    int Options() const { return m_options; }
    void setOptions(int options) { m_options = options; }
    bool restored() const { return m_restored; }
    bool saved() const { return m_saved; }

    // Writes the placement and every stored property; nothing before the first restore of the
    // run. Throws SettingsWriteError when the file cannot be written.
    void SaveSettings() { save(false); }
    // Reads them back and applies them as far as Options asks; never fails. Numbers are read in
    // 64 bits and cut to what a font or a screen can hold; a place off every screen is moved
    // onto the nearest one.
    void RestoreSettings();
    // The same from a file already read.
    void restoreFrom(const ProfileFile& file);

    // The moments the component acts by itself.
    void windowShown() { RestoreSettings(); }
    void windowClosing() { SaveSettings(); }
    // The save of the window's destruction, when none has run since the last restore.
    void windowDestroying();

private:
    void save(bool visible);
    void writePlacement(ProfileFile& file, bool visible) const;
    void restorePlacement(const ProfileFile& file);
    void restoreState(const ProfileFile& file);
    void restoreProperty(const ProfileFile& file, const StoredProperty& prop);
    QString screenSuffix() const;
    // The settings file as it is now: the one read last while the file is unchanged since.
    std::shared_ptr<const ProfileFile> currentFile();

    // What identifies one state of the settings file: a rewrite renames a new file over it, a
    // write in place changes its time or size.
    struct FileStamp
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    StorageWindow& m_window;
    QString m_fileName;
    QString m_section;
    QList<StoredProperty> m_props;
    int m_options = fpState | fpPosition;
    bool m_restored = false;
    bool m_saved = false;
    bool m_leftoversRemoved = false;
    std::shared_ptr<const ProfileFile> m_lastRead;
    std::optional<FileStamp> m_lastReadStamp;
};
