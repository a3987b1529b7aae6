/*
 * Loads the recognition module through the generic module loader, with its file name, entry symbol
 * and failure heading.
 */
#include "recognition/recognitionservice.h"

#include "loader/moduleloader.h"

namespace recognitionservice {

RecognitionModule* module(QString* error)
{
    return moduleloader::load<RecognitionModule>(
        ModuleFileName, EntryPoint, QStringLiteral("Распознавание визиток недоступно"), error);
}

} // namespace recognitionservice
