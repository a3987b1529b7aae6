#pragma once

// How the texts of a card travel between the card file, the card view and the editors.

#include "store/cardrecord.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

struct CardEditorField
{
    const char* editorName; // E1…E9
    const char* lineName;   // L1…L9
    CardField field;
    const char16_t* placeholder;
};

// E1…E9 in their order, with the line each one lies over.
extern const std::array<CardEditorField, 9> CardEditorFields;

// Stored texts break lines with CR LF; the widgets with LF.
QString shownText(const QString& storedText);
QString storedText(const QString& shownText);

// The field value an editor's text gives: empty while the editor still holds its placeholder,
// else the text with stored line breaks, cut to the field's capacity.
QString fieldValueFromEditor(const QString& editorText, const CardEditorField& editor);

struct UnstorableCharacter
{
    int editorIndex;   // into CardEditorFields
    QString character; // one character, two code units beyond U+FFFF
};
// The first character, in editor order, that the card file cannot hold.
std::optional<UnstorableCharacter> findUnstorableCharacter(const std::array<QString, 9>& values);
