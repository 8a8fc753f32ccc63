/*
 * Sends an HTTP request on behalf of a component and reports the outcome to a callback. The
 * constructor starts two tasks on that component: WaitForTimeout, and WaitRequest, which hands
 * over to WaitOneFrame when the transfer finishes. An answer stops the timeout; a timeout reports
 * first and then aborts the transfer. Both sides share one Core through a shared pointer, so the
 * tasks keep it alive even after the API_Request object is gone.
 */
#include "API_Request.h"

#include <sstream>

#include "Debug.h"
#include "platform/runtime.h"

double API_Request::timeoutSeconds = API_Request::TIMEOUT;

struct API_Request::Core {
    eng::Runtime* runtime = nullptr;
    eng::HttpRequestPtr request;
    API_Response response;
    eng::TaskHandle TimeoutProcess;
    ActionDelegate myCallback;
    eng::Component* myContext = nullptr;
    std::optional<Hashtable> myPassedParams;
    bool sent = false;

    // Null when the caller passed no parameters, so callbacks must allow for that; otherwise it
    // points into the Core.
    const Hashtable* params() const { return myPassedParams ? &*myPassedParams : nullptr; }
};

namespace {

// Does nothing once the transfer is done, so a callback already waiting in WaitOneFrame still
// comes. The timeout is stopped as well, or it would later report 408 for an aborted request.
void abortExchange(API_Request::Core& c) {
    if (!c.request || c.request->isDone()) return;
    if (c.TimeoutProcess.valid()) c.runtime->stopTask(c.TimeoutProcess);  // may be the running task itself
    c.TimeoutProcess = {};
    c.request->Abort();
}

eng::Task WaitForTimeout(std::shared_ptr<API_Request::Core> c) {
    co_await eng::seconds(API_Request::timeoutSeconds);
    std::ostringstream progress;
    progress << c->request->downloadProgress();
    Debug::Log("Request progress:" + progress.str());
    API_Response timedOut;
    timedOut.myAPIRequest = c;
    timedOut.responseMessage = "Reached the defined timeout";
    timedOut.state = API_Response::State::ERROR;
    timedOut.responseCode = 408;
    // The callback gets this separate 408 response, not the Core's own. The abort that follows
    // leaves status 0 with the aborted flag, which WaitOneFrame keeps silent, so the caller hears
    // once.
    if (c->myCallback) c->myCallback(timedOut, c->params());
    abortExchange(*c);
    c->TimeoutProcess = {};
}

eng::Task WaitOneFrame(std::shared_ptr<API_Request::Core> c) {
    co_await eng::nextFrame();
    const eng::HttpRequest& r = *c->request;
    c->response.ConstructResponseMessage(r);
    Debug::Log("LoggingDownloadHandler :: CompleteContent - DOWNLOAD COMPLETE! " +
               std::to_string(c->response.responseCode));
    if (c->TimeoutProcess.valid()) {
        c->runtime->stopTask(c->TimeoutProcess);
        c->TimeoutProcess = {};
    }
    // Status 0 means no answer: silent when aborted, reported when the transfer itself failed.
    const bool deliver = r.responseCode() != 0 || !r.aborted();
    if (c->myCallback && deliver) c->myCallback(c->response, c->params());
}

eng::Task WaitRequest(std::shared_ptr<API_Request::Core> c) {
    co_await eng::finished(c->request);
    c->myContext->startTask(WaitOneFrame(c));
}

}  // namespace

API_Request::API_Request(eng::HttpRequestPtr request, eng::Component* context, ActionDelegate callback,
                         std::optional<Hashtable> passingParams)
    : core_(std::make_shared<Core>()) {
    Core& c = *core_;
    c.request = std::move(request);
    if (!c.request) return;
    c.request->chunkedTransfer = false;
    c.myCallback = std::move(callback);
    c.myContext = context;
    c.myPassedParams = std::move(passingParams);
    // An early return here or below never calls the callback; the caller can tell only from sent()
    // being false, and Abort() then does nothing.
    if (!context || context->destroyed() || !context->isActiveAndEnabled()) {
        Debug::LogWarning("API_Request: the calling component is not active; the request is not sent");
        return;
    }
    c.runtime = &context->runtime();
    auto* client = c.runtime->platform().get<eng::HttpClient>();
    if (!client) {
        Debug::LogError("API_Request: no HTTP client; the request is not sent");
        return;
    }
    c.TimeoutProcess = context->startTask(WaitForTimeout(core_));
    c.response.myCallback = c.myCallback;
    c.response.myAPIRequest = core_;
    client->send(c.request);
    c.sent = true;
    context->startTask(WaitRequest(core_));
}

void API_Request::Abort() {
    if (core_->sent) abortExchange(*core_);
}

const eng::HttpRequestPtr& API_Request::request() const { return core_->request; }
const API_Response& API_Request::response() const { return core_->response; }
eng::TaskHandle API_Request::TimeoutProcess() const { return core_->TimeoutProcess; }
bool API_Request::sent() const { return core_->sent; }

// Only status 200 counts as OK; a 201 or 404 becomes ERROR with the body as its message. A failed
// transfer with status 0 and error "x" gives the message " 0 - x".
void API_Response::ConstructResponseMessage(const eng::HttpRequest& request) {
    responseCode = static_cast<int>(request.responseCode());
    if (request.transportFailed()) {
        state = State::ERROR;
        const std::string tail = request.error().empty() ? "" : " - " + request.error();
        responseMessage = " " + std::to_string(responseCode) + tail;
    } else {
        state = responseCode == 200 ? State::OK : State::ERROR;
        responseMessage = request.body();
    }
}

// An unfinished request counts as not successful. Status 0 passes here if the transfer did not
// fail, whereas ConstructResponseMessage marks it ERROR.
bool checkRequest::IsSuccess(const eng::HttpRequest& request) {
    if (!request.isDone() || request.transportFailed()) return false;
    return request.responseCode() == 0 || request.responseCode() == 200;
}
