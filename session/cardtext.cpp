/*
 * Turns the nine editors' texts into a card record, converting line breaks between the stored CR
 * LF form and the widgets' LF form. editorFieldValues decides, editor by editor, whether a text
 * becomes a new value or keeps the origin record's stored bytes. recordFromEditors writes either
 * choice into a fresh record, and findUnstorableCharacter checks those same values.
 */
#include "session/cardtext.h"

#include "store/cp1251.h"

// Every nine-element array here is indexed in this order: index i of editorTexts, origin->given
// and the values belongs to CardEditorFields[i].
const std::array<CardEditorField, 9> CardEditorFields{{
    {"E1", "L1", CardField::Organization, u"Организация"},
    {"E2", "L2", CardField::Surname, u"Фамилия"},
    {"E3", "L3", CardField::GivenNames, u"Имя Отчество"},
    {"E4", "L4", CardField::Position, u"Должность"},
    {"E5", "L5", CardField::Address, u"Адрес"},
    {"E6", "L6", CardField::Phone, u"Телефон"},
    {"E7", "L7", CardField::Comments, u"Коментарии"},
    {"E8", "L8", CardField::BirthDate, u"Дата рождения"},
    {"E9", "L9", CardField::EMail, u"E-Mail"},
}};

QString shownText(const QString& storedText)
{
    QString text = storedText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString storedText(const QString& shownText)
{
    QString text = shownText;
    // Folding CR LF to LF first keeps an existing CR LF from becoming CR CR LF; both "a\r\nb" and
    // "a\nb" give "a\r\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString fieldValueFromEditor(const QString& editorText, const CardEditorField& editor)
{
    if (editorText == QString::fromUtf16(editor.placeholder))
        return QString();
    // The cut comes after the conversion, so each line break takes two characters of the capacity.
    return storedText(editorText).left(cardformat::layout(editor.field).capacity);
}

std::array<std::optional<QString>, 9> editorFieldValues(const std::array<QString, 9>& editorTexts,
                                                        const std::optional<EditorOrigin>& origin)
{
    std::array<std::optional<QString>, 9> values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const CardEditorField& editor = CardEditorFields[i];
        const bool placeholder = editorTexts[i] == QString::fromUtf16(editor.placeholder);
        // A placeholder is never kept as unchanged, even when it was the given text, so it always
        // yields the empty value.
        if (origin && !placeholder && editorTexts[i] == origin->given[i])
            continue;
        values[i] = fieldValueFromEditor(editorTexts[i], editor);
    }
    return values;
}

CardRecord recordFromEditors(const std::array<QString, 9>& editorTexts,
                             const std::optional<EditorOrigin>& origin)
{
    // A fresh record: nothing of a card read or written before stays in its spare bytes.
    CardRecord record;
    const std::array<std::optional<QString>, 9> values = editorFieldValues(editorTexts, origin);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const CardField field = CardEditorFields[i].field;
        if (values[i])
            record.setText(field, *values[i]);
        else
            record.setRawText(field, origin->record.rawText(field));
    }
    return record;
}

std::optional<UnstorableCharacter>
findUnstorableCharacter(const std::array<std::optional<QString>, 9>& values)
{
    for (int i = 0; i < int(values.size()); ++i) {
        if (!values[std::size_t(i)])
            continue;
        // Composed first, and a character beyond U+FFFF named whole.
        const QString character = cp1251::firstUnencodableCharacter(*values[std::size_t(i)]);
        if (!character.isEmpty())
            return UnstorableCharacter{i, character};
    }
    return std::nullopt;
}
