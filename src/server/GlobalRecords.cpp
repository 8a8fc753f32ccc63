#include "GlobalRecords.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <string>

namespace GLOBAL {

// The server's one form, "2020-12-16 09:09:33.000000" (the fraction may be shorter or absent),
// read by the standard library and taken as UTC.
eng::Result<DappleTool::Date> DateTime::GetDateTime() const {
    std::tm tm{};
    std::istringstream in(date);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    if (in.fail() || date.size() < 19 || date[4] != '-' || date[13] != ':')
        return eng::Error{"String '" + date + "' was not recognized as a valid DateTime."};
    DappleTool::Ticks fraction{0};
    if (in.peek() == '.') {
        in.get();
        std::string digits;
        while (std::isdigit(in.peek()) && digits.size() < 7) digits += static_cast<char>(in.get());
        if (digits.empty()) return eng::Error{"String '" + date + "' was not recognized as a valid DateTime."};
        digits.resize(7, '0');  // 100 ns ticks
        fraction = DappleTool::Ticks(std::stoll(digits));
        while (std::isdigit(in.peek())) in.get();
    }
    if (in.peek() != std::char_traits<char>::eof())
        return eng::Error{"String '" + date + "' was not recognized as a valid DateTime."};
    // A year far out (an expiry in 1009, say) would overflow the clocks the date is compared with.
    const int year = tm.tm_year + 1900;
    if (year < DappleTool::firstYear || year > DappleTool::lastYear)
        return eng::Error{"String '" + date + "' lies outside the years " + std::to_string(DappleTool::firstYear) +
                          " to " + std::to_string(DappleTool::lastYear) + "."};
    const std::chrono::year_month_day calendar{std::chrono::year{year}, std::chrono::month(tm.tm_mon + 1),
                                               std::chrono::day(tm.tm_mday)};
    if (!calendar.ok())  // 31 February and the like
        return eng::Error{"String '" + date + "' was not recognized as a valid DateTime."};
    // By the calendar, not timegm(): a 32-bit time_t (the web build's) holds only 1901 to 2038.
    return DappleTool::makeDate(year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction.count());
}

}  // namespace GLOBAL
