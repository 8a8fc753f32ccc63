// The HTTP service in the browser: the page's own fetch (emscripten's Fetch API) in place of
// libcurl. Transfers end in the browser's callbacks on the main thread; step() has nothing to
// move on. The browser verifies TLS and follows redirects itself.
#include "platform/http.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/config.h"
#include "platform/debug.h"
#include "platform/http_detail.h"
#include "platform/runtime.h"

namespace eng {

using namespace http_detail;

// What one fetch needs while it runs. The header strings, the pointers to them and the body live
// here because the fetch attributes only point at them.
struct HttpRequest::Transfer {
    emscripten_fetch_t* fetch = nullptr;
    std::vector<std::string> headerStore;
    std::vector<const char*> headerPointers;
    std::string body;
    double startedMs = 0;

    ~Transfer() {
        if (fetch) emscripten_fetch_close(fetch);  // aborts one still running
    }
};

// Defined where Transfer is a complete type, which destroying the owned transfer_ needs.
HttpRequest::~HttpRequest() = default;

std::shared_ptr<HttpRequest> http_detail::newRequest() { return std::make_shared<HttpRequest>(); }

void HttpRequest::dropTransfer() { transfer_.reset(); }

namespace {

// The 16 random characters make it very unlikely that a part's data contains the boundary, which
// would cut that part short.
std::string multipartBoundary() {
    static std::mt19937 gen{std::random_device{}()};
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string b = "------------------------dapple";
    for (int i = 0; i < 16; ++i) b += digits[gen() % 36];
    return b;
}

// Each part opens with "--" and the boundary, then its headers, an empty line and the data; the
// closing line has a further "--" at its end. Only file parts get a file name and a content type.
std::string encodeMultipart(const MultipartForm& form, const std::string& boundary) {
    std::string out;
    for (auto& p : form.parts()) {
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
        if (p.isFile) out += "; filename=\"" + p.fileName + "\"\r\nContent-Type: " + p.contentType;
        out += "\r\n\r\n" + p.data + "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

// Splits the raw header block at line ends and each line at its first colon, so "Content-Type:
// text/html" becomes the pair "Content-Type" and "text/html". Lines without a colon are skipped,
// and a repeated name gives a further entry.
void parseHeaders(emscripten_fetch_t* f, std::vector<std::pair<std::string, std::string>>& out) {
    const size_t n = emscripten_fetch_get_response_headers_length(f);
    // The extra byte takes the terminating null, and the resize below drops it again.
    std::string text(n + 1, '\0');
    emscripten_fetch_get_response_headers(f, text.data(), text.size());
    text.resize(n);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            out.emplace_back(line.substr(0, colon), value);
        }
        start = end + 2;
    }
}

}  // namespace

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {}

HttpClient::~HttpClient() {
    for (auto& r : running_) {
        r->transfer_.reset();
        r->client_ = nullptr;
        if (!r->isDone()) {
            r->result_ = HttpRequest::Result::Aborted;
            r->error_ = "Request aborted";
        }
    }
    if (runtime_ && hookId_) runtime_->removePhaseHook(hookId_);
}

// Starts the request and returns at once; the result arrives through finish(), called from the
// fetch callbacks. A null request is ignored, and a request object can be sent only once.
void HttpClient::send(const HttpRequestPtr& request) {
    if (!request) return;
    HttpRequest& r = *request;
    if (r.sent_) {
        Debug::LogWarning("HTTP: a request was sent twice; the second send is ignored");
        return;
    }
    r.sent_ = true;
    r.client_ = this;
    r.transfer_ = std::make_unique<HttpRequest::Transfer>();
    auto& t = *r.transfer_;

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, r.method == HttpMethod::Post ? "POST" : "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.userData = &r;
    // Capped at a day, 86,400,000 ms, which fits a 32-bit unsigned long; 2.5 s becomes 2500. Zero
    // or less sets no limit.
    if (r.timeout > 0) attr.timeoutMSecs = static_cast<unsigned long>(std::min(r.timeout, 86400.0) * 1000);
    t.startedMs = emscripten_get_now();
    for (auto& [k, v] : r.headers) {
        t.headerStore.push_back(k);
        t.headerStore.push_back(v);
    }
    if (r.method == HttpMethod::Post) {
        if (r.bodyKind_ == HttpRequest::BodyKind::Multipart) {
            const std::string boundary = multipartBoundary();
            t.body = encodeMultipart(r.form_, boundary);
            t.headerStore.push_back("Content-Type");
            t.headerStore.push_back("multipart/form-data; boundary=" + boundary);
        } else {
            t.body = r.encoded_;
            t.headerStore.push_back("Content-Type");
            t.headerStore.push_back("application/x-www-form-urlencoded");
        }
        attr.requestData = t.body.data();
        attr.requestDataSize = t.body.size();
    }
    // Pointers are taken only once headerStore is complete, since a later push_back could move the
    // strings and leave them dangling. The list alternates name and value and ends with a null.
    for (auto& s : t.headerStore) t.headerPointers.push_back(s.c_str());
    t.headerPointers.push_back(nullptr);
    attr.requestHeaders = t.headerPointers.data();
    attr.onsuccess = [](emscripten_fetch_t* f) {
        auto* req = static_cast<HttpRequest*>(f->userData);
        if (req && req->client_) req->client_->finish(*req, 0);
    };
    attr.onerror = [](emscripten_fetch_t* f) {
        auto* req = static_cast<HttpRequest*>(f->userData);
        if (req && req->client_) req->client_->finish(*req, 1);
    };
    attr.onprogress = [](emscripten_fetch_t* f) {
        auto* req = static_cast<HttpRequest*>(f->userData);
        if (!req) return;
        req->progress_.downloaded = f->dataOffset + f->numBytes;
        req->progress_.expected = f->totalBytes;
    };
    // The callbacks get only a raw pointer to the request, so this shared entry has to be in place
    // before the fetch begins, even if the caller lets go of its own.
    running_.push_back(request);
    t.fetch = emscripten_fetch(&attr, r.url.c_str());
    // Without a fetch handle finish() sees status 0 and records a connection error, unless the
    // request has ended already.
    if (!t.fetch && !r.isDone()) finish(r, 1);
}

void HttpClient::step() {}

// `failed`: the browser reports a transport failure (no answer, refused by CORS, TLS) rather
// than an HTTP status.
void HttpClient::finish(HttpRequest& r, int failed) {
    // Status, body and headers are copied out first, because resetting the transfer at the end
    // closes the fetch that owns them. Without a fetch the status is 0.
    emscripten_fetch_t* f = r.transfer_ ? r.transfer_->fetch : nullptr;
    r.responseCode_ = f ? f->status : 0;
    if (f && f->numBytes > 0) r.body_.assign(f->data, static_cast<size_t>(f->numBytes));
    if (f) parseHeaders(f, r.responseHeaders_);
    // The browser reports a time-out as a failure like any other: the clock tells them apart.
    r.timedOut_ = failed && r.timeout > 0 && r.transfer_ &&
                  emscripten_get_now() - r.transfer_->startedMs >= r.timeout * 1000 - 1;
    // The fetch API reports HTTP error statuses through onerror too; those are answers.
    if (r.timedOut_) {
        // Tested before the status, so a time-out wins over any code received. With a limit of 2
        // s, a failure from 1999 ms on counts as one.
        r.error_ = "the transfer took longer than its time-out";
        r.result_ = HttpRequest::Result::ConnectionError;
    } else if (!failed || r.responseCode_ > 0) {
        // A 404 arrives with failed set but a status above 0, so it ends as Success and the caller
        // tells it by responseCode_.
        r.result_ = HttpRequest::Result::Success;
    } else {
        r.error_ = redactSecrets("the browser could not reach " + r.url);
        r.result_ = HttpRequest::Result::ConnectionError;
    }
    // keep holds a share of the request, so r stays alive through the reset below even when nobody
    // else holds it.
    HttpRequestPtr keep = detachShared(r);
    r.transfer_.reset();
}

void HttpClient::releaseTransport(HttpRequest&) {}  // a fetch holds nothing once its request goes

}  // namespace eng
