/*
 * Paints business cards from known field values into images and spoils them in repeatable ways for
 * recognition tests. sampleCards holds the fixed cards, and styleFor derives a Style from a card's
 * index. renderCard paints the paper with paintPaper and then lays the fields out through
 * CardPainter in one of five layouts. degrade takes a rendered image and a seed and returns a
 * changed copy: a photograph on a table (via photographed), a blur, grain, a JPEG round trip,
 * halving, uneven dimming or a turn. Each random choice comes from a QRandomGenerator seeded by
 * the caller's randomStart or by the card's surname length, so the choices repeat for the same
 * inputs.
 */
#include "tests/cardimages.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace cardimages {

namespace {

// The parameters put nameLine first, but the braces put it last, because SampleCard holds the
// fields before nameLine. The fields follow CardFields' aggregate order: surname, given names,
// organization, position, phone, email, address, comments.
SampleCard card(QString nameLine, QString surname, QString givenNames, QString organization,
                QString position, QString phone, QString email, QString address, QString comments)
{
    return {{surname, givenNames, organization, position, phone, email, address, comments},
            nameLine};
}

double pixels(double points, int dpi)
{
    // A point is 1/72 inch, so 8.5 pt at 300 dpi gives 8.5 × 300 / 72 ≈ 35.4 px.
    return points * dpi / 72.0;
}

// One line to paint, with its size in points. A default-constructed value has empty text, which
// column and height treat as a gap rather than a line.
struct Painted
{
    QString text;
    double points;
    bool bold;
    QString family;
    QRgb ink;
};

// Keeps a reference to one painter, so it must not outlive it. height measures with the same fit
// and the same line step as column, which lets a caller centre or bottom-align a block before
// painting it.
class CardPainter
{
public:
    CardPainter(QPainter& painter, int dpi) : m_painter(painter), m_dpi(dpi) {}

    QFont font(const Painted& line) const
    {
        QFont font(line.family);
        // The pixel size is rounded to the nearest integer: 15 pt at 300 dpi is 62.5 px, and
        // lround gives 63.
        font.setPixelSize(int(std::lround(pixels(line.points, m_dpi))));
        font.setBold(line.bold);
        return font;
    }

    // The line's pieces within `width`: an address is parted at its commas, anything else is
    // made smaller until it fits.
    QList<std::pair<QString, QFont>> fit(const Painted& line, double width) const
    {
        QFont f = font(line);
        QStringList pieces{line.text};
        // Splitting happens only when the whole line is too wide and has a ", " to split at.
        // Otherwise the line stays one piece and is only shrunk.
        if (QFontMetricsF(f).horizontalAdvance(line.text) > width &&
            line.text.contains(QStringLiteral(", "))) {
            pieces.clear();
            QString current;
            for (const QString& part : line.text.split(QStringLiteral(", "))) {
                const QString joined =
                    current.isEmpty() ? part : current + QStringLiteral(", ") + part;
                // Parts are packed greedily, and each candidate is measured with the trailing
                // comma it would get as a finished piece. Because current must be non-empty before
                // a break, the first part always starts a piece even when it is too wide alone;
                // the shrink loop below handles that. For example, "a, b, c" with "a, b," too wide
                // gives "a," and "b, c".
                if (!current.isEmpty() &&
                    QFontMetricsF(f).horizontalAdvance(joined + QLatin1Char(',')) > width) {
                    pieces.append(current + QLatin1Char(','));
                    current = part;
                } else {
                    current = joined;
                }
            }
            pieces.append(current);
        }
        QList<std::pair<QString, QFont>> fitted;
        for (const QString& piece : pieces) {
            QFont shrunk = f;
            // Each piece shrinks one pixel at a time, never below 8 px. A piece that still does
            // not fit at 8 px is painted wider than width, and a font already under 8 px is left
            // as it is.
            while (QFontMetricsF(shrunk).horizontalAdvance(piece) > width && shrunk.pixelSize() > 8)
                shrunk.setPixelSize(shrunk.pixelSize() - 1);
            fitted.append({piece, shrunk});
        }
        return fitted;
    }

    // Paints the lines from `top` down in a column; answers where it ended.
    double column(const QList<Painted>& lines, double left, double width, double top,
                  Qt::Alignment alignment)
    {
        double y = top;
        for (const Painted& line : lines) {
            // An empty Painted is never drawn; it only moves y down 4 pt, which is about 16.7 px
            // at 300 dpi.
            if (line.text.isEmpty()) {
                y += pixels(4, m_dpi); // a gap between groups
                continue;
            }
            for (const auto& [piece, f] : fit(line, width)) {
                const QFontMetricsF metrics(f);
                m_painter.setFont(f);
                m_painter.setPen(QColor::fromRgba(line.ink));
                const double textWidth = metrics.horizontalAdvance(piece);
                double x = left;
                // With centring, a piece wider than the column gets x < left and spills equally to
                // both sides.
                if (alignment & Qt::AlignHCenter)
                    x = left + (width - textWidth) / 2;
                else if (alignment & Qt::AlignRight)
                    x = left + width - textWidth;
                // drawText places the baseline, so adding the ascent puts the top of the text at
                // y.
                m_painter.drawText(QPointF(x, y + metrics.ascent()), piece);
                // The line step is 1.25 × the font height. height() uses the same step, so the two
                // must change together or centred and bottom-aligned blocks drift.
                y += metrics.height() * 1.25;
            }
        }
        return y;
    }

    // Walks the lines exactly as column does, but paints nothing and starts from 0, so the result
    // is the block's height.
    double height(const QList<Painted>& lines, double width) const
    {
        double y = 0;
        for (const Painted& line : lines) {
            if (line.text.isEmpty()) {
                y += pixels(4, m_dpi);
                continue;
            }
            for (const auto& piece : fit(line, width))
                y += QFontMetricsF(piece.second).height() * 1.25;
        }
        return y;
    }

private:
    QPainter& m_painter;
    int m_dpi;
};

QString printedName(const SampleCard& card, const Style& style)
{
    if (!style.surnameInCapitals)
        return card.nameLine;
    // The copy is needed because replace works in place and the card is const. Every occurrence of
    // the surname is uppercased, and a nameLine without the surname comes back unchanged.
    QString line = card.nameLine;
    return line.replace(card.fields.surname, card.fields.surname.toUpper());
}

void paintPaper(QPainter& painter, const QSize& size, const Style& style, quint32 randomStart)
{
    // The whole image is filled first, because renderCard's QImage starts with undefined pixels.
    painter.fillRect(QRect(QPoint(), size), QColor::fromRgba(style.paper));
    if (!style.textured)
        return;
    // Laid paper: faint lines and flecks a shade darker than the paper.
    QColor darker = QColor::fromRgba(style.paper).darker(108);
    painter.setPen(QPen(darker, 1));
    for (int y = 0; y < size.height(); y += 6)
        painter.drawLine(0, y, size.width(), y);
    QRandomGenerator random(randomStart);
    // There is one fleck per 400 px of area: a 1003 × 649 card gets 650947 / 400 = 1627 points.
    // The seed makes them fall in the same places for the same card.
    for (int i = 0; i < size.width() * size.height() / 400; ++i)
        painter.drawPoint(random.bounded(size.width()), random.bounded(size.height()));
}

} // namespace

QString degradationName(Degradation degradation)
{
    static const QStringList names{
        QStringLiteral("clean"),   QStringLiteral("rotation"), QStringLiteral("perspective"),
        QStringLiteral("blur"),    QStringLiteral("noise"),    QStringLiteral("jpeg50"),
        QStringLiteral("150dpi"),  QStringLiteral("dim"),      QStringLiteral("turn90"),
        QStringLiteral("turn180"),
    };
    // The list is indexed by the enum's underlying value, so its order must match Degradation's
    // declaration. For example, LowResolution is 6 and gives "150dpi".
    return names[int(degradation)];
}

const QList<SampleCard>& sampleCards()
{
    // The list is built once on first call, and every call returns a reference to the same list. A
    // phone value holding '\n' becomes separate lines in renderCard. nameLine is either
    // surname-first or given-name-first, and printedName works on both.
    static const QList<SampleCard> cards{
        card(u"Иванов Иван Петрович"_qs, u"Иванов"_qs, u"Иван Петрович"_qs, u"ООО «Ромашка»"_qs,
             u"Генеральный директор"_qs, u"тел. +7 (495) 123-45-67\nмоб. +7 (916) 765-43-21"_qs,
             u"ivanov@romashka.ru"_qs, u"123456, г. Москва, ул. Ленина, д. 10, офис 205"_qs,
             u"www.romashka.ru"_qs),
        card(u"Елена Смирнова"_qs, u"Смирнова"_qs, u"Елена"_qs, u"АО «Северный ветер»"_qs,
             u"Менеджер по продажам"_qs, u"тел. +7 (812) 334-55-66"_qs,
             u"e.smirnova@sever-veter.ru"_qs, u"190000, г. Санкт-Петербург, Невский пр-т, д. 28"_qs,
             u"www.sever-veter.ru"_qs),
        card(u"John Smith"_qs, u"Smith"_qs, u"John"_qs, u"Acme Widgets Ltd"_qs, u"Head of Sales"_qs,
             u"Tel. +44 20 7946 0958\nMob. +44 7700 900123"_qs, u"j.smith@acmewidgets.co.uk"_qs,
             u"221 Baker Street, London NW1 6XE, UK"_qs, u"www.acmewidgets.co.uk"_qs),
        card(u"Петрова Мария Сергеевна"_qs, u"Петрова"_qs, u"Мария Сергеевна"_qs,
             u"ПАО «Техносфера»"_qs, u"Главный бухгалтер"_qs,
             u"тел. +7 (343) 210-98-76\nфакс +7 (343) 210-98-77"_qs, u"m.petrova@technosfera.ru"_qs,
             u"620014, г. Екатеринбург, ул. Малышева, д. 51, корп. 2"_qs, u"www.technosfera.ru"_qs),
        card(u"Алексей Кузнецов"_qs, u"Кузнецов"_qs, u"Алексей"_qs, u"ИП Кузнецов А. В."_qs,
             u"Инженер-конструктор"_qs, u"моб. +7 (903) 555-12-34"_qs, u"kuznetsov.av@mail.ru"_qs,
             u"420111, г. Казань, ул. Баумана, д. 7, оф. 3"_qs, u"Ремонт и наладка станков"_qs),
        card(u"Sarah Johnson"_qs, u"Johnson"_qs, u"Sarah"_qs, u"Brightline Software Inc."_qs,
             u"Software Engineer"_qs, u"Phone: +1 (415) 555-0172"_qs,
             u"sarah.johnson@brightline.io"_qs,
             u"500 Market Street, Suite 300, San Francisco, CA 94105"_qs, u"www.brightline.io"_qs),
        card(u"Соколов Дмитрий Андреевич"_qs, u"Соколов"_qs, u"Дмитрий Андреевич"_qs,
             u"ЗАО «СтройИнвест»"_qs, u"Заместитель директора по развитию"_qs,
             u"тел./факс +7 (495) 987-65-43"_qs, u"sokolov@stroyinvest.ru"_qs,
             u"115093, г. Москва, ул. Щипок, д. 11, стр. 1"_qs, u"www.stroyinvest.ru"_qs),
        card(u"Michael Brown"_qs, u"Brown"_qs, u"Michael"_qs, u"Northwind Trading GmbH"_qs,
             u"Sales Director"_qs, u"Tel. +49 30 1234 5678\nFax +49 30 1234 5679"_qs,
             u"m.brown@northwind.de"_qs, u"Friedrichstrasse 123, 10117 Berlin, Germany"_qs,
             u"www.northwind.de"_qs),
        card(u"Ольга Новикова"_qs, u"Новикова"_qs, u"Ольга"_qs, u"ГК «Альфа-Трейд»"_qs,
             u"Руководитель отдела логистики"_qs,
             u"тел. 8 (800) 200-30-40\nмоб. +7 (926) 111-22-33"_qs, u"novikova@alfa-trade.ru"_qs,
             u"109004, г. Москва, ул. Таганская, д. 3"_qs, u"www.alfa-trade.ru"_qs),
        card(u"Морозов Сергей Викторович"_qs, u"Морозов"_qs, u"Сергей Викторович"_qs,
             u"ООО «Вектор»"_qs, u"Ведущий программист"_qs, u"+7 (383) 222-33-44"_qs,
             u"s.morozov@vector-nsk.ru"_qs, u"630099, г. Новосибирск, Красный пр-т, д. 25"_qs,
             u"www.vector-nsk.ru"_qs),
        card(u"Emily Clarke"_qs, u"Clarke"_qs, u"Emily"_qs, u"Clarke & Partners LLP"_qs,
             u"Senior Partner"_qs, u"T: +44 161 496 0753"_qs, u"emily@clarkepartners.co.uk"_qs,
             u"12 King Street, Manchester M2 4LQ, UK"_qs, u"www.clarkepartners.co.uk"_qs),
        card(u"Татьяна Волкова"_qs, u"Волкова"_qs, u"Татьяна"_qs, u"АНО «Центр развития»"_qs,
             u"Координатор проектов"_qs, u"моб. +7 (915) 321-54-76"_qs,
             u"volkova@centr-razvitiya.org"_qs,
             u"170100, г. Тверь, пр-т Чайковского, д. 19, офис 4"_qs,
             u"www.centr-razvitiya.org"_qs),
    };
    return cards;
}

// Each attribute cycles through its own list with a different offset or divisor, so cards sharing
// a layout still differ. For index 7: layout 7 % 5 = 2 (TwoColumns), family index 1, name family
// (7 + 3) % 6 = 4, paper 2, ink 7 / 2 % 5 = 3, accent 3, textured (7 % 3 == 1), surname in
// capitals (7 % 4 == 3), textPoints 8.5, namePoints 16.
Style styleFor(int cardIndex)
{
    static const QStringList families{
        QStringLiteral("PT Sans"),         QStringLiteral("Liberation Serif"),
        QStringLiteral("DejaVu Sans"),     QStringLiteral("PT Serif"),
        QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Serif"),
    };
    static const QList<QRgb> papers{0xffffffff, 0xfff6f1e4, 0xffffffff, 0xffe8f0f8, 0xfffdfdf5};
    static const QList<QRgb> inks{0xff000000, 0xff2b2b2b, 0xff10243f, 0xff202020, 0xff3a2a1a};
    static const QList<QRgb> accents{0xff1f4e79, 0xff7a1f1f, 0xff000000, 0xff1d5c3a, 0xff4a2a6a};
    Style style;
    // This relies on Layout having exactly five enumerators, in the order Centred to Vertical.
    style.layout = Layout(cardIndex % 5);
    style.family = families[cardIndex % families.size()];
    style.nameFamily = families[(cardIndex + 3) % families.size()];
    style.paper = papers[cardIndex % papers.size()];
    style.ink = inks[(cardIndex / 2) % inks.size()];
    style.accent = accents[(cardIndex + 1) % accents.size()];
    style.textured = cardIndex % 3 == 1;
    style.surnameInCapitals = cardIndex % 4 == 3;
    style.textPoints = 8 + (cardIndex % 3) * 0.5;
    style.namePoints = 13 + (cardIndex % 4);
    return style;
}

QImage renderCard(const SampleCard& sample, const Style& style, int dpi)
{
    const bool vertical = style.layout == Layout::Vertical;
    // mm is pixels per millimetre: at 300 dpi it is 11.81, so a horizontal card truncates to 1003
    // × 649 px.
    const double mm = dpi / 25.4;
    const QSize size =
        vertical ? QSize(int(55 * mm), int(85 * mm)) : QSize(int(85 * mm), int(55 * mm));
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The surname length seeds the paper, so the same card always gets the same texture.
    paintPaper(painter, size, style, quint32(sample.fields.surname.size()));

    const CardFields& f = sample.fields;
    auto text = [&](const QString& t, double scale = 1.0, bool bold = false) {
        // Body lines use the style's family and ink, scaled from textPoints. The organization is
        // drawn at 1.15 × that size and in bold.
        return Painted{t, style.textPoints * scale, bold, style.family, style.ink};
    };
    const Painted name{printedName(sample, style), style.namePoints, true, style.nameFamily,
                       style.accent};
    const Painted organization = text(f.organization, 1.15, true);
    const Painted position = text(f.position, 1.0);
    QList<Painted> contacts;
    for (const QString& phone : f.phone.split(QLatin1Char('\n')))
        contacts.append(text(phone));
    // Whether "E-mail: " is printed depends on the address length's parity, so some cards carry
    // the label and some do not. An 18-character address is even and is labelled.
    const bool labelled = int(f.email.size()) % 2 == 0;
    contacts.append(text(labelled ? QStringLiteral("E-mail: ") + f.email : f.email));
    contacts.append(text(f.address));
    const QList<Painted> comments{text(f.comments)};

    CardPainter cards(painter, dpi);
    const double margin = 5 * mm;
    // The column width leaves the 5 mm margin on both sides.
    const double width = size.width() - 2 * margin;
    switch (style.layout) {
    case Layout::Centred:
    case Layout::Vertical: {
        // The empty Painted entries are the gaps between groups.
        QList<Painted> all{organization, Painted{}, name, position, Painted{}};
        all += contacts;
        all += comments;
        // The block is centred vertically but never starts above the margin. A block taller than
        // that runs off the bottom.
        const double top = std::max(margin, (size.height() - cards.height(all, width)) / 2);
        cards.column(all, margin, width, top, Qt::AlignHCenter);
        break;
    }
    case Layout::LeftAligned: {
        // column returns the y below its last line. The accent rule goes 1 mm under it, 40% of the
        // width long and 0.6 mm thick.
        double y = cards.column({name, position, Painted{}, organization}, margin, width, margin,
                                Qt::AlignLeft);
        painter.fillRect(QRectF(margin, y + mm, width * 0.4, 0.6 * mm),
                         QColor::fromRgba(style.accent));
        QList<Painted> lower = contacts + comments;
        // The lower block starts at its own height above the bottom margin, so it ends exactly at
        // that margin.
        cards.column(lower, margin, width, size.height() - margin - cards.height(lower, width),
                     Qt::AlignLeft);
        break;
    }
    case Layout::TwoColumns: {
        // Two equal columns share the width less a 4 mm gutter. The 0.5 mm rule sits 1.7 mm into
        // the gutter, which is close to its middle. The left column starts 4 mm lower than the
        // right one.
        const double half = (width - 4 * mm) / 2;
        cards.column({organization, Painted{}, name, position}, margin, half, margin + 6 * mm,
                     Qt::AlignLeft);
        painter.fillRect(
            QRectF(margin + half + 1.7 * mm, margin, 0.5 * mm, size.height() - 2 * margin),
            QColor::fromRgba(style.accent));
        cards.column(contacts + comments, margin + half + 4 * mm, half, margin + 2 * mm,
                     Qt::AlignLeft);
        break;
    }
    case Layout::LogoBlock: {
        // A band with a picture and no letters, as many firms' cards have.
        const double band = size.width() * 0.24;
        painter.fillRect(QRectF(0, 0, band, size.height()), QColor::fromRgba(style.accent));
        painter.setBrush(QColor::fromRgba(style.paper));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(band / 2, size.height() * 0.35), band * 0.28, band * 0.28);
        QPainterPath triangle;
        triangle.moveTo(band * 0.25, size.height() * 0.75);
        triangle.lineTo(band * 0.75, size.height() * 0.75);
        triangle.lineTo(band * 0.5, size.height() * 0.55);
        painter.drawPath(triangle);
        // Text starts 4 mm right of the band and stops at the right margin.
        const double left = band + 4 * mm;
        const double inner = size.width() - left - margin;
        QList<Painted> all{name, position, organization, Painted{}};
        all += contacts;
        all += comments;
        cards.column(all, left, inner,
                     std::max(margin, (size.height() - cards.height(all, inner)) / 2),
                     Qt::AlignLeft);
        break;
    }
    }
    painter.end();
    // The resolution is stored in dots per metre: 300 dpi gives 300 / 0.0254 = 11811.
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    return image;
}

namespace {

// The card lying on a table, seen through `view` (card coordinates to photograph coordinates).
QImage photographed(const QImage& card, const QTransform& view, QRgb table, quint32 randomStart)
{
    // bounds is where the transformed card lands, which may have a negative origin. The photo adds
    // a border of one twelfth of the card width on every side, for example 83 px for a 1003 px
    // card.
    const QRectF bounds = view.mapRect(QRectF(card.rect()));
    const int border = card.width() / 12;
    QImage photo(bounds.size().toSize() + QSize(2 * border, 2 * border), QImage::Format_RGB32);
    photo.fill(table);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // A grain on the table so it is not a flat colour.
    QRandomGenerator random(randomStart);
    const QColor grain = QColor::fromRgba(table).darker(115);
    painter.setPen(grain);
    // There is one grain point per 300 px of the photo, in the table colour with its value divided
    // by 1.15.
    for (int i = 0; i < photo.width() * photo.height() / 300; ++i)
        painter.drawPoint(random.bounded(photo.width()), random.bounded(photo.height()));
    // In QTransform products the left factor applies first, so the card is first viewed and then
    // shifted until the top-left of bounds sits at (border, border).
    painter.setTransform(view *
                         QTransform::fromTranslate(border - bounds.left(), border - bounds.top()));
    painter.drawImage(0, 0, card);
    return photo;
}

// Each direction of a pass reads from in, a copy taken before the pass; the first write through
// scanLine detaches out from it. Because of this, blurred pixels never feed later pixels of the
// same pass.
QImage blurred(const QImage& image, int radius)
{
    // Three box blurs in each direction come close to a Gaussian one.
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int pass = 0; pass < 3; ++pass) {
        for (int direction = 0; direction < 2; ++direction) {
            const QImage in = out;
            const int w = in.width();
            const int h = in.height();
            for (int y = 0; y < h; ++y) {
                auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    int r = 0, g = 0, b = 0, n = 0;
                    // The window always has 2·radius + 1 samples, because clamping repeats the
                    // edge pixel rather than shrinking the window. With radius 1 each pixel
                    // becomes the mean of three.
                    for (int k = -radius; k <= radius; ++k) {
                        const int sx = direction == 0 ? std::clamp(x + k, 0, w - 1) : x;
                        const int sy = direction == 1 ? std::clamp(y + k, 0, h - 1) : y;
                        const QRgb p = reinterpret_cast<const QRgb*>(in.constScanLine(sy))[sx];
                        r += qRed(p);
                        g += qGreen(p);
                        b += qBlue(p);
                        ++n;
                    }
                    // Alpha is dropped, and each channel is truncated by the integer division.
                    target[x] = qRgb(r / n, g / n, b / n);
                }
            }
        }
    }
    return out;
}

} // namespace

QImage degrade(const QImage& card, Degradation degradation, quint32 randomStart)
{
    QRandomGenerator random(randomStart);
    // sign picks +1 or −1 with equal chance, drawing from the same seeded generator as the other
    // choices.
    const auto sign = [&] { return random.bounded(2) ? 1.0 : -1.0; };
    switch (degradation) {
    case Degradation::Clean:
        return card;
    case Degradation::Rotation:
        // The angle is 5° plus a draw from [0, 5), either way. The photo reuses randomStart for
        // its table grain.
        return photographed(card, QTransform().rotate(sign() * (5 + random.bounded(5.0))),
                            0xff6b5a48, randomStart);
    case Degradation::Perspective: {
        const QPolygonF from(QRectF(card.rect()));
        const double w = card.width();
        const double h = card.height();
        // k is in [0.05, 0.08). The top-left corner moves in by w·k and down by h·k/2, the
        // top-right moves in by 0.3·k of the width, the bottom-left moves up by 0.4·k of the
        // height, and the bottom-right stays.
        const double k = 0.05 + random.bounded(0.03);
        QPolygonF to;
        to << QPointF(w * k, h * k * 0.5) << QPointF(w * (1 - k * 0.3), 0) << QPointF(w, h)
           << QPointF(0, h * (1 - k * 0.4));
        QTransform view;
        QTransform::quadToQuad(from, to, view);
        return photographed(card, view, 0xff404850, randomStart);
    }
    case Degradation::Blur:
        return blurred(card, 1);
    case Degradation::Noise: {
        QImage noisy = card.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < noisy.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(noisy.scanLine(y));
            for (int x = 0; x < noisy.width(); ++x) {
                // The sum of three uniform draws minus 1.5 lies in [−1.5, 1.5) and clusters around
                // 0. Times 40, it gives offsets up to about ±60. The same offset goes to all three
                // channels, so the grain is grey, and each channel is clamped to 0–255.
                const int n = int(std::lround((random.generateDouble() + random.generateDouble() +
                                               random.generateDouble() - 1.5) *
                                              40));
                const QRgb p = line[x];
                line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                               std::clamp(qBlue(p) + n, 0, 255));
            }
        }
        return noisy;
    }
    case Degradation::Jpeg50: {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The card is encoded into memory at quality 50 and decoded again, so the result carries
        // JPEG artefacts at the same size.
        card.save(&buffer, "JPEG", 50);
        return QImage::fromData(bytes, "JPEG");
    }
    case Degradation::LowResolution:
        // Halving the pixel count turns a 300 dpi rendering into the detail of a 150 dpi one.
        return card.scaled(card.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case Degradation::DimUneven: {
        QImage dim = card.convertToFormat(QImage::Format_RGB32);
        // from is the light at the left edge, in [0.25, 0.35).
        const double from = 0.25 + random.bounded(0.1);
        for (int y = 0; y < dim.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(dim.scanLine(y));
            for (int x = 0; x < dim.width(); ++x) {
                // Light from the right, falling off to the left and to the corners.
                const double across = double(x) / dim.width();
                const double dy = double(y) / dim.height() - 0.5;
                // The light rises linearly to 0.85 at the right edge and falls to 0.875 of that at
                // the top and bottom. For example, the top-left corner with from = 0.3 gets 0.3 ×
                // 0.875 ≈ 0.26.
                const double light = (from + (0.85 - from) * across) * (1 - 0.5 * dy * dy);
                const QRgb p = line[x];
                line[x] = qRgb(int(qRed(p) * light), int(qGreen(p) * light), int(qBlue(p) * light));
            }
        }
        return dim;
    }
    case Degradation::Turn90:
        return card.transformed(QTransform().rotate(90));
    case Degradation::Turn180:
        return card.transformed(QTransform().rotate(180));
    }
    // A value outside the enumerators comes back unchanged.
    return card;
}

} // namespace cardimages
