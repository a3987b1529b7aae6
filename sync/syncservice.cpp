/*
 * Loads the sync module by its file name and entry point, with a Russian failure heading.
 */
#include "sync/syncservice.h"

#include "loader/moduleloader.h"

namespace syncservice {

SyncModule* module(QString* error)
{
    return moduleloader::load<SyncModule>(ModuleFileName, EntryPoint,
                                          QStringLiteral("Синхронизация недоступна"), error);
}

} // namespace syncservice
