/*
 * Holds the logic of requests and client that makes no libcurl calls: building bodies, handling
 * headers, aborting, installing the client, reading its options and masking secrets in text. The
 * factories fill a request from newRequest(), and HttpClient::send() later reads the fields they
 * set. Abort() and HttpClient::finish() both end a transfer through detachShared(), which gives up
 * the client's reference, so they hold the returned pointer while they still use the request.
 */
#include "http.h"

#include <algorithm>
#include <cctype>

#include "config.h"
#include "http_detail.h"
#include "runtime.h"

namespace eng {

void HttpRequest::Abort() {
    if (isDone()) return;
    HttpRequestPtr keep;  // the client's reference may be the last one
    // Detach before dropTransfer(): releasing the transport needs the handles that transfer_ still
    // owns.
    if (client_) keep = client_->detachShared(*this);
    dropTransfer();
    result_ = Result::Aborted;
    responseCode_ = 0;
    error_ = "Request aborted";
    // Also covers a request aborted before it was sent: a later send() sees it as used and ignores
    // it.
    sent_ = true;
}

HttpRequestPtr HttpClient::detachShared(HttpRequest& r) {
    releaseTransport(r);
    r.client_ = nullptr;
    // Stays null when the request is not on the list.
    HttpRequestPtr keep;
    for (auto it = running_.begin(); it != running_.end(); ++it)
        if (it->get() == &r) {
            // Moved out before the erase, so that erasing the entry cannot destroy the request.
            keep = std::move(*it);
            running_.erase(it);
            break;
        }
    return keep;
}

namespace http_detail {

bool iequals(const std::string& a, const std::string& b) {
    // The size check comes first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isHttps(const std::string& url) {
    static const std::string scheme = "https://";
    return url.size() >= scheme.size() && iequals(url.substr(0, scheme.size()), scheme);
}

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9" and a space "%20". The unsigned type
// keeps the table index within 0 to 15: C3 gives 12 and 3.
std::string percentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace http_detail
using namespace http_detail;

// ---- form ----

void MultipartForm::addField(std::string name, std::string value) {
    parts_.push_back({std::move(name), std::move(value), "", "", false});
}

void MultipartForm::addBinaryData(std::string name, std::string bytes, std::string fileName, std::string contentType) {
    // Must read name before the push below moves it away.
    if (fileName.empty()) fileName = name + ".dat";
    if (contentType.empty()) contentType = "application/octet-stream";
    parts_.push_back({std::move(name), std::move(bytes), std::move(fileName), std::move(contentType), true});
}

// ---- request ----

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) {
    auto r = newRequest();
    r->method = HttpMethod::Get;
    r->url = std::move(url);
    return r;
}

std::shared_ptr<HttpRequest> HttpRequest::PostMultipart(std::string url, MultipartForm form) {
    auto r = newRequest();
    r->method = HttpMethod::Post;
    r->url = std::move(url);
    r->bodyKind_ = BodyKind::Multipart;
    r->form_ = std::move(form);
    return r;
}

std::shared_ptr<HttpRequest> HttpRequest::PostUrlEncoded(std::string url,
                                                         std::vector<std::pair<std::string, std::string>> fields) {
    auto r = newRequest();
    r->method = HttpMethod::Post;
    r->url = std::move(url);
    r->bodyKind_ = BodyKind::UrlEncoded;
    for (auto& [k, v] : fields) {
        // Even an empty first pair leaves "=" behind, so the test is true from the second pair on:
        // a=1 and b="x y" give "a=1&b=x%20y".
        if (!r->encoded_.empty()) r->encoded_ += '&';
        r->encoded_ += percentEncode(k) + "=" + percentEncode(v);
    }
    return r;
}

// A name already present in any letter case keeps its spelling and place and gets the new value.
void HttpRequest::SetRequestHeader(std::string name, std::string value) {
    for (auto& [k, v] : headers)
        if (iequals(k, name)) {
            v = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

std::string HttpRequest::responseHeader(const std::string& name) const {
    // The first match wins when a header was repeated.
    for (auto& [k, v] : responseHeaders_)
        if (iequals(k, name)) return v;
    return "";
}

float HttpRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    // Avoids dividing by an unknown size. With 50 of 200 bytes the result below is 0.25.
    if (progress_.expected == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(progress_.downloaded) /
                                             static_cast<double>(progress_.expected)));
}

HttpClient& HttpClient::install(Runtime& runtime, HttpOptions options) {
    auto client = std::make_shared<HttpClient>(std::move(options));
    client->runtime_ = &runtime;
    HttpClient* raw = client.get();
    // The hook does not own the client. runtime_ and hookId_ are kept so that the destructor can
    // remove it.
    client->hookId_ = runtime.addPhaseHook(Phase::Http, [raw] { raw->step(); });
    runtime.platform().set<HttpClient>(client);
    return *raw;
}

namespace {
// A loaded configuration holds these within range already; one built by hand may not, and
// converting a double beyond the target type is undefined.
long boundedLong(double v, long min, long max) {
    if (!(v >= static_cast<double>(min))) return min;  // NaN too
    // Compared as doubles before the cast, so the cast sees only values between the bounds; 2.9
    // becomes 2.
    if (v >= static_cast<double>(max)) return max;
    return static_cast<long>(v);
}
// The negated test sends NaN to min, as in boundedLong().
double bounded(double v, double min, double max) { return !(v >= min) ? min : v > max ? max : v; }
}  // namespace

HttpOptions HttpClient::optionsFrom(const Config& config) {
    // The defaults of HttpOptions double as the fallback for missing keys.
    HttpOptions o;
    if (auto ca = config.getString("http.caFile"); ca) o.caFile = *ca;
    o.connectTimeout = bounded(config.number("http.connectTimeout", o.connectTimeout), 0.001, 3600);
    o.lowSpeedLimit = boundedLong(config.number("http.lowSpeedLimit", static_cast<double>(o.lowSpeedLimit)), 0, 1000000000);
    o.lowSpeedTime = boundedLong(config.number("http.lowSpeedTime", static_cast<double>(o.lowSpeedTime)), 0, 86400);
    o.maxRedirects = boundedLong(config.number("http.maxRedirects", static_cast<double>(o.maxRedirects)), 0, 100);
    return o;
}

double HttpClient::downloadTimeout(const Config* config, const std::string& kind, double fallback) {
    if (!config) return fallback;
    // A configured 0 becomes 0.001 s, since a request timeout of 0 would mean no limit at all. The
    // fallback returned without a config is not bounded.
    return bounded(config->number("http.downloadTimeout." + kind, fallback), 0.001, 86400);
}

// Makes one pass per key over the copy, so "/a?token=abc&x=1" becomes "/a?token=…&x=1". Keys match
// case-sensitively, and an empty value gets the mark too.
std::string redactSecrets(const std::string& text) {
    static const char* keys[] = {"access_token", "refresh_token", "client_secret", "token", "refreshToken",
                                 "loginInfos"};
    auto identChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string out = text;
    for (const char* key : keys) {
        const std::string k = key;
        size_t pos = 0;
        while ((pos = out.find(k, pos)) != std::string::npos) {
            size_t end = pos + k.size();
            // Skips a key that is the tail of a longer name: "token" inside "access_token" is left
            // to that key's own pass.
            if (pos > 0 && identChar(out[pos - 1])) {
                pos = end;
                continue;
            }
            size_t valueStart = std::string::npos, valueEnd = std::string::npos;
            if (end < out.size() && out[end] == '=') {  // query or form: key=value
                valueStart = end + 1;
                valueEnd = out.find_first_of("&# \t\r\n\"'", valueStart);
            } else if (end < out.size() && out[end] == '"') {  // JSON: "key": "value"
                size_t colon = out.find_first_not_of(" \t", end + 1);
                if (colon != std::string::npos && out[colon] == ':') {
                    size_t q = out.find_first_not_of(" \t", colon + 1);
                    if (q != std::string::npos && out[q] == '"') {
                        valueStart = q + 1;
                        // A backslash skips the character after it, so an escaped quote does not
                        // end the value.
                        valueEnd = valueStart;
                        while (valueEnd < out.size() && out[valueEnd] != '"') valueEnd += out[valueEnd] == '\\' ? 2 : 1;
                        // A backslash as the last character steps one past the end.
                        valueEnd = std::min(valueEnd, out.size());
                    }
                }
            }
            // The key appears as plain text or before a value that is not a JSON string; the
            // search goes on behind it.
            if (valueStart == std::string::npos) {
                pos = end;
                continue;
            }
            // An unterminated query value runs to the end of the text.
            if (valueEnd == std::string::npos) valueEnd = out.size();
            static const std::string mark = "\xE2\x80\xA6";  // "…"
            out.replace(valueStart, valueEnd - valueStart, mark);
            // Continues behind the mark, so each replacement moves the search forward and the loop
            // ends.
            pos = valueStart + mark.size();
        }
    }
    return out;
}

}  // namespace eng
