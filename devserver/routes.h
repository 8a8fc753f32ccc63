#pragma once
// The stand-in's endpoints, as one table: template and shop endpoints are added as rows.
#include <functional>
#include <string>
#include <vector>

#include <httplib.h>

#include "faults.h"
#include "forms.h"
#include "shop.h"
#include "store.h"
#include "templates.h"

struct ServerContext {
    TokenStore& tokens;
    const Seed& seed;
    Faults& faults;
    std::string clientId, clientSecret;
    int tokenLifetime = 3600;
    std::string baseUrl;     // "https://127.0.0.1:PORT"
    std::string gameServer;  // "127.0.0.1:PORT", as sessions name it
    std::string controlKey;  // the "key" of the control endpoints (in server.json)
    std::string signingValue;  // mixed into the "hash" field of signed forms (the app's setting)
    ShopStore* shop = nullptr;  // the skins submitted to the shop
    TemplateStore* templates = nullptr;
};

struct Route {
    enum class Method { Get, Post };
    Method method;
    std::string pattern;  // a regular expression over the path
    // Game-server calls: "/api/" + airline id + path, with a live token of that airline.
    bool needsToken;
    // `form`: the body of a POST, read before the handler runs (empty for a GET); a body that is
    // not a form is answered 400 before any handler.
    std::function<void(const httplib::Request&, httplib::Response&, ServerContext&, const Grant*, const Form& form)>
        handle;
};

std::vector<Route> routeTable();
// Every route counts its requests and plays the fault set for its endpoint before answering; the
// control endpoints below "/devserver/" set faults and read the counts.
void installRoutes(httplib::Server& server, ServerContext& context, const std::vector<Route>& routes);
