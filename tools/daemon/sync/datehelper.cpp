/*
 * Converts between eight-digit YYYYMMDD texts and tagDate records, checks that a date is legal
 * (years 1970 to 9999), steps back by days and compares dates. Today's date comes from Now(),
 * which asks the test clock when SetClockForTesting installed one and the system date otherwise,
 * under a mutex shared with the setter. Static helpers give {0, 0, 0} or false for illegal input.
 * A DateHelper object keeps its text, the date parsed from it and whether parsing succeeded.
 */
#include "datehelper.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Leap year first, then a common year.
const int kMonthLengths[24] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31,
                               31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Guards g_clock, so a test swapping the clock and a thread reading the date never use the
// function at the same moment.
std::mutex g_clockMutex;
std::function<QDate()> g_clock;

QDate Now()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    return g_clock ? g_clock() : QDate::currentDate();
}

bool Later(const tagDate& a, const tagDate& b)
{
    if (a.year != b.year)
        return a.year > b.year;
    if (a.month != b.month)
        return a.month > b.month;
    return a.day > b.day;
}

} // namespace

void DateHelper::SetClockForTesting(std::function<QDate()> clock)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_clock = std::move(clock);
}

DateHelper::DateHelper()
{
    GetCurrentDate(m_text);
    ConvertStringToDate(m_text, m_date);
    m_valid = true;
}

DateHelper::DateHelper(const std::string& text)
    : m_text(text)
{
    m_valid = ConvertStringToDate(m_text, m_date);
}

bool DateHelper::IsLeapYear(int year)
{
    // 1900 is not a leap year because it divides by 100; 2000 is one because it divides by 400.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DateHelper::MonthLength(int year, int month)
{
    // Leap years index the first twelve entries and common years the second twelve: February 2024
    // reads entry 1 (29), February 2023 reads entry 13 (28).
    return kMonthLengths[(IsLeapYear(year) ? 0 : 12) + month - 1];
}

bool DateHelper::IsLeagelDate(const tagDate& date)
{
    if (date.year < 1970 || date.year > 9999 || date.month < 1 || date.month > 12)
        return false;
    return date.day >= 1 && date.day <= MonthLength(date.year, date.month);
}

// Each field is checked before the next one is read, so on failure `out` may hold the fields read
// so far. atoi turns a non-digit field into 0, which fails the range check: "2024ab01" stops at
// the month.
bool DateHelper::ConvertStringToDate(const std::string& text, tagDate& out)
{
    if (text.size() != 8)
        return false;
    out.year = std::atoi(text.substr(0, 4).c_str());
    if (out.year < 1970 || out.year > 9999)
        return false;
    out.month = std::atoi(text.substr(4, 2).c_str());
    if (out.month < 1 || out.month > 12)
        return false;
    out.day = std::atoi(text.substr(6, 2).c_str());
    return out.day >= 1 && out.day <= MonthLength(out.year, out.month);
}

void DateHelper::GetCurrentDate(std::string& out)
{
    const QDate today = Now();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d%02d%02d", today.year(), today.month(), today.day());
    out = buffer;
}

tagDate DateHelper::GetToday()
{
    std::string text;
    GetCurrentDate(text);
    tagDate date;
    ConvertStringToDate(text, date);
    return date;
}

tagDate DateHelper::GetPreDay(const tagDate& date)
{
    // 1970-01-01 has no legal day before it, so it gives {0, 0, 0}, as an illegal date does.
    // Example: 2024-03-01 goes back to 2024-02-29.
    if (!IsLeagelDate(date) || (date.year == 1970 && date.month == 1 && date.day == 1))
        return tagDate();
    tagDate pre = date;
    if (pre.day > 1) {
        --pre.day;
    } else if (pre.month == 1) {
        pre.year -= 1;
        pre.month = 12;
        pre.day = 31;
    } else {
        pre.month -= 1;
        pre.day = MonthLength(pre.year, pre.month);
    }
    return pre;
}

tagDate DateHelper::GetNDaysBeforeDate(tagDate& date, int n, bool* ok)
{
    if (!IsLeagelDate(date)) {
        if (ok)
            *ok = false;
        return date;
    }
    // Steps back one day at a time, in place. Past 1970-01-01 the date becomes {0, 0, 0} and stays
    // so, while ok reports only on the starting date.
    for (int i = 0; i < n; ++i)
        date = GetPreDay(date);
    if (ok)
        *ok = true;
    return date;
}

bool DateHelper::IsLarge(const tagDate& a, const tagDate& b, bool* ok)
{
    const bool legal = IsLeagelDate(a) && IsLeagelDate(b);
    if (ok)
        *ok = legal;
    return legal && Later(a, b);
}

std::string DateHelper::Format(const std::string& text)
{
    if (text.size() != 8)
        return std::string();
    // Only the length is checked: "20240105" becomes "2024-01-05".
    return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
}

std::string DateHelper::ConvertDateToStr(const tagDate& date)
{
    if (!IsLeagelDate(date))
        return std::string();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d%02d%02d", date.year, date.month, date.day);
    return buffer;
}

bool DateHelper::IsLarge(DateHelper& other) const
{
    // Only this date has to be valid: the other one is compared with what
    // its text gave as far as it was read ({0, 0, 0} when nothing was).
    return m_valid && Later(m_date, other.m_date);
}

bool DateHelper::IsLarge(const std::string& text, bool* ok) const
{
    DateHelper other(text);
    // Unparsable text gives false with ok false, and is never compared as {0, 0, 0}.
    if (!other.GetDateStatus()) {
        if (ok)
            *ok = false;
        return false;
    }
    if (ok)
        *ok = true;
    return IsLarge(other);
}

bool DateHelper::ToToday()
{
    // Reads the clock again, so a long-lived object can follow the date past midnight.
    GetCurrentDate(m_text);
    m_valid = ConvertStringToDate(m_text, m_date);
    return m_valid;
}
