#pragma once

// Offsets and sizes of the parts of a TrueType font the PDF file's font programs are made from.
// TrueType is big-endian throughout.

#include <cstddef>

namespace truetype {

// The file's header: version, table count, search range, entry selector, range shift.
constexpr std::size_t HeaderVersion = 0;
constexpr std::size_t HeaderTableCount = 4;
constexpr std::size_t HeaderSearchRange = 6;
constexpr std::size_t HeaderEntrySelector = 8;
constexpr std::size_t HeaderRangeShift = 10;
constexpr std::size_t HeaderSize = 12;
static_assert(HeaderRangeShift + 2 == HeaderSize);

// A table record in the directory after the header: tag, checksum, offset, length.
constexpr std::size_t RecordTag = 0;
constexpr std::size_t RecordChecksum = 4;
constexpr std::size_t RecordOffset = 8;
constexpr std::size_t RecordLength = 12;
constexpr std::size_t RecordSize = 16;
static_assert(RecordLength + 4 == RecordSize);

// 'head'
constexpr std::size_t HeadChecksumAdjustment = 8;
constexpr std::size_t HeadUnitsPerEm = 18;
constexpr std::size_t HeadXMin = 36;
constexpr std::size_t HeadYMin = 38;
constexpr std::size_t HeadXMax = 40;
constexpr std::size_t HeadYMax = 42;
constexpr std::size_t HeadIndexToLocFormat = 50;
constexpr std::size_t HeadGlyphDataFormat = 52;
constexpr std::size_t HeadSize = 54;
static_assert(HeadGlyphDataFormat + 2 == HeadSize);
// What the whole file's checksum is made up to by HeadChecksumAdjustment.
constexpr unsigned FileChecksum = 0xB1B0AFBAu;

// 'hhea'
constexpr std::size_t HheaAscender = 4;
constexpr std::size_t HheaDescender = 6;
constexpr std::size_t HheaNumberOfHMetrics = 34;
constexpr std::size_t HheaSize = 36;
static_assert(HheaNumberOfHMetrics + 2 == HheaSize);

// 'hmtx': per metric an advance width and a left side bearing.
constexpr std::size_t HMetricSize = 4;

// 'maxp'
constexpr std::size_t MaxpNumGlyphs = 4;
constexpr std::size_t MaxpMinimumSize = 6;
static_assert(MaxpNumGlyphs + 2 == MaxpMinimumSize);

// 'post'
constexpr std::size_t PostItalicAngle = 4; // 16.16 fixed
constexpr std::size_t PostIsFixedPitch = 12;
constexpr std::size_t PostMinimumSize = 16;
static_assert(PostIsFixedPitch + 4 == PostMinimumSize);

// 'name': a header, then records of names stored after them.
constexpr std::size_t NameCount = 2;
constexpr std::size_t NameStringOffset = 4;
constexpr std::size_t NameHeaderSize = 6;
static_assert(NameStringOffset + 2 == NameHeaderSize);
constexpr std::size_t NameRecordPlatform = 0;
constexpr std::size_t NameRecordEncoding = 2;
constexpr std::size_t NameRecordLanguage = 4;
constexpr std::size_t NameRecordId = 6;
constexpr std::size_t NameRecordLength = 8;
constexpr std::size_t NameRecordOffset = 10;
constexpr std::size_t NameRecordSize = 12;
static_assert(NameRecordOffset + 2 == NameRecordSize);
constexpr unsigned PostScriptNameId = 6;
constexpr unsigned MacintoshPlatform = 1; // one byte a character
constexpr unsigned WindowsPlatform = 3;   // UTF-16, big-endian

// 'OS/2'
constexpr std::size_t Os2FsType = 8;
constexpr std::size_t Os2CapHeight = 88; // from version 2 on
constexpr std::size_t Os2MinimumSize = 10;
static_assert(Os2FsType + 2 == Os2MinimumSize);
// fsType's licence bits: "restricted", no embedding at all.
constexpr unsigned FsTypeUsageMask = 0x000F;
constexpr unsigned FsTypeRestricted = 0x0002;

// 'glyf': a glyph starts with its contour count (below 0 for a composite) and its box.
constexpr std::size_t GlyphContourCount = 0;
constexpr std::size_t GlyphHeaderSize = 10;
// A composite glyph's component: flags, glyph index, two arguments, then an optional scale.
constexpr std::size_t ComponentFlags = 0;
constexpr std::size_t ComponentGlyph = 2;
constexpr std::size_t ComponentArguments = 4;
constexpr unsigned ArgumentsAreWords = 0x0001;
constexpr unsigned HasScale = 0x0008;
constexpr unsigned MoreComponents = 0x0020;
constexpr unsigned HasXAndYScale = 0x0040;
constexpr unsigned HasTwoByTwo = 0x0080;

} // namespace truetype
