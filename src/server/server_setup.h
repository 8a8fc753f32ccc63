#pragma once
// Start-up of the server side: the services the request layer, the boot manager and the deep
// links need, and the hand-over of a link to a Dapple that is already running.
#include <filesystem>
#include <string>

namespace eng {
class Config;
class Runtime;
}  // namespace eng

// Installs what the server side needs once per runtime: the HTTP client (trusting the configured
// "http.caFile" besides the system store), the authentication server's address and the client
// credentials, the desktop platform as SystemServices (unless one is set already, as tests do)
// with `launchUrl` as the launch link, and the single-instance socket that handOverIfRunning took.
void installServerServices(eng::Runtime& rt, const eng::Config& config, const std::string& launchUrl);

// For main(), before anything else starts, with the socket of its data folder
// (eng::SingleInstance::socketPathFor). Returns -1 when this process goes on as the app (it then
// holds the single-instance socket for installServerServices, when it could take it), or 0 when
// the Dapple already running on that folder took over (`url`, or without one a request to come to
// the front) and this process should end. When the hand-over fails the process goes on itself.
int handOverIfRunning(const std::string& url, const std::filesystem::path& socketPath);
