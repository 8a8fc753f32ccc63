#pragma once
// HTTP client over the libcurl multi interface, stepped once per frame on the main thread.
// Requests are shared objects: the caller keeps one, the client keeps one while it runs.
// TLS peers are always verified; a CA file can be added for a local stand-in server.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "task.h"

namespace eng {

class Runtime;
class Config;

// Form body sent as multipart/form-data.
struct MultipartPart {
    std::string name;
    std::string data;
    std::string fileName;     // empty for a text field
    std::string contentType;  // empty for a text field
    bool isFile = false;
};

class MultipartForm {
public:
    void addField(std::string name, std::string value);
    // A file part without a file name is sent as `name` + ".dat"; without a type as
    // "application/octet-stream".
    void addBinaryData(std::string name, std::string bytes, std::string fileName = "", std::string contentType = "");
    const std::vector<MultipartPart>& parts() const { return parts_; }

private:
    std::vector<MultipartPart> parts_;
};

enum class HttpMethod { Get, Post };

class HttpRequest {
public:
    enum class Result { InProgress, Success, ConnectionError, Aborted };

    static std::shared_ptr<HttpRequest> Get(std::string url);
    static std::shared_ptr<HttpRequest> PostMultipart(std::string url, MultipartForm form);
    // Fields are percent-encoded; sent as application/x-www-form-urlencoded.
    static std::shared_ptr<HttpRequest> PostUrlEncoded(std::string url,
                                                       std::vector<std::pair<std::string, std::string>> fields);

    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Off: bodies go out with a Content-Length. On: "Transfer-Encoding: chunked" is asked for.
    bool chunkedTransfer = false;
    // Seconds the whole transfer may take, however fast it moves; 0: no limit. Past it the
    // transfer ends as a transport error (timedOut()).
    double timeout = 0;

    void SetRequestHeader(std::string name, std::string value);

    // State, valid once sent.
    bool isDone() const { return result_ != Result::InProgress; }
    bool sent() const { return sent_; }
    Result result() const { return result_; }
    bool aborted() const { return result_ == Result::Aborted; }
    bool transportFailed() const { return result_ == Result::ConnectionError || result_ == Result::Aborted; }
    bool timedOut() const { return timedOut_; }
    long responseCode() const { return responseCode_; }
    // Transport error text ("" when the transfer itself went through).
    const std::string& error() const { return error_; }
    const std::string& body() const { return body_; }
    std::string responseHeader(const std::string& name) const;  // case-insensitive, "" when absent
    float downloadProgress() const;  // 0..1; 1 once done
    std::uint64_t downloadedBytes() const { return progress_.downloaded; }
    // The body size the server announced while the transfer runs (0 while unknown).
    std::uint64_t expectedBytes() const { return progress_.expected; }

    // Stops a running transfer: it ends as aborted with status 0. No effect once done.
    void Abort();

    ~HttpRequest();

    // Body as built by the factories.
    enum class BodyKind { None, Multipart, UrlEncoded };
    BodyKind bodyKind() const { return bodyKind_; }
    const MultipartForm& form() const { return form_; }
    const std::string& encodedBody() const { return encoded_; }

private:
    friend class HttpClient;
    BodyKind bodyKind_ = BodyKind::None;
    MultipartForm form_;
    std::string encoded_;

    bool sent_ = false;
    bool timedOut_ = false;
    Result result_ = Result::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::string body_;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    struct Progress {
        std::uint64_t downloaded = 0, expected = 0;
    } progress_;

    struct Transfer;  // the platform's handles while running (libcurl, or the browser's fetch)
    std::unique_ptr<Transfer> transfer_;
    void dropTransfer();  // ends the transfer; a running one stops
    class HttpClient* client_ = nullptr;
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;

struct HttpOptions {
    std::string caFile;      // extra trusted CA certificates (PEM); "" = the system store only
    std::string userAgent = "Dapple";
    // Every transfer, plain downloads included: no connection within connectTimeout seconds, or
    // fewer than lowSpeedLimit bytes a second for lowSpeedTime seconds, ends it as a transport error.
    double connectTimeout = 10;
    long lowSpeedLimit = 64;
    long lowSpeedTime = 20;
    // Redirects followed at most; an https request never follows one to http.
    long maxRedirects = 5;
};

// The service in runtime.platform(): HttpClient::install(runtime, options) registers it and its
// per-frame step in Phase::Http.
class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    static HttpClient& install(Runtime& runtime, HttpOptions options = {});
    // Options from the config ("http.caFile", "http.connectTimeout", "http.lowSpeedLimit",
    // "http.lowSpeedTime", "http.maxRedirects").
    static HttpOptions optionsFrom(const Config& config);
    // The overall time-out of a plain download of `kind` ("sticker", "catalogue", "template"):
    // "http.downloadTimeout.<kind>" in seconds, or `fallback` without a config or the key.
    static double downloadTimeout(const Config* config, const std::string& kind, double fallback);

    // Starts the transfer; progress happens in step(). Sending a request twice is refused.
    void send(const HttpRequestPtr& request);
    // Non-blocking: moves every running transfer on and marks finished ones done.
    void step();
    size_t running() const { return running_.size(); }

    const HttpOptions& options() const { return options_; }

private:
    friend class HttpRequest;
    void finish(HttpRequest& r, int curlCode);
    // Takes the request off the running list; returns the client's reference to it.
    HttpRequestPtr detachShared(HttpRequest& r);
    // What the transport holds of a request it lets go (the desktop's curl handle; nothing on the web).
    void releaseTransport(HttpRequest& r);

    HttpOptions options_;
    void* multi_ = nullptr;  // CURLM*
    std::vector<HttpRequestPtr> running_;
    Runtime* runtime_ = nullptr;
    int hookId_ = 0;
};

// Resumes a frame task once `request` has finished (at once if it already has).
inline WaitAwaiter finished(HttpRequestPtr request) {
    return until([r = std::move(request)] { return r->isDone(); });
}

// Replaces the values of secret query parameters and fields ("access_token=…") so a URL or a
// body can be logged.
std::string redactSecrets(const std::string& text);

}  // namespace eng
