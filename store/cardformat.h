#pragma once

// Layout of one card record: nine length-prefixed Windows-1251 texts, three pad bytes and a
// little-endian signed 32-bit record number. Every offset of the format lives here.

#include <array>
#include <cstddef>

namespace cardformat {

inline constexpr int RecordSize = 736;

// Fields in the order they are stored in the record.
enum class CardField : int
{
    Organization,
    Position,
    Phone,
    BirthDate,
    EMail,
    Surname,
    GivenNames,
    Address,
    Comments,
};
inline constexpr int FieldCount = 9;

struct FieldLayout
{
    int offset;   // of the length byte; the text area follows it
    int capacity; // size of the text area in bytes (= characters in Windows-1251)
};

inline constexpr std::array<FieldLayout, FieldCount> Fields{{
    {0, 60},    // Organization
    {61, 60},   // Position
    {122, 60},  // Phone
    {183, 20},  // BirthDate
    {204, 40},  // EMail
    {245, 40},  // Surname
    {286, 40},  // GivenNames
    {327, 200}, // Address
    {528, 200}, // Comments
}};

inline constexpr int PadOffset = 729;
inline constexpr int PadSize = 3;
inline constexpr int RecordNoOffset = 732;
inline constexpr int RecordNoSize = 4;

constexpr const FieldLayout& layout(CardField field)
{
    return Fields[static_cast<std::size_t>(field)];
}

constexpr bool fieldsAreContiguous()
{
    int next = 0;
    for (const FieldLayout& f : Fields) {
        if (f.offset != next)
            return false;
        next = f.offset + 1 + f.capacity;
    }
    return next == PadOffset;
}

static_assert(fieldsAreContiguous(), "text fields must follow one another without gaps");
static_assert(PadOffset + PadSize == RecordNoOffset);
static_assert(RecordNoOffset + RecordNoSize == RecordSize, "a record is 736 bytes");

} // namespace cardformat
