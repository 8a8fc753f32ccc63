#pragma once
// One exchange with a server: constructing an API_Request sends it; the callback later receives
// exactly one API_Response on the main thread, one frame after the transfer ended, or the time-out
// record after 18 s. Aborted exchanges and exchanges whose context is gone deliver nothing.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/http.h"
#include "platform/node.h"

class API_Response;

class API_Request {
public:
    static constexpr int TIMEOUT = 18;
    // The time-out in seconds the exchanges use: TIMEOUT unless the configuration
    // ("server.requestTimeout") or a test asks for another.
    static double timeoutSeconds;

    using Hashtable = std::unordered_map<std::string, std::any>;
    // passedParams is null when the caller passed none.
    using ActionDelegate = std::function<void(const API_Response& response, const Hashtable* passedParams)>;

    // The exchange's state, shared by every copy of the handle and by its frame tasks.
    struct Core;

    // Starts the exchange on `context`'s frame tasks. An inactive or missing context, or a runtime
    // without an HTTP client, sends nothing.
    API_Request(eng::HttpRequestPtr request, eng::Component* context, ActionDelegate callback,
                std::optional<Hashtable> passingParams = std::nullopt);

    // Running transfer: the time-out is cancelled and the transfer aborted (nothing is delivered).
    // Finished transfer: no effect.
    void Abort();

    const eng::HttpRequestPtr& request() const;
    // Expires once the exchange is over: delivered, aborted, or dropped with its context.
    std::weak_ptr<const Core> exchange() const { return core_; }
    const API_Response& response() const;
    eng::TaskHandle TimeoutProcess() const;
    bool sent() const;

private:
    std::shared_ptr<Core> core_;
};

class API_Response {
public:
    enum class State { OK = 0, ERROR = 1 };

    API_Request::ActionDelegate myCallback;   // none in records made by the time-out
    std::weak_ptr<API_Request::Core> myAPIRequest;
    std::string responseMessage;
    State state = State::OK;
    int responseCode = 0;

    bool isUnauthorized() const { return responseCode == 401; }

    // Fills the record from a finished transfer.
    void ConstructResponseMessage(const eng::HttpRequest& request);
};

// For plain downloads that do not go through API_Request.
struct checkRequest {
    // Finished, no transport error, and status 0 or 200.
    static bool IsSuccess(const eng::HttpRequest& request);
};
