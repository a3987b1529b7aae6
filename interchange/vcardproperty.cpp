/*
 * Gives each card field two names by its number: the vCard property that carries its exact text,
 * and the caption the user sees.
 */
#include "interchange/vcardproperty.h"

QString exactTextPropertyName(CardField field)
{
    // Indexed by the field's number, so the order must follow CardField's.
    static const std::array<const char*, cardformat::FieldCount> names{
        "ORGANIZATION", "POSITION",   "PHONE",   "BIRTHDATE", "EMAIL",
        "SURNAME",      "GIVENNAMES", "ADDRESS", "COMMENTS",
    };
    return QStringLiteral("X-KARDOLIA-") + QLatin1String(names[std::size_t(field)]);
}

QString fieldCaption(CardField field)
{
    // Same order as the names above, one caption per field.
    static const std::array<const char16_t*, cardformat::FieldCount> captions{
        u"Организация", u"Должность",    u"Телефон", u"Дата рождения", u"E-Mail",
        u"Фамилия",     u"Имя Отчество", u"Адрес",   u"Коментарии",
    };
    return QString::fromUtf16(captions[std::size_t(field)]);
}
