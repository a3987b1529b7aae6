#pragma once

// KOI8-R, the code page of older Russian mail programs, by our own table.

#include <QByteArrayView>
#include <QString>

namespace koi8r {

QString decode(QByteArrayView bytes);

} // namespace koi8r
