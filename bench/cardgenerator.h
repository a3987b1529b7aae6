/*
 * Builds repeatable CardRecord values by drawing from one QRandomGenerator, seeded at
 * construction, over the word tables below. Each next() call takes all its choices from that
 * generator: script, sex, name parts, company, phone digits, address numbers, and the optional
 * birth date and comment. The cards therefore depend only on the seed and the number of calls made
 * before. pick() and digits() advance the same generator as the direct draws, so adding or
 * removing any draw changes every later card. The caller supplies the record number, which also
 * goes into the e-mail address.
 */
#pragma once

// Deterministic business cards for the benchmarks: Russian surnames built from syllables over
// every letter of the Russian tabs, 12 % Latin ones, given names with patronymics, and the other
// fields filled in. The same first state of the generator gives the same cards on every run.

#include "store/cardformat.h"
#include "store/cardrecord.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace benchcards {

// The generator's first state in every benchmark, so they all time the same files.
inline constexpr quint32 FirstState = 20240501;

// Surname openings by initial, every letter of the Russian tabs present; letters common in
// real surnames have more of them.
const QStringList RussianOpenings = {
    "Абрам", "Алекс", "Андре", "Арт",   "Астах", "Бел",  "Богдан", "Бор",  "Бык",  "Бар",  "Вас",
    "Вол",   "Ворон", "Вин",   "Вет",   "Гус",   "Гор",  "Гром",   "Гал",  "Гриш", "Дав",  "Дуб",
    "Дор",   "Дем",   "Дроз",  "Егор",  "Ерм",   "Елис", "Ефим",   "Жук",  "Жар",  "Жил",  "Зай",
    "Зуб",   "Зим",   "Зах",   "Зор",   "Иван",  "Иль",  "Игнат",  "Исак", "Кузн", "Коз",  "Крыл",
    "Кар",   "Корол", "Кисел", "Ком",   "Лебед", "Лук",  "Лавр",   "Лос",  "Лап",  "Мор",  "Мед",
    "Мак",   "Мир",   "Мельн", "Мих",   "Ник",   "Нов",  "Нест",   "Наум", "Орл",  "Ос",   "Окун",
    "Олен",  "Пет",   "Пав",   "Пол",   "Пан",   "Прох", "Пуш",    "Ром",  "Руд",  "Рыб",  "Раз",
    "Сид",   "Смирн", "Сок",   "Сорок", "Сем",   "Степ", "Тар",    "Тим",  "Тих",  "Тур",  "Уш",
    "Ул",    "Ус",    "Фед",   "Фом",   "Фил",   "Фрол", "Хар",    "Хох",  "Хром", "Цвет", "Цар",
    "Цыб",   "Чер",   "Чиж",   "Чуд",   "Шар",   "Шуб",  "Шест",   "Шил",  "Щег",  "Щук",  "Щерб",
    "Эр",    "Эль",   "Эд",    "Юд",    "Юр",    "Юс",   "Як",     "Ян",   "Яр",   "Яков",
};
// The three empty strings leave out the middle syllable in 3 of 11 draws, as in "Иван" + "" +
// "ов".
const QStringList RussianMiddles = {"", "", "", "ан", "ен", "ор", "ил", "ач", "ец", "ут", "ар"};
// Chosen by the card's sex; male and female lists hold seven endings each.
const QStringList MaleEndings = {"ов", "ев", "ин", "ский", "енко", "ук", "ых"};
const QStringList FemaleEndings = {"ова", "ева", "ина", "ская", "енко", "ук", "ых"};
const QStringList MaleNames = {
    "Александр", "Алексей", "Андрей",  "Борис", "Вадим",  "Виктор",     "Владимир",
    "Геннадий",  "Дмитрий", "Евгений", "Игорь", "Иван",   "Константин", "Михаил",
    "Николай",   "Олег",    "Павел",   "Пётр",  "Сергей", "Юрий",
};
const QStringList FemaleNames = {
    "Анна",    "Валентина", "Галина",  "Екатерина", "Елена",    "Ирина",
    "Людмила", "Марина",    "Наталья", "Ольга",     "Светлана", "Татьяна",
};
// Patronymics as {male, female}.
const std::vector<std::pair<QString, QString>> Patronymics = {
    {"Александрович", "Александровна"}, {"Иванович", "Ивановна"},     {"Петрович", "Петровна"},
    {"Сергеевич", "Сергеевна"},         {"Николаевич", "Николаевна"}, {"Михайлович", "Михайловна"},
    {"Владимирович", "Владимировна"},   {"Андреевич", "Андреевна"},   {"Юрьевич", "Юрьевна"},
    {"Борисович", "Борисовна"},
};
// One opening for each Latin letter from A to Z, 26 in all.
const QStringList LatinOpenings = {
    "Adams", "Baker",  "Clark",     "Davis",  "Evans",  "Fisher", "Green",  "Hall",   "Irving",
    "Jones", "Kelly",  "Lewis",     "Morgan", "Nelson", "Owen",   "Parker", "Quinn",  "Reed",
    "Smith", "Turner", "Underwood", "Vance",  "Walker", "Xavier", "Young",  "Zimmer",
};
// Two empty endings out of six, so a third of Latin surnames are the opening alone.
const QStringList LatinEndings = {"", "", "son", "ton", "ley", "man"};
const QStringList LatinNames = {"John", "Mary",    "Peter", "Anna",  "David",
                                "Emma", "Michael", "Laura", "James", "Sarah"};
const QStringList CompanyForms = {"ООО", "АО", "ЗАО", "ИП"};
const QStringList CompanyNames = {"Ромашка",          "Северный ветер", "Техносервис", "Вектор",
                                  "Балтийская верфь", "Горизонт",       "Стройинвест", "Меридиан"};
const QStringList Positions = {
    "Генеральный директор", "Главный бухгалтер", "Менеджер по продажам", "Инженер", "Юрист",
    "Начальник отдела",     "Sales manager"};
const QStringList Cities = {"Москва", "Санкт-Петербург", "Новосибирск", "Екатеринбург", "Казань"};
const QStringList Streets = {"Ленина", "Садовая", "Мира", "Гагарина", "Невский проспект"};
const QStringList Comments = {"Встреча на выставке", "Звонить после 18:00",
                              "Знакомый Петрова\r\nпо работе", "Поставщик бумаги"};
const QStringList MailDomains = {"mail.ru", "yandex.ru", "example.com", "firm.ru"};

class CardGenerator
{
public:
    // The generator is seeded only here. Two generators built with the same start give the same
    // sequence of cards.
    explicit CardGenerator(quint32 start) : m_random(start) {}

    CardRecord next(qint32 recordNo)
    {
        CardRecord record;
        // Both are drawn for every card, Latin or not, so each card's first two draws are spent
        // the same way. Values 0 to 11 out of 100 give a Latin name.
        const bool latin = m_random.bounded(100) < 12;
        const bool female = m_random.bounded(2) == 1;
        QString surname;
        QString givenNames;
        if (latin) {
            surname = pick(LatinOpenings) + pick(LatinEndings);
            givenNames = pick(LatinNames);
            // One Latin name in three gets an initial: 'A' plus a draw from 0 to 25. A draw of 3
            // gives "John D.".
            if (m_random.bounded(3) == 0)
                givenNames += QStringLiteral(" %1.").arg(QChar(u'A' + m_random.bounded(26)));
        } else {
            surname = pick(RussianOpenings) + pick(RussianMiddles) +
                      pick(female ? FemaleEndings : MaleEndings);
            // The patronymic follows the card's sex: the first form for men, the second for women.
            const auto& patronymic = Patronymics[m_random.bounded(int(Patronymics.size()))];
            givenNames = female ? pick(FemaleNames) + ' ' + patronymic.second
                                : pick(MaleNames) + ' ' + patronymic.first;
        }
        record.setText(CardField::Surname, surname);
        record.setText(CardField::GivenNames, givenNames);
        record.setText(CardField::Organization,
                       pick(CompanyForms) + " «" + pick(CompanyNames) + "»");
        record.setText(CardField::Position, pick(Positions));
        record.setText(
            CardField::Phone,
            QStringLiteral("+7 (%1) %2-%3-%4").arg(digits(3), digits(3), digits(2), digits(2)));
        // The first arg fills %1 and %2 with city and street. Each later arg fills the lowest
        // marker left: the house from 1 to 150, then the flat from 1 to 300.
        record.setText(CardField::Address, QStringLiteral("г. %1, ул. %2, д. %3, кв. %4")
                                               .arg(pick(Cities), pick(Streets))
                                               .arg(1 + m_random.bounded(150))
                                               .arg(1 + m_random.bounded(300)));
        // Half the cards get a birth date. Days stop at 28, so the date is valid in any month. The
        // year is 1940 plus 0 to 64, so up to 2004.
        if (m_random.bounded(2) == 0)
            record.setText(CardField::BirthDate,
                           QStringLiteral("%1.%2.%3")
                               .arg(1 + m_random.bounded(28), 2, 10, QChar('0'))
                               .arg(1 + m_random.bounded(12), 2, 10, QChar('0'))
                               .arg(1940 + m_random.bounded(65)));
        // Built from recordNo, so distinct record numbers give distinct addresses.
        record.setText(CardField::EMail,
                       QStringLiteral("user%1@%2").arg(recordNo).arg(pick(MailDomains)));
        // Three cards in ten get a comment.
        if (m_random.bounded(10) < 3)
            record.setText(CardField::Comments, pick(Comments));
        record.setRecordNo(recordNo);
        return record;
    }

private:
    // Draws a uniform index over the whole list, so repeated entries such as the empty strings
    // weigh more.
    QString pick(const QStringList& list) { return list.at(m_random.bounded(int(list.size()))); }
    // Returns count decimal digits, each its own draw.
    QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + m_random.bounded(10));
        return text;
    }

    QRandomGenerator m_random;
};

} // namespace benchcards
