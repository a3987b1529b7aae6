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

// The card the editors were filled from and the text each editor was given. A field whose
// editor still holds that text keeps its stored bytes, so a card saved unchanged reads back as it
// was (the text boxes would otherwise hand back some characters changed).
struct EditorOrigin
{
    CardRecord record;
    std::array<QString, 9> given;
};

// The value each editor gives its field (see fieldValueFromEditor); nullopt where the field keeps
// its stored bytes. An editor holding its placeholder always gives the empty value.
std::array<std::optional<QString>, 9> editorFieldValues(const std::array<QString, 9>& editorTexts,
                                                        const std::optional<EditorOrigin>& origin);

// The record the editors give: their values, the kept fields' stored bytes, spare bytes zero.
CardRecord recordFromEditors(const std::array<QString, 9>& editorTexts,
                             const std::optional<EditorOrigin>& origin);

struct UnstorableCharacter
{
    int editorIndex;   // into CardEditorFields
    QString character; // one code point: a surrogate pair stays whole
};
// The first character, in editor order, that the card file cannot hold.
std::optional<UnstorableCharacter>
findUnstorableCharacter(const std::array<std::optional<QString>, 9>& values);
