/*
 * Takes livery pictures sent as signed forms and keeps them on disk beside a JSON index.
 * shopSubmit runs its checks in a fixed order, answers with JSON at the first that fails, and
 * passes a form that meets them all to ShopStore::add. The index decides what counts as submitted:
 * count and add read it afresh each time under the store's mutex, and a picture it doesn't list is
 * not counted. Shop links go a separate way, appended to a text file.
 */
#include "shop.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/image_codec.h"
#include "routes.h"
#include "signing.h"
#include "store.h"

namespace fs = std::filesystem;
using OJson = nlohmann::ordered_json;

namespace {

// A missing file, broken JSON and a document that is not an array all end as an empty array: parse
// is told not to throw, and its discarded value fails is_array().
OJson readIndex(const fs::path& file) {
    auto text = eng::readTextFile(file);
    OJson doc = text ? OJson::parse(*text, nullptr, false) : OJson::array();
    return doc.is_array() ? doc : OJson::array();
}

int countIn(const OJson& index, int airlineId) {
    return static_cast<int>(std::count_if(index.begin(), index.end(), [airlineId](const OJson& e) {
        // value() throws on anything but an object, so is_object() has to come first.
        return e.is_object() && e.value("airlineId", 0) == airlineId;
    }));
}

void answer(httplib::Response& res, int status, int code, const std::string& message) {
    res.status = status;
    res.set_content(OJson{{"status", status}, {"errorCode", code}, {"message", message}}.dump(), "application/json");
}

bool digitsOnly(const std::string& s, std::size_t maxLength) {
    // all_of is true for an empty string, hence the separate test. Callers pass 9 as the length
    // limit, which keeps std::stoi in range: 999999999 fits an int.
    return !s.empty() && s.size() <= maxLength && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

int ShopStore::count(int airlineId) {
    std::lock_guard lock(mutex_);
    return countIn(readIndex(dir_ / "skins.json"), airlineId);
}

eng::Result<fs::path> ShopStore::add(int airlineId, int aircraftId, const std::string& skinName, const std::string& png) {
    std::lock_guard lock(mutex_);
    OJson index = readIndex(dir_ / "skins.json");
    // The file is named by the server; the player's name stays in the index only.
    const fs::path folder = dir_ / std::to_string(airlineId);
    if (auto s = eng::ensureDirectory(folder, fs::perms(0700)); !s) return eng::Error{s.error()};
    // The indexed count gives just the first number to try. With two entries and a skin-3.png
    // already on disk, the loop moves on to skin-4.png, so an existing picture is not overwritten.
    int n = countIn(index, airlineId) + 1;
    fs::path file;
    for (;; ++n) {
        file = folder / ("skin-" + std::to_string(n) + ".png");
        if (!fs::exists(file)) break;
    }
    // The picture goes first: if the index write then fails, an unlisted file is left, whereas the
    // other order could list a picture that doesn't exist.
    if (auto s = eng::writeFileAtomic(file, png, fs::perms(0600)); !s) return eng::Error{s.error()};
    index.push_back({{"airlineId", airlineId}, {"aircraftList_id", aircraftId}, {"skin_name", skinName},
                     {"file", fs::relative(file, dir_).string()}, {"submittedAt", serverDate(unixNow())}});
    if (auto s = eng::writeFileAtomic(dir_ / "skins.json", index.dump(1) + "\n", fs::perms(0600)); !s)
        return eng::Error{s.error()};
    return file;
}

// Reads g and c.shop without a null test, so the route must require a token and the context must
// have its shop set.
void shopSubmit(const httplib::Request&, httplib::Response& res, ServerContext& c, const Grant* g, const Form& form) {
    const std::vector<std::string> expected = {"skin_name", "aircraftList_id", "skin_picture", "hash"};
    // Comparing the whole name list refuses missing, extra, repeated and reordered fields alike.
    // The use of `picture` below relies on it.
    if (form.kind != Form::Kind::Multipart || form.names() != expected) {
        answer(res, 400, 400, "the form must carry skin_name, aircraftList_id, skin_picture and hash, in this order");
        return;
    }
    const std::string skinName = form.text("skin_name"), aircraft = form.text("aircraftList_id");
    const FormField* picture = form.find("skin_picture");
    if (!picture->isFile || picture->fileName != "skin_picture.png" || picture->contentType != "image/png") {
        answer(res, 400, 400, "skin_picture must be the file skin_picture.png of type image/png");
        return;
    }
    // The airline id comes from the grant and not from the form, so a form signed for another
    // airline fails. For "Blue", model 12 and airline 4242, the text after the signing value is
    // ":Blue:12:4242".
    if (!signedWith(form, {c.signingValue, ":", skinName, ":", aircraft, ":", std::to_string(g->airlineId)})) {
        answer(res, 400, 400, "the hash does not match the form");
        return;
    }
    // Ids are compared as text, so "012" does not match model 12. The digit test also guards the
    // std::stoi further down.
    const bool known = digitsOnly(aircraft, 9) && std::any_of(c.seed.models.begin(), c.seed.models.end(),
                                                              [&](const CatalogueModel& m) { return std::to_string(m.id) == aircraft; });
    if (!known) {
        answer(res, 404, 404, "no aircraft model " + aircraft);
        return;
    }
    const eng::Bytes bytes(picture->value.begin(), picture->value.end());
    if (!eng::decodePng(bytes).ok()) {
        answer(res, 400, 400, "skin_picture is not a PNG picture");
        return;
    }
    // Counts 0 to 2 pass and 3 is refused. The limit code is kept as text, so it is converted for
    // errorCode and used as it is in the message.
    if (c.shop->count(g->airlineId) >= kSkinCountMax) {
        answer(res, 403, std::stoi(kSkinLimitCode), "The airline has reached its limit of skins in the shop (" +
                                                        std::string(kSkinLimitCode) + ")");
        return;
    }
    auto kept = c.shop->add(g->airlineId, std::stoi(aircraft), skinName, picture->value);
    if (!kept) {
        answer(res, 500, 500, "the picture could not be kept");
        return;
    }
    res.status = 200;
    res.set_content(OJson{{"status", 200}, {"message", "Skin submitted"}}.dump(), "application/json");
}

bool isShopLink(const std::string& link) {
    const std::string prefix = "corvane2://liveryShop?painter=";
    // Since digits alone may follow the prefix, a link holds no line break and takes exactly one
    // line in shop-links.txt.
    return link.rfind(prefix, 0) == 0 && digitsOnly(link.substr(prefix.size()), 9);
}

eng::Status recordShopLink(const fs::path& stateDir, const std::string& link) {
    if (!isShopLink(link)) return eng::Error{"not a shop link"};
    std::ofstream out(stateDir / "shop-links.txt", std::ios::app);
    out << link << "\n";
    // Closing flushes the buffer, so the one test after it catches a failed open, write or flush.
    out.close();
    if (!out) return eng::Error{"cannot write " + (stateDir / "shop-links.txt").string()};
    return {};
}
