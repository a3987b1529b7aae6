#pragma once

// A TrueType face as a PDF file embeds it (a CID font of glyph numbers): the width of each glyph,
// the character each glyph shows, the values of the font descriptor, and a font program that
// holds only the outlines used, each at its own glyph number.

#include <QByteArray>
#include <QRawFont>
#include <QRectF>

#include <vector>

class PdfFont
{
public:
    // Reads the tables of `font`. isValid() is false when it is no TrueType face, its licence
    // forbids embedding, or its tables do not hold together; such a face is drawn as outlines.
    explicit PdfFont(const QRawFont& font);

    bool isValid() const { return m_valid; }
    const QRawFont& rawFont() const { return m_font; }
    int glyphCount() const { return int(m_locations.size()) - 1; }
    // A TrueType file with the outlines of the glyphs marked in `used` and of the glyphs they are
    // composed of (marked there too); every other glyph is empty.
    QByteArray subset(std::vector<bool>& used) const;
    // For each glyph marked in `used`, the lowest character of the Basic Multilingual Plane,
    // control characters aside, the face shows by it, 0 where none: what a reader extracts as
    // the glyph's text.
    std::vector<char16_t> characters(const std::vector<bool>& used) const;
    // Those as a ToUnicode CMap of glyph numbers.
    QByteArray toUnicodeMap(const std::vector<bool>& used) const;

    // The font descriptor's values, in thousandths of the em.
    QByteArray postScriptName() const;
    QRectF boundingBox() const { return m_box; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double capHeight() const { return m_capHeight; }
    double italicAngle() const { return m_italicAngle; }
    bool fixedPitch() const { return m_fixedPitch; }

private:
    bool read();
    double inThousandths(double units) const { return units * 1000.0 / m_unitsPerEm; }

    QRawFont m_font;
    bool m_valid = false;
    QByteArray m_head, m_hhea, m_maxp, m_hmtx, m_glyf, m_cvt, m_fpgm, m_prep;
    std::vector<quint32> m_locations; // per glyph its start in 'glyf', and the end
    int m_unitsPerEm = 1000;
    QRectF m_box;
    double m_ascent = 0;
    double m_descent = 0;
    double m_capHeight = 0;
    double m_italicAngle = 0;
    bool m_fixedPitch = false;
};
