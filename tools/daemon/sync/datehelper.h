#pragma once

#include <QDate>

#include <functional>
#include <string>

// A calendar date; {0, 0, 0} means no date.
struct tagDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Date arithmetic of the input-record uploader on eight-digit texts
// (YYYYMMDD) and date records. "Today" comes from a clock that tests can set.
class DateHelper
{
public:
    DateHelper();                                // today
    explicit DateHelper(const std::string& text);

    static bool IsLeapYear(int year);
    static bool IsLeagelDate(const tagDate& date);
    static bool ConvertStringToDate(const std::string& text, tagDate& out);
    static void GetCurrentDate(std::string& out);
    static tagDate GetToday();
    static tagDate GetPreDay(const tagDate& date);
    static tagDate GetNDaysBeforeDate(tagDate& date, int n, bool* ok = nullptr);
    static bool IsLarge(const tagDate& a, const tagDate& b, bool* ok = nullptr);
    static std::string Format(const std::string& text);
    static std::string ConvertDateToStr(const tagDate& date);

    tagDate GetDate() const { return m_date; }
    bool GetDateStatus() const { return m_valid; }
    // False when this object is not valid, else whether its date is later
    // than the date the other one holds, valid or not.
    bool IsLarge(DateHelper& other) const;
    bool IsLarge(const std::string& text, bool* ok) const;
    bool ToToday();

    // The local date now, unless a test set its own clock (an empty
    // function restores the real one).
    static void SetClockForTesting(std::function<QDate()> clock);

private:
    static int MonthLength(int year, int month);

    std::string m_text;
    tagDate m_date;
    bool m_valid = false;
};
