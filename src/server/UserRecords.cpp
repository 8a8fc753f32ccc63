#include "UserRecords.h"

#include "json_record.h"

namespace USER {

eng::Result<AuthenticatedUser> AuthenticatedUser::fromJson(const std::string& text) {
    return records::fromJson<AuthenticatedUser>(text);
}

std::string AuthenticatedUser::toJson() const { return records::toJson(*this); }

}  // namespace USER
