#include "GlobalRecords.h"

#include <cctype>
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
    const std::tm asRead = tm;
    const std::time_t seconds = ::timegm(&tm);
    if (tm.tm_mday != asRead.tm_mday || tm.tm_mon != asRead.tm_mon)  // 31 February and the like
        return eng::Error{"String '" + date + "' was not recognized as a valid DateTime."};
    // Straight to ticks: no detour through the system clock's nanoseconds.
    return DappleTool::Date{std::chrono::seconds{seconds}} + fraction;
}

}  // namespace GLOBAL
