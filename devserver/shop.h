#pragma once
// The stand-in for the game's livery shop: "/shop/skin/submit" and the pictures it keeps, one PNG
// file per submission below the state folder ("shop/<airline id>/skin-<n>.png", listed with their
// names in "shop/skins.json"), and the shop links the stand-in game was given.
#include <filesystem>
#include <mutex>
#include <string>

#include <httplib.h>

#include "forms.h"
#include "platform/result.h"

struct Grant;
struct ServerContext;

// Skins an airline may have in the shop (the painter data's skinCountMax).
inline constexpr int kSkinCountMax = 3;
inline constexpr const char* kSkinLimitCode = "66610";

class ShopStore {
public:
    explicit ShopStore(const std::filesystem::path& stateDir) : dir_(stateDir / "shop") {}

    // Submissions kept for the airline.
    int count(int airlineId);
    // Keeps the picture; the file's path.
    eng::Result<std::filesystem::path> add(int airlineId, int aircraftId, const std::string& skinName,
                                           const std::string& png);

private:
    std::filesystem::path dir_;
    std::mutex mutex_;
};

void shopSubmit(const httplib::Request& req, httplib::Response& res, ServerContext& c, const Grant* g,
                const Form& form);

// The stand-in game opened for "corvane2://liveryShop?painter=" + id: the link is added to
// "shop-links.txt" in the state folder. False for any other link.
bool isShopLink(const std::string& link);
eng::Status recordShopLink(const std::filesystem::path& stateDir, const std::string& link);
