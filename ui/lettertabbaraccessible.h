#pragma once

#include <QAccessible>

class LetterTabBar;

// Tells assistive technology about the letter strip: a page tab list with one page tab per
// letter, named by its caption. Installing more than once does nothing.
void installLetterTabBarAccessibility();

// Reports an event of one tab (its name or its selection changed) to assistive technology.
void notifyAccessibleTab(LetterTabBar* bar, int index, QAccessible::Event type);
