/*
 * Runs HTTP transfers on one libcurl multi handle. send() turns a request into an easy handle
 * whose callbacks write the body, headers and progress straight into that request; step() moves
 * the transfers on and hands completed ones to finish(), which records the outcome and takes them
 * off running_. The request owns its handles through Transfer, while the entry in running_ keeps
 * the request alive as long as libcurl holds pointers into it. An attached easy handle must leave
 * the multi handle before it is freed.
 */
#include "http.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <curl/curl.h>

#include "config.h"
#include "debug.h"
#include "http_detail.h"
#include "runtime.h"
#include "strings.h"

namespace eng {

namespace {

void globalInit() {
    // curl_global_init has to come before other libcurl use, and one call serves however many
    // clients are built.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

using namespace http_detail;

// ---- request ----

struct HttpRequest::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle goes first because it still points at the mime tree and the header list.
        if (easy) curl_easy_cleanup(easy);
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
    }
};

// Defined here, where Transfer is a complete type, as the unique_ptr needs that to delete it.
HttpRequest::~HttpRequest() = default;

std::shared_ptr<HttpRequest> http_detail::newRequest() { return std::make_shared<HttpRequest>(); }

void HttpRequest::dropTransfer() { transfer_.reset(); }

// ---- client ----

namespace {

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<std::string*>(user);
    r->append(data, size * n);
    // Any other count makes libcurl fail the transfer with a write error.
    return size * n;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* list = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
    std::string line(data, size * n);
    // After a 302 and then a 200, the list holds the 200's headers alone. A refused redirect is
    // followed by no new status line, so its Location stays for finish() to look at.
    if (line.rfind("HTTP/", 0) == 0) {
        list->clear();  // a new response (after a redirect or a 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        list->emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * n;
}

// A template because Progress is private to HttpRequest: this free function cannot name it, but
// HttpClient, a friend, can when it passes the instance to libcurl.
template <class P>
int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* p = static_cast<P*>(user);
    // libcurl reports a total of 0 while the size is unknown, and downloadProgress() takes that 0
    // to mean no progress can be worked out yet.
    p->expected = dltotal > 0 ? static_cast<std::uint64_t>(dltotal) : 0;
    p->downloaded = dlnow > 0 ? static_cast<std::uint64_t>(dlnow) : 0;
    return 0;
}

}  // namespace


HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {
    globalInit();
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    // The hook calls step() through a raw pointer, so it has to go before the client does.
    if (runtime_ && hookId_) runtime_->removePhaseHook(hookId_);
    auto running = std::move(running_);
    running_.clear();
    // Callers may still hold these requests. Clearing client_ keeps them from pointing at a
    // destroyed client, and the Aborted result ends any wait on isDone().
    for (auto& r : running) {
        if (r->transfer_ && r->transfer_->easy) curl_multi_remove_handle(static_cast<CURLM*>(multi_), r->transfer_->easy);
        r->transfer_.reset();
        r->client_ = nullptr;
        r->result_ = HttpRequest::Result::Aborted;
        r->responseCode_ = 0;
        r->error_ = "Request aborted";
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpClient::send(const HttpRequestPtr& request) {
    if (!request) return;
    HttpRequest& r = *request;
    if (r.sent_) {
        Debug::LogWarning("HTTP: a request was sent twice; the second send is ignored");
        return;
    }
    // Set before anything can fail, so a request whose start failed is spent too; a retry needs a
    // new request.
    r.sent_ = true;
    r.client_ = this;
    r.transfer_ = std::make_unique<HttpRequest::Transfer>();
    auto& t = *r.transfer_;
    t.easy = curl_easy_init();
    CURL* e = t.easy;
    if (!e) {
        r.transfer_.reset();
        r.client_ = nullptr;
        r.result_ = HttpRequest::Result::ConnectionError;
        r.error_ = "Cannot start a transfer";
        return;
    }
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    // A raw pointer, read back in step(). It stays valid because running_ holds a reference until
    // detachShared() takes it out.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // TLS stays TLS: an https request follows redirects to https only.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(r.url) ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, options_.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout * 1000));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, options_.lowSpeedLimit);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, options_.lowSpeedTime);
    // Capped at a day: 86400 s becomes 86,400,000 ms, which fits even a 32-bit long. With a
    // timeout of 0 the option stays unset and there is no overall limit.
    if (r.timeout > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(r.timeout, 86400.0) * 1000));
    // Peers are always checked; a CA file only adds trust (the stand-in server's own CA).
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &r.body_);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &r.responseHeaders_);
    // libcurl calls the progress function only when NOPROGRESS is off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress<HttpRequest::Progress>);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &r.progress_);

    for (auto& [k, v] : r.headers) {
        std::string line = v.empty() ? k + ";" : k + ": " + v;  // "Name;" sends an empty header
        t.headers = curl_slist_append(t.headers, line.c_str());
    }
    if (r.method == HttpMethod::Post) {
        t.headers = curl_slist_append(t.headers, "Expect:");  // no 100-continue round trip
        if (r.chunkedTransfer) t.headers = curl_slist_append(t.headers, "Transfer-Encoding: chunked");
        if (r.bodyKind_ == HttpRequest::BodyKind::Multipart) {
            t.mime = curl_mime_init(e);
            for (auto& p : r.form_.parts()) {
                curl_mimepart* part = curl_mime_addpart(t.mime);
                curl_mime_name(part, p.name.c_str());
                curl_mime_data(part, p.data.data(), p.data.size());  // known sizes: a Content-Length is sent
                if (p.isFile) {
                    curl_mime_filename(part, p.fileName.c_str());
                    curl_mime_type(part, p.contentType.c_str());
                }
            }
            curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
        } else {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.encoded_.size()));
            // libcurl does not copy this buffer, so encoded_ must stay unchanged until the
            // transfer ends.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.encoded_.c_str());
        }
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (t.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    // A request that cannot be attached never enters running_; it is already done, as a
    // ConnectionError, when send() returns.
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        r.transfer_.reset();
        r.client_ = nullptr;
        r.result_ = HttpRequest::Result::ConnectionError;
        r.error_ = "Cannot start a transfer";
        return;
    }
    running_.push_back(request);
}

void HttpClient::step() {
    if (running_.empty()) return;
    auto* m = static_cast<CURLM*>(multi_);
    int still = 0;
    curl_multi_perform(m, &still);
    int left = 0;
    // finish() erases from running_, so the loop walks libcurl's message queue instead. A message
    // dies once its handle leaves the multi handle, which is why the result code is passed by
    // value.
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        HttpRequest* r = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &r);
        if (r) finish(*r, static_cast<int>(msg->data.result));
    }
}

void HttpClient::finish(HttpRequest& r, int curlCode) {
    long status = 0;
    curl_easy_getinfo(r.transfer_->easy, CURLINFO_RESPONSE_CODE, &status);
    r.responseCode_ = status;
    // CURLE_OK means the exchange completed, whatever the status: a 404 is a Success with
    // responseCode_ 404.
    if (curlCode == CURLE_OK) {
        r.result_ = HttpRequest::Result::Success;
    } else {
        std::string text = r.transfer_->errbuf;
        if (text.empty()) text = curl_easy_strerror(static_cast<CURLcode>(curlCode));
        // An https request allows https alone, so a refused protocol is a redirect that leaves TLS.
        if (curlCode == CURLE_UNSUPPORTED_PROTOCOL && isHttps(r.url) && !isHttps(r.responseHeader("Location")))
            text = "refused a redirect from https to http";
        r.timedOut_ = curlCode == CURLE_OPERATION_TIMEDOUT;
        r.error_ = redactSecrets(text);
        r.result_ = HttpRequest::Result::ConnectionError;
    }
    // Detaching needs the easy handle, so transfer_ is reset after it. The local reference keeps r
    // alive for that last line when the client held the only one.
    HttpRequestPtr keep = detachShared(r);
    r.transfer_.reset();
}

void HttpClient::releaseTransport(HttpRequest& r) {
    // Only detaches; the easy handle itself is freed when the caller drops transfer_.
    if (r.transfer_ && r.transfer_->easy) curl_multi_remove_handle(static_cast<CURLM*>(multi_), r.transfer_->easy);
}


// ---- redaction ----

}  // namespace eng
