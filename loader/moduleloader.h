#pragma once

// The modules the program opens only when the user first needs them (the OCR engine, the sync's
// network and secret store), so a start-up never loads or binds their libraries.
//
// A module is opened from one folder only, found from the running executable's own file:
// "<the executable's folder>/../<libdir>/kardolia/modules", never from the current folder or a path
// in the environment. Each is opened once and stays loaded until the process ends.

#include <QString>

namespace moduleloader {

// The folder modules are opened from.
QString folder();

// The address of `entry` in the module `fileName` (a plain file name inside folder()), opened on
// the first call. Null when the module is missing or cannot be loaded; `error` then says in
// Russian which file could not be loaded and why.
void* entryPoint(const QString& fileName, const char* entry, QString* error);

// The object a module's entry point gives, or null with `error` set to "<unavailable>: <why>.".
template <typename Module>
Module* load(const QString& fileName, const char* entry, const QString& unavailable, QString* error)
{
    using Entry = Module* (*)();
    QString why;
    const auto found = reinterpret_cast<Entry>(entryPoint(fileName, entry, &why));
    Module* loaded = found ? found() : nullptr;
    if (!loaded && error)
        *error = QStringLiteral("%1: %2.").arg(unavailable, why);
    return loaded;
}

// Tests only: modules are looked for in `folder` instead (empty: the usual folder again).
void setFolderForTests(const QString& folder);

} // namespace moduleloader
