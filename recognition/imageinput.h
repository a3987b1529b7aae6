#pragma once

// Reading an image file a user or a script hands over, bounded in size and time: only a regular
// file is opened (a FIFO or a device never blocks the reading), its format is known by its
// content, not by its name, and an image too large to hold is read scaled down or refused.

#include <QImage>
#include <QString>

namespace imageinput {

inline constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
// The longest side an image is read at; a photograph of a card needs no more.
inline constexpr int MaxSide = 4000;
// What a picture may decode to at most, unless it is a JPEG, which is decoded at a fraction of
// its size (a 20,000 × 20,000 PNG is refused; a photograph of 30 megapixels is not).
inline constexpr qint64 MaxDecodedPixels = 30'000'000;

struct LoadedImage
{
    QImage image;  // null when the file could not be read
    QString error; // then why, in Russian, naming the file
};

LoadedImage load(const QString& fileName);

} // namespace imageinput
