#include "routes.h"

#include "platform/image_codec.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "signing.h"

namespace {

using OJson = nlohmann::ordered_json;

void sendJson(httplib::Response& res, int status, const OJson& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Repeats the HTTP status as errorCode. An answer whose code differs from its status, as in
// limitReached(), has to be built by hand.
OJson apiError(int status, const std::string& message) {
    return {{"status", status}, {"errorCode", status}, {"message", message}};
}

void tokenEndpoint(const httplib::Request& req, httplib::Response& res, ServerContext& c, const Grant*, const Form&) {
    // The client is checked before the grant type, so wrong credentials get 401 whatever was asked
    // for. The parameters come from the query, since the route is a GET.
    const std::string id = req.get_param_value("client_id"), secret = req.get_param_value("client_secret");
    if (!sameSecret(id, c.clientId) || !sameSecret(secret, c.clientSecret)) {
        sendJson(res, 401, {{"error", "invalid_client"}, {"error_description", "The client credentials are invalid"}});
        return;
    }
    if (req.get_param_value("grant_type") != "refresh_token") {
        sendJson(res, 400, {{"error", "unsupported_grant_type"}});
        return;
    }
    // Refresh tokens are single-use: the answer carries a new one and the old one is spent.
    auto g = c.tokens.refresh(req.get_param_value("refresh_token"), c.tokenLifetime);
    // An unknown or already spent token ends here. On success the answer has the same shape as the
    // record in a sign-in link, with the game server's address in it.
    if (!g) {
        sendJson(res, 400, {{"error", "invalid_grant"}, {"error_description", "Invalid refresh token"}});
        return;
    }
    sendJson(res, 200, sessionRecord(*g, c.gameServer));
}

// Returns a pointer into the seed's own list, so it is valid only while that list is left
// unchanged; null means the id is not in the catalogue.
const CatalogueModel* modelById(const Seed& s, int id) {
    for (const auto& m : s.models)
        if (m.id == id) return &m;
    return nullptr;
}

bool owns(const Seed& s, int id) { return std::find(s.owned.begin(), s.owned.end(), id) != s.owned.end(); }

// Any range type other than the three named here, an empty one included, falls into category 4.
int categoryOf(const std::string& rangeType) {
    if (rangeType == "CC") return 1;
    if (rangeType == "MC") return 2;
    if (rangeType == "LC") return 3;
    return 4;
}

void ownedModels(const httplib::Request&, httplib::Response& res, ServerContext& c, const Grant*, const Form&) {
    OJson models = OJson::array();
    // An owned id without a catalogue entry is left out. The range is made up from the category:
    // "LC" is category 3, so 2000 + 500 * 3 = 3500.
    for (int id : c.seed.owned)
        if (const auto* m = modelById(c.seed, id))
            models.push_back({{"id", m->id}, {"name", m->name}, {"range", 2000 + 500 * categoryOf(m->rangeType)},
                              {"speed", 800}, {"category", categoryOf(m->rangeType)}});
    sendJson(res, 200, {{"status", 200}, {"models", models}});
}

// The id comes from the token and the name and fleet size from the seed; the other figures are
// fixed. The creation date is worked out per request as 400 days back (86400 seconds each), so it
// moves along with the clock.
void airline(const httplib::Request&, httplib::Response& res, ServerContext& c, const Grant* g, const Form&) {
    OJson profile;
    profile["id"] = g->airlineId;
    profile["name"] = c.seed.airlineName;
    profile["stars"] = 3;
    profile["hasNewStar"] = false;
    profile["pseudo"] = "dapple";
    profile["hasCargo"] = true;
    profile["rank"] = 12;
    profile["maxRank"] = 100;
    profile["money"] = 12500000000LL;
    profile["createdAt"] = dateRecord(unixNow() - 86400 * 400);
    profile["fleet"] = {{"count", static_cast<int>(c.seed.owned.size())}};
    profile["network"] = {{"hub", {{"count", 2}}}, {"line", {{"count", 9}}}};
    sendJson(res, 200, {{"status", 200}, {"profile", profile}});
}

void painterData(const httplib::Request&, httplib::Response& res, ServerContext& c, const Grant* g, const Form&) {
    // Without a store the count is 0, so this endpoint works before shop and templates are set.
    // The template handlers further down do not check and need c.templates.
    const int skins = c.shop ? c.shop->count(g->airlineId) : 0;
    const int templates = c.templates ? c.templates->count(g->airlineId) : 0;
    sendJson(res, 200, {{"status", 200},
                        {"painterData",
                         {{"templateCount", templates},
                          {"templateCountMax", TemplateStore::kCountMax},
                          {"skinCount", skins},
                          {"skinCountMax", kSkinCountMax}}}});
}

void painterModels(const httplib::Request&, httplib::Response& res, ServerContext& c, const Grant*, const Form&) {
    OJson list = OJson::array();
    for (const auto& m : c.seed.models) {
        // The picture paths are relative to cloudFrontUrl below. Model 12 gives
        // "AircraftFullData/12/card.png", and with the base URL and "/content/" in front that is
        // the path contentFile() serves; a change to one needs the other changed as well.
        const std::string dir = "AircraftFullData/" + std::to_string(m.id) + "/";
        list.push_back({{"name", m.name}, {"brand", m.brand}, {"rangeType", m.rangeType}, {"year", m.year},
                        {"classic", m.classic}, {"aircraftId", m.id}, {"isPossessed", owns(c.seed, m.id)},
                        {"image", dir + "mainTexture.png"}, {"mask", dir + "mask.png"}, {"preview", dir + "card.png"}});
    }
    sendJson(res, 200, {{"status", 200}, {"modelList", list}, {"cloudFrontUrl", c.baseUrl + "/content/"}});
}

// Only the three pictures of a known model; the path parts are checked by the route's pattern.
void contentFile(const httplib::Request& req, httplib::Response& res, ServerContext& c, const Grant*, const Form&) {
    // The pattern allows at most six digits, so the conversion cannot overflow.
    const int id = std::stoi(req.matches[1].str());
    const std::string file = req.matches[2].str();
    const CatalogueModel* model = modelById(c.seed, id);
    if (!model) {
        res.status = 404;
        return;
    }
    // The folder is named by pictureOf, not by the requested id, so a model can show the pictures
    // of another one.
    std::ifstream in(c.seed.contentDir / "AircraftFullData" / std::to_string(model->pictureOf) / file, std::ios::binary);
    if (!in) {
        res.status = 404;
        return;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content(bytes.str(), "image/png");
}

// Pictures for the sticker library's web import: a small one, one whose header claims more
// pixels than a picture may have, and one that announces more bytes than a download may take.
void stickerPicture(const httplib::Request& req, httplib::Response& res, ServerContext&, const Grant*, const Form&) {
    // The route lets through only "sample", "oversize" and "endless", so the last branch stands
    // for "endless".
    const std::string which = req.matches[1].str();
    res.set_header("Access-Control-Allow-Origin", "*");
    if (which == "sample") {
        auto t = eng::Texture::create(64, 48);
        // The left 32 columns are opaque and the right 32 fully transparent, so an import that
        // loses the alpha channel shows at once.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) t->setPixel32(x, y, x < 32 ? eng::Colour32{230, 30, 40, 255} : eng::Colour32{0, 0, 0, 0});
        auto png = eng::encodePng(*t);
        if (!png) {
            res.status = 500;
            return;
        }
        res.set_content(std::string(png->begin(), png->end()), "image/png");
    } else if (which == "oversize") {
        // Built from a list of characters because the data holds zero bytes, at which a string
        // made from a plain literal would end.
        std::string d = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                         0, 0, '\x40', 0, 0, 0, '\x40', 0, 8, 6, 0, 0, 0};
        res.set_content(d, "image/png");
    } else {
        // 65 * 1024 * 1024 = 68157440 bytes. They are produced in pieces of at most 65536, 1040
        // pieces if each is full, so the whole is never held in memory.
        constexpr size_t announced = 65ull << 20;
        res.set_content_provider(announced, "image/png", [](size_t offset, size_t length, httplib::DataSink& sink) {
            static const std::string zeros(64 * 1024, '\0');
            (void)offset;
            // The last piece may be shorter than the buffer; writing more than length would exceed
            // the announced size.
            return sink.write(zeros.data(), std::min(length, zeros.size()));
        });
    }
}

// ---- cloud templates ----

OJson templateRecord(const StoredTemplate& t) {
    // Relative paths, like those of the models: template 7 gives "templates/7/layers.zip", which
    // templateFile() serves below "/content/".
    const std::string dir = "templates/" + std::to_string(t.id) + "/";
    return {{"id", t.id}, {"name", t.name}, {"template", dir + "layers.zip"}, {"preview", dir + "preview.png"}};
}

void listTemplates(const httplib::Request&, httplib::Response& res, ServerContext& c, const Grant* g, const Form&) {
    OJson list = OJson::array();
    for (const auto& t : c.templates->list(g->airlineId)) list.push_back(templateRecord(t));
    sendJson(res, 200, {{"status", 200}, {"templates", list}});
}

// The save and update form: "name", "template" (file), "preview" (file "preview.png", image/png),
// "hash", in this order. Answers the refusal and returns false when the form is not that.
bool templateForm(const Form& form, httplib::Response& res) {
    const std::vector<std::string> expected = {"name", "template", "preview", "hash"};
    const FormField* zip = form.find("template");
    const FormField* preview = form.find("preview");
    std::string problem;
    // The order of the tests matters. Only after names() has matched the expected list are zip and
    // preview known not to be null, and the later tests use them unchecked. The comparison covers
    // order and number too, so a repeated or extra field is refused.
    if (form.kind != Form::Kind::Multipart) problem = "the template form is sent as multipart/form-data";
    else if (form.names() != expected) problem = "fields must be name, template, preview, hash";
    else if (form.text("name").empty()) problem = "the name is empty";
    else if (!zip->isFile || zip->value.empty()) problem = "template must be a file";
    else if (!preview->isFile || preview->fileName != "preview.png" || preview->contentType != "image/png")
        problem = "preview must be the file preview.png of type image/png";
    if (problem.empty()) return true;
    sendJson(res, 400, apiError(400, problem));
    return false;
}

bool hashMatches(const Form& form, const std::vector<std::string>& parts, httplib::Response& res) {
    // Answers the 403 itself, so a caller only has to return on false. The parts must be given in
    // the order the client signed them, separators included.
    if (signedWith(form, parts)) return true;
    sendJson(res, 403, apiError(403, "wrong hash"));
    return false;
}

// The limit is answered like the game server does: 200, with the code in the body.
void limitReached(httplib::Response& res) {
    // Not made with apiError(), since here HTTP status, body status and errorCode are three
    // different numbers: 200, 400 and 14001.
    sendJson(res, 200, {{"status", 400}, {"errorCode", 14001},
                        {"message", "14001: template limit reached (" + std::to_string(TemplateStore::kCountMax) + ")"}});
}

void saveTemplate(const httplib::Request&, httplib::Response& res, ServerContext& c, const Grant* g, const Form& form) {
    if (!templateForm(form, res)) return;
    const std::string name = form.text("name");
    // The form is checked first because the signed parts use its name. The hash comes before the
    // limit, so a wrongly signed request gets 403 even when the airline has no room left.
    if (!hashMatches(form, {c.signingValue, ":", name, ":", std::to_string(g->airlineId)}, res)) return;
    if (c.templates->count(g->airlineId) >= TemplateStore::kCountMax) {
        limitReached(res);
        return;
    }
    auto t = c.templates->add(g->airlineId, name, form.find("template")->value, form.find("preview")->value);
    if (!t) {
        sendJson(res, 500, apiError(500, t.error()));
        return;
    }
    sendJson(res, 200, {{"status", 200}, {"template", templateRecord(*t)}});
}

void updateTemplate(const httplib::Request& req, httplib::Response& res, ServerContext& c, const Grant* g,
                    const Form& form) {
    if (!templateForm(form, res)) return;
    // Group 1 is the airline id from the "/api/" prefix, so the template id is group 2. It is
    // signed as the text in the path, without a conversion to a number and back.
    const std::string id = req.matches[2].str(), name = form.text("name");
    if (!hashMatches(form, {c.signingValue, ":", id, ":", name, ":", std::to_string(g->airlineId)}, res))
        return;
    auto done = c.templates->update(g->airlineId, std::stoi(id), name, form.find("template")->value,
                                    form.find("preview")->value);
    // Three outcomes: an error while storing is 500, a false result means no such template for
    // this airline and is 404, and true is 200.
    if (!done) sendJson(res, 500, apiError(500, done.error()));
    else if (!*done) sendJson(res, 404, apiError(404, "no template " + id));
    else sendJson(res, 200, {{"status", 200}});
}

void deleteTemplate(const httplib::Request& req, httplib::Response& res, ServerContext& c, const Grant* g,
                    const Form& form) {
    const std::string id = req.matches[2].str(), airline = std::to_string(g->airlineId);
    // Unlike save and update, this form is URL-encoded; one sent as multipart is refused even with
    // the right fields.
    if (form.kind != Form::Kind::UrlEncoded || form.names() != std::vector<std::string>{"id", "templateId", "hash"}) {
        sendJson(res, 400, apiError(400, "fields must be id, templateId, hash (URL-encoded)"));
        return;
    }
    // Compared as text: a path ending in "/07" needs templateId "07", not "7". The path's airline
    // was already matched with the token in authorised(), so all three agree from here on.
    if (form.text("id") != airline || form.text("templateId") != id) {
        sendJson(res, 400, apiError(400, "id and templateId do not match the path"));
        return;
    }
    if (!hashMatches(form, {c.signingValue, ":", id, ":", airline}, res)) return;
    if (!c.templates->remove(g->airlineId, std::stoi(id))) sendJson(res, 404, apiError(404, "no template " + id));
    else sendJson(res, 200, {{"status", 200}});
}

void templateFile(const httplib::Request& req, httplib::Response& res, ServerContext& c, const Grant*, const Form&) {
    // No token is needed here, so the pattern carries the limits: an id of at most nine digits,
    // which fits an int, and one of two file names. When the store gives no path, an empty one is
    // opened in its place, which fails and ends in the same 404.
    auto path = c.templates->file(std::stoi(req.matches[1].str()), req.matches[2].str());
    std::ifstream in(path ? *path : std::filesystem::path(), std::ios::binary);
    if (!path || !in) {
        res.status = 404;
        return;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content(bytes.str(), req.matches[2].str() == "preview.png" ? "image/png" : "application/zip");
}

void legalPage(const httplib::Request& req, httplib::Response& res, ServerContext&, const Grant*, const Form&) {
    // One handler serves all four pages; the pattern admits two kinds in two languages, so
    // anything but "french" is English and anything but "eula" is the privacy policy.
    const bool french = req.path.find("french") != std::string::npos;
    const bool terms = req.path.find("eula") != std::string::npos;
    const std::string title = terms ? (french ? "Conditions d'utilisation de Dapple" : "Dapple terms of use")
                                    : (french ? "Politique de confidentialit\xC3\xA9" : "Privacy policy");
    res.set_content("<!doctype html><meta charset=\"utf-8\"><title>" + title + "</title><h1>" + title +
                        "</h1><p>Stand-in page of the development server.</p>",
                    "text/html; charset=utf-8");
}

}  // namespace

// The third value says whether a token is needed. If so, installRoutes() puts "/api/" and an
// airline id group before the pattern, and the pattern's own groups start at 2; changing the flag
// therefore means changing the group numbers in the handler.
std::vector<Route> routeTable() {
    using M = Route::Method;
    return {
        {M::Get, "/oauth/v2/token", false, tokenEndpoint},
        {M::Get, "/aircraft/model", true, ownedModels},
        {M::Get, "/airline", true, airline},
        {M::Get, "/painter/data", true, painterData},
        {M::Get, "/painter/model", true, painterModels},
        {M::Post, "/shop/skin/submit", true, shopSubmit},
        {M::Get, R"(/content/AircraftFullData/(\d{1,6})/(mainTexture\.png|mask\.png|card\.png))", false, contentFile},
        {M::Get, "/painter/template/get", true, listTemplates},
        {M::Post, "/painter/template/save", true, saveTemplate},
        {M::Post, R"(/painter/template/update/(\d{1,9}))", true, updateTemplate},
        {M::Post, R"(/painter/template/delete/(\d{1,9}))", true, deleteTemplate},
        {M::Get, R"(/content/templates/(\d{1,9})/(layers\.zip|preview\.png))", false, templateFile},
        {M::Get, R"(/(privacy-policy-|eula_dapple_)(english|french)\.html)", false, legalPage},
        {M::Get, R"(/content/stickers/(sample|oversize|endless)\.png)", false, stickerPicture},
    };
}

namespace {

// The control endpoints, for tests and for trying failures by hand; they need the control key.
void installControl(httplib::Server& server, ServerContext& context) {
    // The handlers run long after this function has returned, so they copy this pointer and the
    // check itself; the context it points to must live on.
    ServerContext* c = &context;
    auto allowed = [c](const httplib::Request& req, httplib::Response& res) {
        if (sameSecret(req.get_param_value("key"), c->controlKey)) return true;
        sendJson(res, 403, apiError(403, "wrong control key"));
        return false;
    };
    server.Post("/devserver/fault", [c, allowed](const httplib::Request& req, httplib::Response& res) {
        if (!allowed(req, res)) return;
        auto fault = parseFault(req.get_param_value("fault"));
        const std::string endpoint = req.get_param_value("endpoint");
        // The error text is read only when parsing failed; a good fault with an empty endpoint
        // gets a message of its own.
        if (!fault || endpoint.empty()) {
            sendJson(res, 400, apiError(400, fault ? "endpoint missing" : fault.error()));
            return;
        }
        // Values below 1 and text that is no number, which atoi() reads as 0, become 1. A fault
        // for every request is set by leaving "times" out.
        if (req.has_param("times")) fault->times = std::max(1, std::atoi(req.get_param_value("times").c_str()));
        c->faults.set(endpoint, *fault);
        sendJson(res, 200, {{"status", 200}});
    });
    server.Post("/devserver/reset", [c, allowed](const httplib::Request& req, httplib::Response& res) {
        if (!allowed(req, res)) return;
        c->faults.clear();
        sendJson(res, 200, {{"status", 200}});
    });
    server.Get("/devserver/count", [c, allowed](const httplib::Request& req, httplib::Response& res) {
        if (!allowed(req, res)) return;
        sendJson(res, 200, {{"count", c->faults.counted(req.get_param_value("endpoint"))}});
    });
}

// A game-server call needs a live token of the airline named in its path.
bool authorised(const httplib::Request& req, httplib::Response& res, ServerContext& c, std::optional<Grant>& grant) {
    // The grant is handed back through the parameter because the handler needs its airline id
    // after the check.
    grant = c.tokens.access(req.get_param_value("access_token"));
    if (!grant) {
        sendJson(res, 401, apiError(401, "Invalid or expired access token"));
        return false;
    }
    // Compared as text, so the path must write the id plainly: a token of airline 42 opens
    // "/api/42/..." but not "/api/042/...".
    if (std::to_string(grant->airlineId) != req.matches[1].str()) {
        sendJson(res, 403, apiError(403, "This token belongs to another airline"));
        return false;
    }
    return true;
}

}  // namespace

// Registers the control endpoints and then the given routes. The control ones bypass the wrapper
// below, so they are neither counted nor subject to faults, and a "*" fault cannot lock a test out
// of resetting it.
void installRoutes(httplib::Server& server, ServerContext& context, const std::vector<Route>& routes) {
    installControl(server, context);
    for (const auto& route : routes) {
        // Copied out of the route because the closures outlive both this loop and the list, which
        // serve() passes as a temporary.
        auto handle = route.handle;
        const bool needsToken = route.needsToken;
        ServerContext* c = &context;
        auto respond = [handle, needsToken, c](const httplib::Request& req, httplib::Response& res, const Form& form) {
            const std::string endpoint = endpointOf(req.path);
            // The token check is part of the normal answer, so a fault is taken, and one use of it
            // spent, even by a request without a valid token. The closure refers to variables of
            // this call and must not be kept after playFault() returns.
            auto answer = [&] {
                std::optional<Grant> grant;
                if (needsToken && !authorised(req, res, *c, grant)) return;
                handle(req, res, *c, grant ? &*grant : nullptr, form);
            };
            if (auto fault = c->faults.take(endpoint)) playFault(*fault, req, res, c->faults, c->gameServer, answer);
            else answer();
        };
        // Game-server calls live below "/api/" + airline id.
        const std::string pattern = needsToken ? R"(/api/(\d+))" + route.pattern : route.pattern;
        if (route.method == Route::Method::Get) {
            server.Get(pattern, [respond, c](const httplib::Request& req, httplib::Response& res) {
                c->faults.count(endpointOf(req.path));
                respond(req, res, Form{});
            });
        } else {
            // The body is read by the form reader, not by the server's own parser, so the fields
            // keep their order and a malformed body is refused.
            server.Post(pattern, [respond, c](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
                // Counted before the form is read, so a refused body still shows in the count. It
                // returns before respond(), though, and so leaves a waiting fault unused.
                c->faults.count(endpointOf(req.path));
                auto form = readForm(req, reader);
                if (!form) {
                    sendJson(res, 400, apiError(400, form.error()));
                    return;
                }
                respond(req, res, *form);
            });
        }
    }
}
