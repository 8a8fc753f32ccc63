// The app takes its first language from the system's locale: every test runs in the same one,
// whatever the machine's language. Tests of that choice set the variables themselves.
#include <cstdlib>

namespace {
const bool kLocalePinned = [] {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    return true;
}();
}  // namespace
