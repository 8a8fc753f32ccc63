// The en-US date reader. A date it accepts must lie within the years it takes, shifted at most by
// a time-zone offset.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "tools/DappleTool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto date = DappleTool::GetDateTime(text);
    if (!date) return 0;
    using namespace std::chrono;
    static const DappleTool::Date earliest = DappleTool::makeDate(DappleTool::firstYear, 1, 1) - hours{15};
    static const DappleTool::Date latest =
        DappleTool::makeDate(DappleTool::lastYear, 12, 31, 23, 59, 59, 9999999) + hours{15};
    FUZZ_CHECK(*date >= earliest && *date <= latest);
    // Written back in the server's own form, it reads as the same instant to the second.
    const auto secs = floor<seconds>(*date);
    const auto days = floor<std::chrono::days>(secs);
    const year_month_day ymd{days};
    if (int(ymd.year()) < DappleTool::firstYear || int(ymd.year()) > DappleTool::lastYear) return 0;
    const hh_mm_ss<seconds> hms{secs - days};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d.000000", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                  int(hms.seconds().count()));
    auto again = DappleTool::GetDateTime(buf);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(floor<seconds>(*again) == secs);
    return 0;
}
