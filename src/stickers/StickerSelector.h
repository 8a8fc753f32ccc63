#pragma once
// The sticker library panel: the built-in stickers and the user's own (pictures from files, the
// web and texts in a chosen font) in two tabs; a tap hands the sticker to the sticker tool.
// The custom folder is listed each time the panel opens; its pictures are decoded and fitted
// on a worker thread and arrive over the following frames.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/math.h"
#include "platform/node.h"
#include "platform/task.h"
#include "platform/texture.h"
#include "stickers/StickerLibrary.h"

namespace eng {
class Button;
class InputField;
class Label;
class Sprite;
class TextureView;
class UIGrid;
class FontLibrary;
class ScrollView;
class Widget;
class Settings;
}  // namespace eng
class StickersPaint;
class NewLayerManager;

struct Stickers {
    eng::TexturePtr sticker;
    std::string stickerName;
};

class StickerSelector;

// On every thumbnail of both grids.
class StickerToEdit : public eng::Component {
public:
    int arrayPos = -1;
    bool isCustom = false;
    bool isText = false;
    bool isNew = false;
    eng::Node* newTexture = nullptr;  // the "new" badge
    eng::TexturePtr texture;          // custom entries: the picture
    void tap();
};

class StickerSelector : public eng::Component {
public:
    static StickerSelector* instance;

    std::vector<Stickers> stickersArray;
    int state = 1;  // 1: built-in tab, 2: custom tab
    std::filesystem::path stickerPath;  // the custom sticker folder
    bool pathExist = false;
    int fileCount = 0;  // the custom sticker files the folder keeps (shown as "Saved: n")
    std::vector<eng::TexturePtr> customSticker;  // every custom thumbnail added since the screen opened
    bool showNewStickersIcon = false;
    std::string newFont;  // font family of text stickers
    static constexpr int maxWidth = StickerLibrary::maxWidth, maxHeight = StickerLibrary::maxHeight;

    // Links from the layout.
    eng::UIGrid* stickerGrid = nullptr;
    eng::UIGrid* customGrid = nullptr;
    eng::Vec2 thumbnailBox{100, 100};
    eng::Node* selector = nullptr;        // the frame of the chosen built-in entry
    eng::Node* selectorCustom = nullptr;  // the frame of the chosen custom entry
    eng::TextureView* currentSticker = nullptr;
    eng::Vec2 currentStickerBox{120, 120};
    eng::Node* noStickerMessage = nullptr;
    eng::Button* cleanCustomStickerButton = nullptr;
    eng::InputField* textInput = nullptr;
    eng::Label* previewTextLabel = nullptr;
    eng::Button* createTextButton = nullptr;
    eng::Label* fileCountLabel = nullptr;
    eng::Node* stickersTab = nullptr;  // the built-in grid's view
    eng::Node* customTab = nullptr;    // the custom grid's view
    eng::Button* stickersTabButton = nullptr;
    eng::Button* customTabButton = nullptr;
    StickersPaint* stickersPaint = nullptr;
    NewLayerManager* layerManager = nullptr;
    eng::Settings* settings = nullptr;
    // The colour picker takes a colour (setSelectedColor); the screen wires it.
    std::function<void(const eng::Colour&)> setPickerColour;
    // Renders a text picture (ExportImage.createText); the picture comes back to createCustomText.
    std::function<void(const std::string& text)> createText;
    // A refused or unreadable picture: the banner's term.
    std::function<void(const std::string& term)> showError;
    // A sticker was chosen: choosing means using it, so the screen closes the library.
    std::function<void()> onChosen;
    StickerLibrary::PictureLimits limits = StickerLibrary::outsidePictures;

    void start() override;
    void update() override;
    void onDestroy() override;
    // Expires with the component: callbacks that may come later check it first.
    std::weak_ptr<void> lifeToken() const { return life_; }

    // The panel is shown / hidden.
    void open();
    void close();
    bool isOpen() const { return open_; }
    bool listing() const { return worker_.joinable(); }

    void changeToStickers();
    void changeToCustom();
    void setSticker(int arrayPos, eng::Vec3 localPos);
    // Shows the frame on the chosen thumbnail (and hides the one shown before).
    void markChosen(eng::Node* cell);
    void setCustomSticker(const eng::TexturePtr& custom, eng::Vec3 localPos, bool isText);
    // A picture from the file chooser, a dropped file or the album: fitted, shown, stored.
    void addPicture(eng::TexturePtr picture);
    // Reads a picture file (refused before decoding when too large); false when refused.
    bool addFromFile(const std::filesystem::path& file);
    void cleanCustomStickers();
    void checkText(const std::string& text);
    void setPreviewText(const std::string& text);
    void resetTextAndButton();
    void createTextSticker();  // the create button
    // The text picture of the text typed last (createText's), captioned with that text.
    void createCustomText(const eng::TexturePtr& tex);
    void createCustomText(const eng::TexturePtr& tex, const std::string& text);
    // A picture from the web: shown until the panel closes, neither fitted nor stored.
    void addWebPicture(const eng::TexturePtr& tex, const std::string& name);
    void setFont(const std::string& family);

    // The "new" badges' rule, applied on the first opening.
    void decideBadges(std::int64_t nowTicks);

private:
    const std::filesystem::path& folder();  // stickerPath, the data folder's "Stickers" unless set
    eng::Node* addThumbnail(eng::UIGrid* grid, const eng::TexturePtr& tex, const std::string& caption, bool captionIsTerm,
                            float longSide, bool custom);
    void showFileCount();
    void buildBuiltInGrid();
    void clearCustomGrid();
    void refreshCustomState();
    void startListing();
    void stopListing();
    void takeListed();
    eng::Task storePicture(eng::TexturePtr picture);
    void styleTabs();

    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::string typedText_;  // the text whose picture is being made
    // Text sticker files of this run by name, with their texts: listed again, they keep their captions.
    std::map<std::string, std::string> textCaptions_;
    bool open_ = false;
    bool started_ = false;
    bool builtInBuilt_ = false;

    struct Listed {
        eng::TexturePtr picture;  // null: skipped
        bool text = false;
        std::string problem;
    };
    struct Listing {
        std::vector<std::filesystem::path> files;
        std::vector<Listed> results;      // one per file, written by the worker
        std::atomic<size_t> ready{0};     // results [0, ready) are complete
        std::atomic<bool> cancel{false};
        bool deleteTexts = false;
    };
    std::shared_ptr<Listing> listing_;
    std::thread worker_;
    size_t taken_ = 0;
};

// The font drop-down of text stickers: every family fontconfig knows, each name drawn in its own
// face where that face has the name's letters (a symbol font's name shows in the UI font). It
// hangs from `top` under its button, as tall as its entries up to `maxHeight`, and scrolls beyond.
// The entries are made when it first opens: each family's face is looked into then, not at start.
class FontList : public eng::Component {
public:
    StickerSelector* selector = nullptr;
    eng::Node* list = nullptr;       // the drop-down (shown while open)
    eng::Node* highlight = nullptr;  // frame over the chosen entry
    eng::Label* currentFont = nullptr;
    // Its parts, from the layout: the backdrop, the scrolling viewport over `entries`, its bar.
    eng::Sprite* background = nullptr;
    eng::ScrollView* scroll = nullptr;
    eng::Node* entries = nullptr;
    eng::Widget* scrollBar = nullptr;
    float top = 0;          // the list's top edge, in its parent's units
    float maxHeight = 300;  // the room it has below that
    float width = 300, rowHeight = 38, padding = 5;
    std::function<std::vector<std::string>()> familyNames;  // the families, asked for on first opening

    bool isOpen() const;
    void toggle();
    // Makes one entry per family (sorted as given) and sizes the list to them.
    void setFamilies(std::vector<std::string> families);
    // The face an entry's name is drawn in: the family's own where it has the name's letters,
    // otherwise the UI font ("").
    static std::string faceFor(eng::FontLibrary& fonts, const std::string& family);
    void Select(eng::Node* go, const std::string& font);
    void Highlight(eng::Node* go);

private:
    eng::FontLibrary* fonts();
    bool built_ = false;
};

// Pictures from a web address, typed or pasted from the clipboard. One download at a time: it
// ends by itself within its time-out, or with Cancel; an import asked for meanwhile is refused
// and the banner says so.
class ImportStickers : public eng::Component {
public:
    eng::InputField* input = nullptr;
    eng::Sprite* statusIcon = nullptr;
    eng::Button* importButton = nullptr;
    eng::Button* cancelButton = nullptr;  // shown while a download runs, in the place of pasteButton
    eng::Button* pasteButton = nullptr;
    StickerSelector* selector = nullptr;
    std::string url;
    std::string name;
    bool isLoading = false;
    bool isDownloading = false;
    eng::TexturePtr tex;
    std::function<std::string()> clipboardText;

    void setURL(const std::string& text);
    void pasteURL();
    void setName(const std::string& n) { name = n; }
    void loadTexture();
    void animateLoading();
    void setCross();
    void ImportSticker();
    // Stops the running download; the address stays in the field for another try.
    void cancel();
    void start() override;
    void update() override;
    // Closing the library stops the download with it: the next opening starts afresh.
    void onDisable() override;

private:
    eng::Task download();
    void showCancel(bool running);
    std::shared_ptr<eng::PictureResult> running_;
    float spin_ = 0;
};
