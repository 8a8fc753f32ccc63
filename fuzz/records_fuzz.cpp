// The server's JSON records. The first byte picks the record, the rest is its text. A record that
// reads must write out and read back to the same thing, and a date of it that reads lies in the
// years the readers take.
#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "server/ApiRecords.h"
#include "server/GlobalRecords.h"
#include "server/UserRecords.h"
#include "server/json_record.h"
#include "tools/DappleTool.h"

namespace {

// A date that reads lies in the years the readers take.
void checkDate(const eng::Result<DappleTool::Date>& date) {
    if (!date) return;
    static const DappleTool::Date earliest = DappleTool::makeDate(DappleTool::firstYear, 1, 1);
    static const DappleTool::Date latest = DappleTool::makeDate(DappleTool::lastYear + 1, 1, 1);
    FUZZ_CHECK(*date >= earliest && *date < latest);
}

template <class T>
void roundTrip(const std::string& text) {
    auto first = records::fromJson<T>(text);
    if (!first) return;
    const std::string written = records::toJson(*first);
    auto second = records::fromJson<T>(written);
    FUZZ_CHECK(second.ok());
    FUZZ_CHECK(records::toJson(*second) == written);
    checkDate(first->GetScriptDateTime());
    checkDate(first->GetInGameDateTime());
    checkDate(first->GetIrlDateTime());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 7) {
        case 0: {
            roundTrip<USER::AuthenticatedUser>(text);
            auto user = USER::AuthenticatedUser::fromJson(text);
            if (user) {
                FUZZ_CHECK(USER::AuthenticatedUser::fromJson(user->toJson()).ok());
                checkDate(user->premium.limitDate.GetDateTime());
                checkDate(user->rules.dateEndSpeedGame.GetDateTime());
            }
            break;
        }
        case 1: roundTrip<AircraftList>(text); break;
        case 2: roundTrip<PLANES::LoadPlanesModelsResult>(text); break;
        case 3: roundTrip<DATAS::AP_JSON_DATA>(text); break;
        case 4: {
            roundTrip<AIRLINE::Airline>(text);
            auto airline = records::fromJson<AIRLINE::Airline>(text);
            if (airline) {
                // A number beyond the 64-bit range is not an amount: the field keeps its default.
                const auto doc = nlohmann::json::parse(text);
                const auto* money = doc.contains("profile") && doc["profile"].is_object() &&
                                            doc["profile"].contains("money")
                                        ? &doc["profile"]["money"]
                                        : nullptr;
                if (money && money->is_number_float() && std::fabs(money->get<double>()) >= 9223372036854775808.0 &&
                    money->get<double>() != -9223372036854775808.0)
                    FUZZ_CHECK(airline->profile.money == 0);
                checkDate(airline->profile.createdAt.GetDateTime());
                checkDate(airline->profile.flightsSince.sinceWhen.GetDateTime());
            }
            break;
        }
        case 5: roundTrip<userWEBGL::API_JSON_UserWebGL>(text); break;
        default: roundTrip<GLOBAL::BaseMessage>(text); break;
    }
    return 0;
}
