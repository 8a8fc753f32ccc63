#include "GlobalRecords.h"

namespace GLOBAL {

eng::Result<DappleTool::Date> DateTime::GetDateTime() const { return DappleTool::GetDateTime(date); }

}  // namespace GLOBAL
