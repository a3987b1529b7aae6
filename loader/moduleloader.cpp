#include "loader/moduleloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dlfcn.h>

namespace moduleloader {
namespace {

QString& folderForTests()
{
    static QString folder;
    return folder;
}

// The handles stay open: objects a module made may live until the process ends.
QHash<QString, void*>& openModules()
{
    static QHash<QString, void*> modules;
    return modules;
}

} // namespace

QString folder()
{
    if (!folderForTests().isEmpty())
        return folderForTests();
    // The executable's real file, whatever link or current folder it was started through.
    const QFileInfo executable(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return QDir::cleanPath(executable.absolutePath() + QStringLiteral("/../") +
                           QStringLiteral(KARDOLIA_MODULE_SUBDIR));
}

void* entryPoint(const QString& fileName, const char* entry, QString* error)
{
    const QString path = QDir(folder()).filePath(fileName);
    void* module = openModules().value(path);
    if (!module) {
        if (!QFileInfo(path).isFile()) {
            if (error)
                *error = QStringLiteral("не найден модуль \"%1\"").arg(path);
            return nullptr;
        }
        // RTLD_NOW: a library the module needs that is missing fails here, not in the middle
        // of a job.
        module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (error)
                *error = QStringLiteral("не удалось загрузить модуль \"%1\" (%2)")
                             .arg(path, QString::fromLocal8Bit(dlerror()));
            return nullptr;
        }
        openModules().insert(path, module);
    }
    void* address = dlsym(module, entry);
    if (!address && error)
        *error = QStringLiteral("модуль \"%1\" не подходит к этой версии программы (нет %2)")
                     .arg(path, QString::fromLatin1(entry));
    return address;
}

void setFolderForTests(const QString& folder)
{
    folderForTests() = folder;
}

} // namespace moduleloader
