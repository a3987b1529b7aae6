#include "recognition/recognitionservice.h"

#include "loader/moduleloader.h"

namespace recognitionservice {

RecognitionModule* module(QString* error)
{
    using Entry = RecognitionModule* (*)();
    QString why;
    const auto entry =
        reinterpret_cast<Entry>(moduleloader::entryPoint(ModuleFileName, EntryPoint, &why));
    RecognitionModule* loaded = entry ? entry() : nullptr;
    if (!loaded && error)
        *error = QStringLiteral("Распознавание визиток недоступно: %1.").arg(why);
    return loaded;
}

} // namespace recognitionservice
