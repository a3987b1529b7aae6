#include "settings/windowplace.h"

#include <algorithm>
#include <limits>

namespace windowplace {

int clampedCoordinate(qint64 coordinate)
{
    return int(std::clamp<qint64>(coordinate, -MaxCoordinate, MaxCoordinate));
}

QRect storedRect(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    // Differences of two 64-bit numbers cut to a coordinate can overflow: cut them first.
    static constexpr qint64 Limit = qint64(1) << 40;
    auto size = [](qint64 from, qint64 to) {
        return clampedCoordinate(std::clamp(to, -Limit, Limit) - std::clamp(from, -Limit, Limit));
    };
    return QRect(clampedCoordinate(left), clampedCoordinate(top), size(left, right),
                 size(top, bottom));
}

namespace {

// How far apart two rectangles are on one axis: 0 when they overlap or touch on it.
qint64 gap(qint64 begin, qint64 end, qint64 otherBegin, qint64 otherEnd)
{
    return std::max<qint64>({0, otherBegin - end, begin - otherEnd});
}

// The start of a span of `length` placed at `begin`, moved into [low, low + room).
int within(int begin, int length, int low, int room)
{
    return int(std::clamp<qint64>(begin, low, qint64(low) + room - length));
}

} // namespace

QRect ontoScreens(const QRect& window, const QList<QRect>& screens)
{
    // Edges in 64 bits: one past the window's right and bottom, a point for an empty one.
    const qint64 left = window.x();
    const qint64 top = window.y();
    const qint64 right = left + std::max(1, window.width());
    const qint64 bottom = top + std::max(1, window.height());
    double nearest = std::numeric_limits<double>::max();
    QRect target;
    for (const QRect& screen : screens) {
        if (screen.isEmpty())
            continue;
        const qint64 dx = gap(left, right, screen.x(), qint64(screen.x()) + screen.width());
        const qint64 dy = gap(top, bottom, screen.y(), qint64(screen.y()) + screen.height());
        const bool overlaps = left < qint64(screen.x()) + screen.width() && screen.x() < right &&
                              top < qint64(screen.y()) + screen.height() && screen.y() < bottom;
        if (overlaps)
            return window;
        const double distance = double(dx) * double(dx) + double(dy) * double(dy);
        if (distance < nearest) {
            nearest = distance;
            target = screen;
        }
    }
    if (target.isEmpty())
        return window;
    const int width = std::min(window.width(), target.width());
    const int height = std::min(window.height(), target.height());
    return QRect(within(window.x(), std::max(width, 0), target.x(), target.width()),
                 within(window.y(), std::max(height, 0), target.y(), target.height()), width,
                 height);
}

} // namespace windowplace
