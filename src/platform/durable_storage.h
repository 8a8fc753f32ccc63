#pragma once
// Where files written under the persistent data folder only become durable after the fact: a
// browser keeps the folder in memory and writes it back to its own storage, which may be full or
// refused. The desktop registers none: its writers flush their files before they return.
#include <functional>

#include "result.h"

namespace eng {

class DurableStorage {
public:
    virtual ~DurableStorage() = default;
    // A change of several files starts (a livery put in place): the durable copy is left as it is
    // until the change ends, so it never holds half of one.
    virtual void beginChange() = 0;
    // The change is over. `done` runs once, later, on the main thread: ok once everything written
    // so far is durable, an error when the system refused it (its durable copy is then as before).
    virtual void endChange(std::function<void(const Status&)> done) = 0;
};

}  // namespace eng
