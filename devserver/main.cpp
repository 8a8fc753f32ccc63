// devserver: stands in for Corvane's sign-in, its authentication server and its content server,
// over TLS on 127.0.0.1 with a certificate authority it makes for itself.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>

#include <httplib.h>

#include "certs.h"
#include "platform/config.h"
#include "platform/desktop.h"
#include "platform/device.h"
#include "platform/files.h"
#include "routes.h"
#include "store.h"

namespace fs = std::filesystem;

namespace {

// Filled by parse and, for the server, completed by credentials; the commands themselves only read
// it. An empty string or path means the option was not given.
struct Options {
    int port = 8743;
    fs::path state;
    fs::path assets = DAPPLE_BUILD_ASSET_DIR;
    int tokenLifetime = 3600;
    fs::path appConfig;
    bool loginLink = false;
    bool handOver = false;
    std::string appDataDir;  // the data folder of the Dapple a link is handed to ("": its default)
    bool registerGame = false;
    std::int64_t issuedAgo = 0;
    std::string locale = "en";
    std::string clientId, clientSecret;
    std::string signingValue;  // the "hash" fields' signing value
    std::vector<std::pair<std::string, Fault>> faults;  // --fault ENDPOINT=FAULT
    std::string shopLink;  // corvane2://liveryShop?painter=ID, as the game's handler receives it
    bool exitWithParent = false;
    int seedModels = 0;  // 0: the usual catalogue
};

const char* kUsage =
    "usage: devserver [--port N] [--state DIR] [--assets DIR] [--token-lifetime S] [--app-config FILE]\n"
    "                 [--seed-models N]\n"
    "       devserver --login-link [--state DIR] [--hand-over [--data-dir DIR]] [--issued-ago S] [--locale L] [corvane2://dappleLogin]\n"
    "  --port N           TLS port on 127.0.0.1 (0 picks a free one; default 8743)\n"
    "  --state DIR        tokens, certificates and server.json (default $XDG_STATE_HOME/dapple-devserver)\n"
    "  --app-config FILE  write a Dapple config that trusts this server and signs in against it\n"
    "  --login-link       print dapple://loginInfos=... for a fresh session of the running server\n"
    "  --hand-over        also give that link to the running Dapple\n"
    "  --data-dir DIR     with --hand-over or --register-game-handler: the Dapple running on that data\n"
    "                     folder (its --data-dir) gets the link; without it, the one on the default folder\n"
    "  --register-game-handler  answer corvane2:// links as the game would (desktop entry + xdg-mime);\n"
    "                     corvane2://liveryShop?painter=ID is noted in shop-links.txt of the state folder\n"
    "  --seed-models N    a catalogue of N models (series of the usual 58), to try the app at scale\n"
    "  --exit-with-parent ends the server when the process that started it ends (tests)\n"
    "  --fault ENDPOINT=FAULT    play a failure on an endpoint (\"/oauth/v2/token\", \"/painter/model\", \"*\"):\n"
    "                     slow:MS, stall:MS, hold, status:CODE, body:TEXT, redirect-http, redirect-https, drop (see docs/devserver.md)\n";

// A relative XDG_STATE_HOME is ignored, as the XDG rules ask. With only HOME=/home/u set the
// result is /home/u/.local/state/dapple-devserver; without HOME it lies under the current folder.
fs::path defaultState() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "dapple-devserver";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : ".") / ".local" / "state" / "dapple-devserver";
}

// Reports bad input by throwing, including what std::stoi throws for text that is no number; main
// catches it and prints the usage. A repeated option overrides the earlier one, except --fault,
// which adds up.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves the loop's own index forward, so the value is not read as an option on the next
        // pass.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--port") o.port = std::stoi(next());
        else if (a == "--state") o.state = next();
        else if (a == "--assets") o.assets = next();
        else if (a == "--token-lifetime") o.tokenLifetime = std::stoi(next());
        else if (a == "--seed-models") {
            o.seedModels = std::stoi(next());
            // 0 is refused here because it is the default that stands for the usual catalogue.
            if (o.seedModels < 1 || o.seedModels > 100000) throw std::runtime_error("--seed-models needs 1 to 100000");
        }
        else if (a == "--app-config") o.appConfig = next();
        else if (a == "--login-link") o.loginLink = true;
        else if (a == "--hand-over") o.handOver = true;
        else if (a == "--data-dir") o.appDataDir = next();
        else if (a == "--exit-with-parent") o.exitWithParent = true;
        else if (a == "--register-game-handler") o.registerGame = true;
        else if (a == "--issued-ago") o.issuedAgo = std::stoll(next());
        else if (a == "--locale") o.locale = next();
        else if (a == "--client-id") o.clientId = next();
        else if (a == "--client-secret") o.clientSecret = next();
        else if (a == "--signing-value") o.signingValue = next();
        else if (a == "--fault") {
            const std::string arg = next();
            // Splits at the first "=", so the fault may hold more of them:
            // "/painter/model=body:a=b" answers with "a=b". The endpoint may not be empty.
            const auto eq = arg.find('=');
            if (eq == std::string::npos || eq == 0) throw std::runtime_error("--fault needs ENDPOINT=FAULT");
            auto fault = parseFault(arg.substr(eq + 1));
            if (!fault) throw std::runtime_error("--fault: " + fault.error());
            o.faults.emplace_back(arg.substr(0, eq), *fault);
        }
        else if (a.rfind("corvane2:", 0) == 0) {
            // The game's sign-in link, as a scheme handler receives it.
            if (isShopLink(a)) o.shopLink = a;
            else if (a.rfind("corvane2://dappleLogin", 0) == 0) o.loginLink = true;
            else throw std::runtime_error("unknown game link");
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            throw std::runtime_error("unknown option " + a);
        }
    }
    // Filled in after the loop, so the commands can all count on a state folder.
    if (o.state.empty()) o.state = defaultState();
    return true;
}

// Client credentials and the signing value: options, else the app's own configuration (so both
// sides agree by default).
void credentials(Options& o) {
    // With all three given, the configuration is not opened at all.
    if (!o.clientId.empty() && !o.clientSecret.empty() && !o.signingValue.empty()) return;
    auto config = eng::Config::load(o.assets / "config.json", {}, true);
    if (!config) throw std::runtime_error(config.error());
    // Each value is looked at by itself, so one given as an option stays while the blank ones come
    // from the configuration.
    if (o.clientId.empty()) o.clientId = config->string("server.clientId");
    if (o.clientSecret.empty()) o.clientSecret = config->string("server.clientSecret");
    if (o.signingValue.empty()) o.signingValue = config->string("server.requestSigningValue");
}

// Makes a session for a server that runs in another process. The two share the state folder:
// server.json tells the port and the airline, and a TokenStore opened here on the same folder
// issues the grant, with no request to the server.
int loginLink(const Options& o) {
    auto text = eng::readTextFile(o.state / "server.json");
    if (!text) {
        std::cerr << "devserver: no running server in " << o.state << "\n";
        return 1;
    }
    // Parsing without exceptions gives a discarded value for broken JSON, which is not an object.
    // The port then becomes 0, and the check below turns both broken and incomplete files away.
    auto info = nlohmann::json::parse(*text, nullptr, false);
    const int port = info.is_object() ? info.value("port", 0) : 0;
    const int airline = info.is_object() ? info.value("airlineId", 0) : 0;
    const int lifetime = info.is_object() ? info.value("tokenLifetime", 3600) : 3600;
    if (port <= 0) {
        std::cerr << "devserver: server.json is not readable\n";
        return 1;
    }
    TokenStore tokens(o.state);
    auto grant = tokens.issue(airline, lifetime, o.issuedAgo, o.locale);
    if (!grant) {
        std::cerr << "devserver: " << grant.error() << "\n";
        return 1;
    }
    const std::string link =
        "dapple://loginInfos=" + base64(sessionRecord(*grant, "127.0.0.1:" + std::to_string(port)).dump());
    // Handed over, the link (a live session) is not printed: the handler's output may end up in a log.
    if (!o.handOver) std::cout << link << std::endl;
    if (o.handOver) {
        // The socket path follows from the data folder, so the link goes to the Dapple running on
        // that folder. An empty appDataDir resolves to the default one.
        const fs::path socket = eng::SingleInstance::socketPathFor(eng::Paths::resolve(o.appDataDir).dataDir);
        auto s = eng::SingleInstance::handOver(socket, link);
        if (!s) {
            std::cerr << "devserver: " << s.error() << "\n";
            return 1;
        }
    }
    return 0;
}

// Makes this program the corvane2: handler, so that the app's sign-in button reaches it.
int registerGameHandler(const Options& o) {
    std::error_code ec;
    // The kernel's link gives the full path of the program. argv[0] could be relative or a bare
    // name found through PATH, which would not work from a desktop entry.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "devserver: cannot find its own program file\n";
        return 1;
    }
    const fs::path dir = eng::applicationsDir();
    if (auto s = eng::ensureDirectory(dir, fs::perms(0755)); !s) {
        std::cerr << "devserver: " << s.error() << "\n";
        return 1;
    }
    // The desktop starts the handler from a folder of its own choosing, so the state and data
    // folders are written as absolute paths. %u becomes the opened link and arrives as the last
    // argument, where parse tells a sign-in from a shop link.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Corvane (devserver stand-in)\nNoDisplay=true\n"
                              "Exec=" + eng::desktopExecArgument(self.string()) + " --login-link --hand-over --state " +
                              eng::desktopExecArgument(fs::absolute(o.state).string()) +
                              (o.appDataDir.empty() ? std::string()
                                                    : " --data-dir " + eng::desktopExecArgument(fs::absolute(o.appDataDir).string())) +
                              " %u\nMimeType=x-scheme-handler/corvane2;\n";
    if (auto s = eng::writeFileAtomic(dir / "dapple-devserver-game.desktop", entry, fs::perms(0644)); !s) {
        std::cerr << "devserver: " << s.error() << "\n";
        return 1;
    }
    // Comes after the entry is written, since xdg-mime is told only its file name.
    auto r = eng::runAndCapture({"xdg-mime", "default", "dapple-devserver-game.desktop", "x-scheme-handler/corvane2"});
    if (!r) {
        std::cerr << "devserver: xdg-mime: " << r.error() << "\n";
        return 1;
    }
    std::cout << "corvane2: links now open the devserver stand-in (" << (dir / "dapple-devserver-game.desktop").string()
              << ")\n";
    return 0;
}

// Runs the server until a signal ends it. The routes work on the stores, faults and context that
// live in this function, which is why it stays here until listening has ended.
int serve(const Options& o) {
    if (auto s = eng::ensureDirectory(o.state, fs::perms(0700)); !s) {
        std::cerr << "devserver: " << s.error() << "\n";
        return 1;
    }
    auto certs = ensureCertificates(o.state);
    if (!certs) {
        std::cerr << "devserver: " << certs.error() << "\n";
        return 1;
    }
    auto seed = loadSeed(o.assets, o.seedModels);
    if (!seed) {
        std::cerr << "devserver: " << seed.error() << "\n";
        return 1;
    }
    TokenStore tokens(o.state);
    TemplateStore templates(o.state);
    Faults faults;
    // A second --fault for the same endpoint replaces the first.
    for (const auto& [endpoint, fault] : o.faults) faults.set(endpoint, fault);

    // Signals are taken by one thread so the server can stop cleanly.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    // Has to come before any thread starts, because threads inherit the mask. Otherwise a signal
    // could reach one that does not block it and end the process without the cleanup below. A
    // signal that arrives during the setup stays pending until the stopper thread asks for it.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    httplib::SSLServer server(certs->serverCert.c_str(), certs->serverKey.c_str());
    if (!server.is_valid()) {
        std::cerr << "devserver: the TLS setup failed\n";
        return 1;
    }
    int port = o.port;
    // Both ways of binding leave a port of 0 or less on failure, so one check is enough. Binding
    // comes well before listening because the context, server.json and the app's configuration all
    // need the real port, which with --port 0 is known only now.
    if (port == 0) port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port)) port = -1;
    if (port <= 0) {
        // Prints the port asked for, since `port` itself may hold -1 by now.
        std::cerr << "devserver: cannot listen on 127.0.0.1:" << o.port << "\n";
        return 1;
    }
    // Values are matched by position, so their order has to follow ServerContext. The address goes
    // in twice, with the scheme as the base URL and without it as host and port.
    ServerContext context{tokens,
                          *seed,
                          faults,
                          o.clientId,
                          o.clientSecret,
                          o.tokenLifetime,
                          "https://127.0.0.1:" + std::to_string(port),
                          "127.0.0.1:" + std::to_string(port),
                          randomToken(),
                          o.signingValue};
    ShopStore shop(o.state);
    // The pointers have to be set before the first request is served, and what they point to has
    // to outlive the last one.
    context.shop = &shop;
    context.templates = &templates;
    // A content server keeps its connections for many requests, as CDNs do (not the library's 5).
    server.set_keep_alive_max_count(100);
    installRoutes(server, context, routeTable());
    // Paths only: queries carry tokens.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "devserver: %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });

    // This file is how other runs find the server: loginLink reads the port, airline and token
    // lifetime from it and takes a missing file to mean that no server runs.
    nlohmann::json info = {{"port", port}, {"pid", static_cast<int>(::getpid())},
                           {"airlineId", seed->airlineId}, {"tokenLifetime", o.tokenLifetime},
                           {"caFile", certs->caCert.string()}, {"controlKey", context.controlKey}};
    (void)eng::writeFileAtomic(o.state / "server.json", info.dump(1));
    if (!o.appConfig.empty()) {
        // The stand-in is on the loopback: the app must not take a machine without a default route
        // for an offline one while it runs against it, and takes sessions that name it by either
        // of its loopback names.
        nlohmann::json app = {{"server",
                               {{"authentificationUrl", context.baseUrl},
                                {"legalPagesUrl", context.baseUrl},
                                {"allowedGameServers", {"127.0.0.1", "localhost"}}}},
                              {"http", {{"caFile", certs->caCert.string()}}},
                              {"platform", {{"online", true}}}};
        // A failed write is reported, but the server starts all the same.
        if (auto s = eng::writeFileAtomic(o.appConfig, app.dump(2) + "\n", fs::perms(0644)); !s)
            std::cerr << "devserver: " << s.error() << "\n";
    }

    // Waits for the first SIGINT or SIGTERM. The order of the two stops matters: listening ends
    // only when the workers have finished, and a request in hold has no time limit, so it must be
    // woken or the shutdown would wait for it.
    std::thread stopper([&server, &faults, sigs] {
        int sig = 0;
        sigwait(&sigs, &sig);
        faults.stop();  // stalled answers end at once
        server.stop();
    });
    stopper.detach();

    // Printed once the port is bound, so a program that started the server with --port 0 can read
    // the real one here. std::endl flushes, which a reader at the other end of a pipe depends on.
    std::cout << "listening " << context.baseUrl << "\n" << "ca-file " << certs->caCert.string() << std::endl;
    // Blocks until the stopper thread calls server.stop.
    server.listen_after_bind();
    std::error_code ec;
    // Removed so that a later --login-link does not take this server for a running one. The error
    // code keeps a file that is already gone from throwing.
    fs::remove(o.state / "server.json", ec);
    return 0;
}

}  // namespace

// Picks one command in a fixed order: registering the handler, noting a shop link, making a
// sign-in link, else serving. Returns 0 on success, 1 when the command fails and 2 for bad options
// or an unreadable configuration.
int main(int argc, char** argv) {
    // Keys, tokens and the control key are for this user only, from the first byte on.
    ::umask(077);
    Options o;
    try {
        parse(argc, argv, o);
        if (o.registerGame) return registerGameHandler(o);
        // The game's shop link comes through the same handler as the sign-in (whose options it
        // carries): the stand-in game only notes which shop it was asked to open.
        if (!o.shopLink.empty()) {
            auto st = recordShopLink(o.state, o.shopLink);
            if (!st) std::cerr << "devserver: " << st.error() << "\n";
            return st ? 0 : 1;
        }
        if (o.loginLink) return loginLink(o);
        if (o.exitWithParent) {
            // A test that crashes never reaches its teardown: without this its server would live on
            // and hold the test runner's output pipe open.
            const pid_t parent = ::getppid();
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have ended before prctl took effect, and then no signal would ever
            // come. A changed parent id shows this, and there is nobody left to serve.
            if (::getppid() != parent) return 0;
        }
        // Needed by the server alone, so the link commands work without these values.
        credentials(o);
    } catch (const std::exception& e) {
        std::cerr << "devserver: " << e.what() << "\n" << kUsage;
        return 2;
    }
    return serve(o);
}
