// The sticker library pop-up: built-in and custom tabs, the chosen sticker, text stickers in any
// installed font and pictures from a web address; a file browser for pictures on the disk, and
// picture files dropped on the window. Opened by the Library button of the sticker tool.
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "canvas/NewLayerManager.h"
#include "colour/ColorpickerBehavior.h"
#include "platform/clipboard.h"
#include "platform/debug.h"
#include "platform/file_chooser.h"
#include "platform/localisation.h"
#include "platform/image_codec.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/ui/file_browser.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/scroll_view.h"
#include "screens/editor_build.h"
#include "screens/theme.h"
#include "stickers/StickerSelector.h"
#include "stickers/StickersPaint.h"
#include "storage/ExportImage.h"

using namespace editorui;
namespace fs = std::filesystem;

namespace {

// Sizes of the library panel and of its grid view, in UI units. Positions are measured from the
// panel's centre, so its edges lie at 430 to each side and 305 above and below.
constexpr float kW = 860, kH = 610;
constexpr float kGridW = 500, kGridH = 430;

eng::Node* group(eng::Node* parent, const std::string& name, eng::Vec3 pos = {}) {
    eng::Node* n = parent->addChild(name);
    n->localPosition = pos;
    return n;
}

// A text button with a label in it, kept inside it in every language.
eng::Button* textButton(eng::Node* parent, const std::string& name, eng::Vec3 pos, eng::Vec2 size,
                        const std::string& term, std::function<void()> onClick, int depth = 3) {
    eng::Button* b = button(parent, name, pos, size, "", std::move(onClick), depth);
    eng::Label* l = label(b->node(), "Text", term, 14, {}, depth + 1);
    l->overflow = eng::LabelOverflow::Shrink;
    // Leaves a margin of 6 at the sides and 3 above and below: a 200 by 44 button gives its text
    // 188 by 38.
    l->size = {size.x - 12, size.y - 6};
    return b;
}

// Builds a one-line field as a single node with background, collider and input component, and a
// child label that shows the text. The placeholder is passed as a term; the limit is in
// characters.
eng::InputField* inputField(eng::Node* parent, const std::string& name, eng::Vec3 pos, float width,
                            const std::string& placeholder, int limit) {
    eng::Node* n = group(parent, name, pos);
    auto* bg = n->addComponent<eng::Sprite>();
    bg->spriteName = "bt_blc";
    bg->type = eng::SpriteType::Sliced;
    bg->size = {width, 36};
    bg->colour = rgb(236, 242, 247);
    bg->depth = 3;
    n->addComponent<eng::BoxCollider>();
    auto* in = n->addComponent<eng::InputField>();
    in->label = label(n, "Label", "", 15, {}, 4);
    // The text keeps 7 units clear of the background at each end, 276 of a 290 wide field, and
    // shrinks rather than running over.
    in->label->maxWidth = width - 14;
    in->label->overflow = eng::LabelOverflow::Shrink;
    in->label->size = {width - 14, 30};
    in->placeholderTerm = placeholder;
    in->characterLimit = limit;
    return in;
}

// A clipped, scrolling view over a grid.
eng::UIGrid* scrollingGrid(eng::Node* parent, const std::string& name, eng::Vec3 pos, eng::Vec2 size, eng::Vec2 cell) {
    // The viewport stays put and carries the clip, the collider and the scroll view; the grid sits
    // in a child node of its own, so it can move without taking the clip along.
    eng::Node* viewport = group(parent, name, pos);
    viewport->addComponent<eng::Widget>()->size = size;
    // The rectangle is relative to the node's centre: a 500 by 430 view starts at -250, -215.
    viewport->addComponent<eng::Panel>()->clipRect = eng::Rect{-size.x / 2, -size.y / 2, size.x, size.y};
    viewport->addComponent<eng::BoxCollider>();
    eng::Node* content = group(viewport, "Grid");
    content->addComponent<eng::Widget>()->size = size;
    auto* grid = content->addComponent<eng::UIGrid>();
    grid->cellSize = cell;
    grid->spacing = {6, 6};
    grid->padding = 6;
    auto* scroll = viewport->addComponent<eng::ScrollView>();
    scroll->content = content;
    scroll->grid = grid;
    return grid;
}

// A built-in sticker's caption: its display name's term when the tables have one, else its file's name.
std::vector<Stickers> builtInStickers(const fs::path& dir, const eng::Localisation* loc) {
    std::vector<Stickers> out;
    auto bytes = eng::readFileBytes(dir / "index.json");
    // Without the list the library still opens, with an empty built-in tab.
    if (!bytes) {
        eng::Debug::LogWarning("built-in sticker list missing: " + bytes.error());
        return out;
    }
    // Parsing runs with exceptions off, so malformed text yields a discarded value, which the
    // object test below turns into an empty list.
    const auto doc = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!doc.is_object() || !doc.contains("stickers") || !doc["stickers"].is_array()) return out;
    for (const auto& s : doc["stickers"]) {
        if (!s.is_object()) continue;
        const std::string file = s.value("file", "");
        // The pictures lie directly in this folder, so an entry with no file name or with a slash
        // in it is passed over.
        if (file.empty() || file.find('/') != std::string::npos) continue;
        // One unreadable picture costs its own entry; the rest of the list still loads.
        auto img = eng::loadImageFile(dir / file);
        if (!img) {
            eng::Debug::LogWarning("built-in sticker skipped: " + img.error());
            continue;
        }
        const std::string name = s.value("name", file);
        const std::string term = "Stickers/Name/" + name;
        // The term itself is stored, not its translation. A sticker named "Star" gets
        // "Stickers/Name/Star" when that term exists and plain "Star" otherwise.
        out.push_back({*img, loc && loc->hasTerm(term) ? term : name});
    }
    return out;
}

// Where the file browser starts: the pictures folder when there is one.
fs::path startFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return fs::current_path();
    // With an error code, is_directory reports a missing or unreadable folder as false instead of
    // throwing.
    std::error_code ec;
    for (const char* sub : {"Pictures", "Images", "Imágenes"})
        if (fs::is_directory(fs::path(home) / sub, ec)) return fs::path(home) / sub;
    // None of the known names exists, so browsing starts in the home folder itself.
    return home;
}

// Closes the library with what it has open over it.
class StickerPanelKeys : public eng::Component {
public:
    StickerSelector* selector = nullptr;
    eng::Node* panel = nullptr;
    eng::Node* browser = nullptr;
    eng::Node* fonts = nullptr;
    // Hides the file browser and the font list along with the panel. They are children with an
    // active state of their own, and left on they would show again at the next opening.
    void close() {
        if (browser) browser->setActive(false);
        if (fonts) fonts->setActive(false);
        if (panel) panel->setActive(false);
        if (selector) selector->close();
    }
};

}  // namespace

// Builds the whole library hidden and wires its parts to one StickerSelector, which holds the
// tabs, the current font and the chosen sticker. Parts are made before the handlers that capture
// them, so a few buttons start without an action and get it further down. With no StickersPaint in
// the scene nothing is built.
void EditorBuild::stickerLibrary() {
    auto* stickers = rootNode->getComponentInChildren<StickersPaint>(true);
    if (!stickers) return;
    auto* lm = screen->layerManager;

    eng::Node* panel = group(rootNode, "StickerLibrary", {0, -6, 0});
    panel->addComponent<eng::Panel>()->depth = kPopupDepth;
    auto* bg = sprite(panel, "Background", "panel", {kW, kH}, {}, 0, rgb(36, 60, 82), true);
    bg->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    const float top = kH / 2, left = -kW / 2;
    label(panel, "Title", "Stickers/Title", 22, {left + 22, top - 28, 0}, 2, eng::TextAlign::Left);

    auto* sel = panel->addComponent<StickerSelector>();
    sel->stickersPaint = stickers;
    sel->layerManager = lm;
    sel->settings = rt.platform().get<eng::Settings>();
    // The pictures are read and decoded here, while the editor is being built, not when the
    // library is opened.
    sel->stickersArray = builtInStickers(assetRoot / "stickers", rt.platform().get<eng::Localisation>());
    sel->thumbnailBox = {96, 96};
    // Errors reach the user through the layer manager's feedback, by term.
    sel->showError = [lm](const std::string& term) { lm->StartErrorFeedback(term); };
    // The colour picker is optional; without one this callback stays unset.
    if (auto* cp = rootNode->getComponentInChildren<ColorpickerBehavior>(true))
        sel->setPickerColour = [cp](const eng::Colour& c) { cp->setClickedColor(c); };
    // Text stickers take a round trip: the selector passes the text to ExportImage, and the
    // finished texture comes back through createCustomText. Without an ExportImage neither
    // callback is set.
    if (ExportImage* ex = screen->exportImage) {
        sel->createText = [ex, sel](const std::string& text) {
            // The font is copied just before each rendering, so the text is drawn in the family
            // chosen last.
            ex->fontFamily = sel->newFont;
            if (auto made = ex->createText(text); !made) eng::Debug::LogWarning("text sticker: " + made.error());
        };
        ex->createCustomText = [sel](const eng::TexturePtr& tex) { sel->createCustomText(tex); };
    }

    // Tabs.
    const float tabY = top - 70;
    sel->stickersTabButton = textButton(panel, "TabBuiltIn", {left + 120, tabY, 0}, {200, 44}, "Stickers/TabBuiltIn",
                                        [sel] { sel->changeToStickers(); });
    sel->customTabButton = textButton(panel, "TabCustom", {left + 330, tabY, 0}, {200, 44}, "Stickers/TabCustom",
                                      [sel] { sel->changeToCustom(); });
    // Must follow the thumbnail size set above: 96 by 96 gives cells of 108 by 122. Four of them
    // with three gaps of 6 take 450 of the grid's 500.
    const eng::Vec2 cell{sel->thumbnailBox.x + 12, sel->thumbnailBox.y + 26};
    // Works out at -160 and -10, so the view spans 205 down to -225, clear of the tabs above and
    // of the panel's lower edge at -305.
    const float gridX = left + 20 + kGridW / 2, gridY = tabY - 30 - kGridH / 2;

    // Built-in tab.
    eng::Node* builtIn = group(panel, "BuiltIn");
    sel->stickersTab = builtIn;
    sel->stickerGrid = scrollingGrid(builtIn, "Viewport", {gridX, gridY, 0}, {kGridW, kGridH}, cell);

    // Custom tab.
    eng::Node* custom = group(panel, "Custom");
    sel->customTab = custom;
    // Raised by 30 and 60 shorter, the view keeps its upper edge at 205 and now ends at -165,
    // which leaves room below for the row of buttons.
    sel->customGrid = scrollingGrid(custom, "Viewport", {gridX, gridY + 30, 0}, {kGridW, kGridH - 60}, cell);
    eng::Label* none = label(custom, "NoStickerMessage", "Stickers/NoSticker", 15, {gridX, gridY + 30, 0}, 4);
    none->maxWidth = kGridW - 60;
    // The selector gets the label's node, so it can switch the whole message on and off.
    sel->noStickerMessage = none->node();
    const float rowY = gridY - kGridH / 2 + 10;
    // No action yet: it needs the file browser, which is built further down.
    eng::Button* add = textButton(custom, "AddPicture", {left + 110, rowY, 0}, {170, 44}, "Stickers/AddPicture", nullptr);
    sel->cleanCustomStickerButton = textButton(custom, "Clean", {left + 290, rowY, 0}, {150, 44}, "Stickers/Clean",
                                               [sel] { sel->cleanCustomStickers(); });
    sel->fileCountLabel = label(custom, "FileCount", "", 13, {left + 380, rowY, 0}, 3, eng::TextAlign::Left);
    // The label starts 380 from the panel's left edge and the grid ends at 520, so 140 is left for
    // the count.
    sel->fileCountLabel->maxWidth = kGridW + 20 - 380;
    sel->fileCountLabel->size = {kGridW + 20 - 380, 36};
    sel->fileCountLabel->overflow = eng::LabelOverflow::Shrink;

    // The chosen sticker.
    const float rightX = kW / 2 - 170;
    label(panel, "CurrentLabel", "Stickers/Current", 14, {rightX, top - 60, 0}, 2);
    sprite(panel, "CurrentBox", "bt_blc", {130, 130}, {rightX, top - 140, 0}, 1, rgb(24, 40, 56), true);
    eng::Node* current = group(panel, "CurrentSticker", {rightX, top - 140, 0});
    sel->currentSticker = current->addComponent<eng::TextureView>();
    sel->currentSticker->depth = 2;
    sel->currentStickerBox = {120, 120};
    // The tool may already hold a sticker when the library is built; the box then shows it from
    // the start.
    if (stickers->stickerToApply) {
        sel->currentSticker->texture = stickers->stickerToApply;
        sel->currentSticker->size = {120, 120 * stickers->stickerToApply->height() / float(std::max(1, stickers->stickerToApply->width()))};
    }

    // Text stickers.
    const float textY = top - 240;
    label(panel, "TextLabel", "Stickers/Text", 15, {rightX - 145, textY, 0}, 2, eng::TextAlign::Left);
    sel->textInput = inputField(panel, "TextInput", {rightX, textY - 34, 0}, 290, "Popup/CreateText/DefaultInputText", 40);
    // Kept by reference in the font list's callback below, so the font library has to outlive this
    // panel.
    auto& fonts = eng::FontLibrary::ensure(rt);
    sel->newFont = fonts.defaultFamily();
    eng::Button* fontButton = textButton(panel, "FontButton", {rightX - 74, textY - 80, 0}, {142, 40}, "", nullptr);
    // Finds the label textButton has just made, by its node name "Text"; renaming it there would
    // break this line.
    eng::Label* fontName = fontButton->node()->find("Text")->getComponent<eng::Label>();
    fontName->setText(sel->newFont);
    // The button shows the family's name in that family's own font.
    fontName->font = sel->newFont;
    sel->createTextButton = textButton(panel, "CreateText", {rightX + 76, textY - 80, 0}, {138, 40}, "Stickers/CreateText",
                                       [sel] { sel->createTextSticker(); });
    sel->previewTextLabel = label(panel, "PreviewText", "", 24, {rightX, textY - 126, 0}, 3);
    sel->previewTextLabel->maxWidth = 300;
    sel->previewTextLabel->overflow = eng::LabelOverflow::Shrink;
    sel->previewTextLabel->size = {300, 40};

    // The font list drops from its button over the panel, within the panel's lower edge.
    const eng::Vec3 fontButtonAt = fontButton->node()->localPosition;
    // Placed at height 0 of the panel, so the vertical values given to the font list below are
    // panel coordinates.
    eng::Node* fontPopup = group(panel, "FontList", {fontButtonAt.x + 50, 0, 0});
    fontPopup->addComponent<eng::Panel>()->depth = 20;
    auto* fontBackdrop = sprite(fontPopup, "Background", "panel", {300, 300}, {}, 0, rgb(24, 40, 56), true);
    fontBackdrop->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    auto* fontList = panel->addComponent<FontList>();
    fontList->selector = sel;
    fontList->list = fontPopup;
    fontList->currentFont = fontName;
    fontList->background = fontBackdrop;
    fontList->width = 290;  // from the font button to the create button
    // Half the button's height and a gap of 4 below its centre: -15 - 20 - 4 = -39.
    fontList->top = fontButtonAt.y - 20 - 4;
    // Down to 14 above the panel's lower edge: -39 - (-305 + 14) = 252.
    fontList->maxHeight = fontList->top - (-top + 14);
    // A function rather than a copy, so the families are those known when the list asks for them.
    fontList->familyNames = [&fonts] { return fonts.families(); };
    {
        eng::Node* viewport = group(fontPopup, "Viewport");
        viewport->addComponent<eng::Widget>()->size = {290, 290};
        viewport->addComponent<eng::Panel>()->clipRect = eng::Rect{-145, -145, 290, 290};
        viewport->addComponent<eng::BoxCollider>();
        eng::Node* content = group(viewport, "Entries");
        auto* scroll = viewport->addComponent<eng::ScrollView>();
        scroll->content = content;
        // One notch of the wheel moves the list by two rows.
        scroll->wheelStep = fontList->rowHeight * 2;
        fontList->scroll = scroll;
        fontList->entries = content;
        // A child of the scrolled content, so it travels with the row it marks.
        fontList->highlight = sprite(content, "Highlight", "bt_blc", {280, 34}, {}, 2, rgb(255, 210, 60, 90), true)->node();
        eng::Node* bar = group(viewport, "ScrollBar");
        // The font list and the scroll view share this one widget as their bar.
        fontList->scrollBar = scroll->scrollBar = bar->addComponent<eng::Widget>();
        auto* rail = group(bar, "Rail")->addComponent<eng::Widget>();
        rail->fill = true;
        rail->colour = rgb(40, 64, 86);
        rail->depth = 5;
        auto* grip = sprite(bar, "Thumb", "bt_blc", {8, 44}, {}, 6, theme::kBlue, true);
        eng::Node* thumb = grip->node();
        scroll->thumb = grip;
        scroll->thumbWidth = 8;  // slim to look at, the bar's width to grab
        thumb->addComponent<eng::BoxCollider>();
        thumb->addComponent<eng::ScrollBarThumb>()->scrollView = scroll;
    }
    fontPopup->setActive(false);
    // Added only now because the list did not exist when the button was made.
    fontButton->onClick.add([fontList] { fontList->toggle(); });

    // Pictures from the web.
    const float webY = textY - 180;
    label(panel, "WebLabel", "Stickers/FromWeb", 15, {rightX - 145, webY, 0}, 2, eng::TextAlign::Left);
    eng::Node* web = group(panel, "Web");
    auto* importer = web->addComponent<ImportStickers>();
    importer->selector = sel;
    importer->input = inputField(web, "Address", {rightX, webY - 34, 0}, 290, "Stickers/WebPlaceholder", 2048);
    // Enter in the field and the Import button below both end in setURL with the field's text.
    importer->input->onSubmit.add([importer](const std::string& t) { importer->setURL(t); });
    // rt is a member of the builder. The init capture refers to the runtime itself, so the
    // callback does not depend on the builder still being there when somebody pastes. Without a
    // clipboard service the text is empty.
    importer->clipboardText = [&rt = rt] {
        auto* clip = rt.platform().get<eng::Clipboard>();
        return clip ? clip->text() : std::string();
    };
    importer->pasteButton = textButton(web, "Paste", {rightX - 90, webY - 80, 0}, {110, 40}, "Stickers/Paste",
                                       [importer] { importer->pasteURL(); });
    // Takes the same place as Paste, so the two must not be active together; this one starts
    // hidden.
    importer->cancelButton = textButton(web, "Cancel", {rightX - 90, webY - 80, 0}, {110, 40}, "Common/Cancel",
                                        [importer] { importer->cancel(); });
    importer->cancelButton->node()->setActive(false);
    importer->importButton = textButton(web, "Import", {rightX + 40, webY - 80, 0}, {110, 40}, "Stickers/Import",
                                        [importer] { importer->setURL(importer->input->value()); });
    importer->statusIcon = sprite(web, "Status", "reconfigurer", {30, 30}, {rightX + 125, webY - 80, 0}, 4);
    importer->statusIcon->node()->setActive(false);

    // The file browser for pictures on the disk.
    eng::Node* browserNode = group(panel, "FileBrowser");
    // A greater depth than the font list's 20.
    browserNode->addComponent<eng::Panel>()->depth = 30;
    sprite(browserNode, "Background", "panel", {600, 520}, {}, 0, rgb(24, 40, 56), true)
        ->node()->addComponent<eng::BoxCollider>()->inputBlocker = true;
    label(browserNode, "Title", "Stickers/ChooseFile", 17, {-280, 230, 0}, 2, eng::TextAlign::Left);
    auto* browser = browserNode->addComponent<eng::FileBrowser>();
    browser->pathLabel = label(browserNode, "Path", "", 12, {-280, 200, 0}, 2, eng::TextAlign::Left);
    browser->pathLabel->maxWidth = 440;
    {
        eng::Node* viewport = group(browserNode, "Viewport", {0, -30, 0});
        viewport->addComponent<eng::Widget>()->size = {560, 400};
        viewport->addComponent<eng::Panel>()->clipRect = eng::Rect{-280, -200, 560, 400};
        viewport->addComponent<eng::BoxCollider>();
        // The rows' origin is the upper edge of the 400 high view, 200 above its centre.
        eng::Node* content = group(viewport, "Rows", {0, 200, 0});
        auto* scroll = viewport->addComponent<eng::ScrollView>();
        scroll->content = content;
        browser->content = content;
        browser->scroll = scroll;
        browser->rowWidth = 550;
    }
    textButton(browserNode, "Up", {200, 225, 0}, {100, 40}, "Stickers/Up", [browser] { browser->up(); });
    button(browserNode, "Close", {272, 225, 0}, {40, 40}, "close", [browserNode] { browserNode->setActive(false); }, 3);
    browser->onChosen.add([sel, browserNode](const fs::path& file) {
        // The browser goes away before the picture is added, so whatever comes of it is seen on
        // the library.
        browserNode->setActive(false);
        sel->addFromFile(file);
    });
    browserNode->setActive(false);
    auto showBrowser = [browser, browserNode] {
        browserNode->setActive(true);
        // Opens on the folder shown last; the start folder is used while there is none.
        browser->show(browser->folder().empty() ? startFolder() : browser->folder());
    };
    // The system's chooser where a desktop portal answers; our own browser otherwise.
    add->onClick.add([&rt = rt, sel, showBrowser] {
        auto* chooser = rt.platform().get<eng::FileChooser>();
        // With no chooser service at all the click goes straight to the built-in browser.
        if (!chooser) return showBrowser();
        auto* loc = rt.platform().get<eng::Localisation>();
        const std::string title = loc ? loc->get("Stickers/ChooseFile") : "Choose a picture";
        chooser->openFiles(title, {{"PNG, JPEG", {"image/png", "image/jpeg"}}}, true,
                           [sel, showBrowser, life = sel->lifeToken()](const eng::ChooserResult& r) {
                               // The answer comes through a callback, and the editor may be gone
                               // by then. The browser's nodes hang under the same panel as the
                               // selector, so this one check covers them as well.
                               if (life.expired()) return;
                               if (r.outcome == eng::ChooserResult::Outcome::Unavailable) {
                                   eng::Debug::Log("no file chooser portal (" + r.problem + "): the built-in browser");
                                   showBrowser();
                               }
                               // Several pictures may come back and are added in turn; an empty
                               // list adds nothing.
                               for (const auto& f : r.files) sel->addFromFile(f);
                           });
    });

    // Closing, Escape, and the Library button of the sticker tool.
    auto* keys = panel->addComponent<StickerPanelKeys>();
    keys->selector = sel;
    keys->panel = panel;
    keys->browser = browserNode;
    keys->fonts = fontPopup;
    // Choosing a sticker closes the library and whatever is open over it.
    sel->onChosen = [keys] { keys->close(); };
    button(panel, "Close", {kW / 2 - 28, top - 28, 0}, {40, 40}, "close", [keys] { keys->close(); }, 3);
    // Escape closes the file browser or the font list first, then the library.
    screen->addPanel(panel, [keys] { keys->close(); });
    // Registered after the library because later panels count as lying on top; in the other order
    // Escape would close the library first.
    screen->addPanel(browserNode, [browserNode] { browserNode->setActive(false); });
    screen->addPanel(fontPopup, [fontPopup] { fontPopup->setActive(false); });
    // Hidden once everything is wired; from here on it is shown through openLibrary.
    panel->setActive(false);
    auto openLibrary = [panel, sel] {
        panel->setActive(true);
        sel->open();
    };
    // Without the sticker tool's panel there is no Library button, but dropped files can still
    // open the library.
    if (stickers->stickerPanel) {
        eng::Button* lib = button(stickers->stickerPanel, "LibraryButton", {280, 0, 0}, {130, 44}, "", openLibrary, 12);
        label(lib->node(), "Text", "Editor/Sticker/Library", 13, {}, 13);
    }

    // Picture files dropped on the window join the custom stickers.
    if (auto* cam = eng::UICamera::get(rt))
        cam->onFileDrop.add(sel, "stickers.drop", [sel, openLibrary, ed = editorNode](const std::string& path) {
            // Files dropped while the editor is not showing are ignored.
            if (!ed->activeInHierarchy()) return;
            // A closed library is opened first, so the user sees the picture arrive. A second drop
            // finds it open and skips this.
            if (!sel->isOpen()) openLibrary();
            sel->addFromFile(path);
        });
}
