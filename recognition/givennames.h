#pragma once

// Common given names, Russian and English: they tell "Имя Фамилия" from "Фамилия Имя".

#include <QStringView>

// True when `word` (any case) is a common given name.
bool isCommonGivenName(QStringView word);
