#include "sync/syncservice.h"

#include "loader/moduleloader.h"

namespace syncservice {

SyncModule* module(QString* error)
{
    using Entry = SyncModule* (*)();
    QString why;
    const auto entry =
        reinterpret_cast<Entry>(moduleloader::entryPoint(ModuleFileName, EntryPoint, &why));
    SyncModule* loaded = entry ? entry() : nullptr;
    if (!loaded && error)
        *error = QStringLiteral("Синхронизация недоступна: %1.").arg(why);
    return loaded;
}

} // namespace syncservice
