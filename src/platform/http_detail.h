#pragma once
// Helpers of the HTTP service shared by its transports (libcurl on the desktop, fetch on the web).
#include <memory>
#include <string>

namespace eng {
class HttpRequest;
}

namespace eng::http_detail {

bool iequals(const std::string& a, const std::string& b);
bool isHttps(const std::string& url);
std::string percentEncode(const std::string& s);
// A new request; the transport defines it, as the request holds its transfer state.
std::shared_ptr<HttpRequest> newRequest();

}  // namespace eng::http_detail
