// assetgen OUTDIR: draws the built-in catalogue, the brush tip, the UI atlas and the logo.
// The output depends on nothing but this program, so every build produces the same bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "aircraft.h"
#include "stickers.h"
#include "platform/image_codec.h"
#include "ui_art.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTemplateW = 900, kTemplateH = 260;
constexpr int kCardW = 320, kCardH = 180;

bool save(const eng::Texture& t, const fs::path& file) {
    auto st = eng::savePngFile(t, file);
    if (!st) std::fprintf(stderr, "assetgen: %s\n", st.error().c_str());
    return st.ok();
}

bool writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "assetgen: cannot write %s\n", file.c_str());
    return static_cast<bool>(out);
}

// Alpha as in the template; the colour carries the same value so that a reader which takes the
// mask's grey level as its alpha gets the same shape.
eng::TexturePtr maskFrom(const eng::Texture& shading) {
    auto mask = eng::Texture::create(shading.width(), shading.height());
    auto& out = mask->mutablePixels32();
    const auto& in = shading.pixels32();
    for (size_t i = 0; i < in.size(); ++i) out[i] = {in[i].a, in[i].a, in[i].a, in[i].a};
    mask->apply();
    return mask;
}

bool writeCatalogue(const fs::path& root) {
    const fs::path dir = root / "AircraftFullData";
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    const auto& list = ag::builtInCatalogue();
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& m = list[i];
        const int id = static_cast<int>(i) + 1;
        const fs::path d = dir / std::to_string(id);
        fs::create_directories(d);
        auto shading = ag::drawTemplate(m, kTemplateW, kTemplateH, 10).toTexture();
        auto card = ag::drawCard(m, kCardW, kCardH).toTexture();
        nlohmann::ordered_json rec;
        rec["name"] = m.name;
        rec["rangeType"] = m.rangeType;
        rec["brand"] = m.brand;
        rec["year"] = m.year;
        rec["classic"] = m.classic;
        rec["aircraftId"] = id;
        if (!save(*shading, d / "mainTexture.png") || !save(*maskFrom(*shading), d / "mask.png") ||
            !save(*card, d / "card.png") || !writeText(d / "data.json", rec.dump(2) + "\n"))
            return false;
        ids.push_back(id);
    }
    nlohmann::ordered_json index;
    index["ids"] = ids;
    return writeText(dir / "index.json", index.dump() + "\n");
}

bool writeUi(const fs::path& root) {
    fs::create_directories(root / "brush");
    fs::create_directories(root / "ui");
    if (!save(*ag::drawBrushTip(128).toTexture(ag::kWhiteClear), root / "brush" / "tip.png")) return false;
    if (!save(*ag::drawLogo(256).toTexture(), root / "ui" / "logo.png")) return false;
    const ag::Atlas atlas = ag::buildAtlas();
    return save(*atlas.texture, root / "ui" / "atlas.png") && writeText(root / "ui" / "atlas.json", atlas.json + "\n");
}

// stickers/<name>.png and stickers/index.json, the list in the order the library offers them;
// the first is the sticker tool's default.
bool writeStickers(const fs::path& root) {
    const fs::path dir = root / "stickers";
    fs::create_directories(dir);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& s : ag::drawStickers()) {
        if (!save(*s.image, dir / (s.name + ".png"))) return false;
        list.push_back({{"name", s.name}, {"category", s.category}, {"file", s.name + ".png"},
                        {"w", s.image->width()}, {"h", s.image->height()}});
    }
    nlohmann::ordered_json doc;
    doc["stickers"] = list;
    return writeText(dir / "index.json", doc.dump(1) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: assetgen OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "assetgen: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    if (!writeCatalogue(out) || !writeUi(out) || !writeStickers(out)) return 1;
    return 0;
}
