#pragma once

// The main window's bands and size limits. Only the card list changes height; every other band
// keeps its own.

namespace formgeometry {

inline constexpr int ClientWidth = 344;
inline constexpr int ButtonBarHeight = 22;
inline constexpr int SearchBarHeight = 24;
inline constexpr int TabStripHeight = 21;
inline constexpr int CardHeight = 160;
inline constexpr int FixedBandsHeight =
    ButtonBarHeight + SearchBarHeight + TabStripHeight + CardHeight;

// The window's design gives outer heights: 494 at first, from 294 to 600, with a list of 221 at
// the first size. What lies outside the bands there (title bar, frame and menu bar) is the
// difference; the bands' limits follow from it, so the list keeps its designed heights whatever
// the frame and the menu bar of this desktop measure.
inline constexpr int DesignOuterHeight = 494;
inline constexpr int DesignMinimumOuterHeight = 294;
inline constexpr int DesignMaximumOuterHeight = 600;
inline constexpr int InitialListHeight = 221;
inline constexpr int DesignChromeHeight = DesignOuterHeight - FixedBandsHeight - InitialListHeight;
inline constexpr int MinimumListHeight =
    DesignMinimumOuterHeight - DesignChromeHeight - FixedBandsHeight;
inline constexpr int MaximumListHeight =
    DesignMaximumOuterHeight - DesignChromeHeight - FixedBandsHeight;

static_assert(DesignChromeHeight == 46);
static_assert(MinimumListHeight == 21 && MaximumListHeight == 327);

// The tab of the letter "Ф" (T20), active when the window is made.
inline constexpr int StartTabIndex = 19;

} // namespace formgeometry
