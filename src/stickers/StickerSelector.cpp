/*
 * Runs the sticker library: a built-in and a custom grid of thumbnails, the choice passed on to
 * painting, and new stickers from files, typed text and the web. Opening the library starts a
 * worker that reads the sticker folder; it publishes finished entries through an atomic count, and
 * update() turns a few of them into thumbnails each frame. A tap on a thumbnail goes through
 * markChosen and then to StickersPaint and the preview. FontList sets the font for typed text, and
 * ImportStickers downloads one picture at a time and hands it to the selector.
 */
#include "stickers/StickerSelector.h"

#include <algorithm>
#include <cmath>

#include "canvas/NewLayerManager.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/grid.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/sprite.h"
#include "platform/ui/tween.h"
#include "stickers/StickersPaint.h"
#include "tools/DappleTool.h"

namespace fs = std::filesystem;

// Thumbnails reach the library through this pointer. start() and open() set it, and onDestroy()
// clears it if it still points to the object going away.
StickerSelector* StickerSelector::instance = nullptr;

namespace {

// A localisation term, not display text: pass it to addThumbnail with captionIsTerm true.
const char* const kCustomCaption = "Stickers/CustomSticker";

// Fits w x h into a box keeping the aspect: by width when too wide, then by height when too tall.
eng::Vec2 fitInto(eng::Vec2 size, eng::Vec2 box) {
    // A side of zero would divide by zero below, so the box itself is the answer. For a box of 100
    // x 100, 200 x 400 becomes 100 x 200 by width and then 50 x 100 by height; 40 x 30 stays as it
    // is, since nothing is enlarged.
    if (size.x <= 0 || size.y <= 0) return box;
    if (size.x > box.x) size = {box.x, size.y * box.x / size.x};
    if (size.y > box.y) size = {size.x * box.y / size.y, box.y};
    return size;
}

eng::Vec2 pixelSize(const eng::Texture& t) { return {static_cast<float>(t.width()), static_cast<float>(t.height())}; }

}  // namespace

// ---- thumbnails ----

void StickerToEdit::tap() {
    auto* sel = StickerSelector::instance;
    if (!sel) return;
    // The end of a drag that scrolled the grid is no choice.
    for (eng::Node* n = node()->parent(); n; n = n->parent())
        if (auto* sv = n->getComponent<eng::ScrollView>()) {
            // The nearest scroll view above the thumbnail decides; the search stops there whether
            // or not it is being dragged.
            if (sv->dragging()) return;
            break;
        }
    const eng::Vec3 pos = node()->localPosition;
    sel->markChosen(node());
    if (isCustom) sel->setCustomSticker(texture, pos, isText);
    else sel->setSticker(arrayPos, pos);
    if (sel->onChosen) sel->onChosen();
}

// Builds one cell: touch area, picture, caption, hidden frame and the StickerToEdit that answers
// taps. A longSide above 0 scales the picture up or down to that length; 0 keeps its pixel size
// unless the box is smaller. arrayPos, isNew and isText are left for the caller to set. Returns
// null without a grid or a picture, so callers that use the cell must test it.
eng::Node* StickerSelector::addThumbnail(eng::UIGrid* grid, const eng::TexturePtr& tex, const std::string& caption,
                                         bool captionIsTerm, float longSide, bool custom) {
    if (!grid || !tex) return nullptr;
    eng::Node* cell = grid->node()->addChild(custom ? "CustomSticker" : "Sticker");
    auto* col = cell->addComponent<eng::BoxCollider>();
    // Larger than the picture box, so that taps around the picture and on its caption count too.
    col->size = {thumbnailBox.x + 12, thumbnailBox.y + 24};
    // Other methods find "Image" and "Frame" by these names, so a rename must be made there as
    // well.
    eng::Node* imageNode = cell->addChild("Image");
    imageNode->localPosition = {0, 8, 0};
    auto* image = imageNode->addComponent<eng::TextureView>();
    image->texture = tex;
    image->depth = 4;
    eng::Vec2 s = pixelSize(*tex);
    // With longSide 100, a 400 x 200 picture becomes 100 x 50 and a 20 x 50 one grows to 40 x 100.
    if (longSide > 0) {
        // The longer side becomes longSide, keeping the aspect.
        s = s.x > s.y ? eng::Vec2{longSide, s.y * longSide / s.x} : eng::Vec2{s.x * longSide / s.y, longSide};
    } else {
        s = fitInto(s, thumbnailBox);
    }
    // Caps the longSide result, which may still exceed the box in one direction.
    image->size = fitInto(s, thumbnailBox);
    eng::Node* captionNode = cell->addChild("Caption");
    captionNode->localPosition = {0, -thumbnailBox.y / 2 - 2, 0};
    auto* label = captionNode->addComponent<eng::Label>();
    label->fontSize = 12;
    label->depth = 4;
    // Two lines at most, smaller if need be: a long name must not run up over its picture.
    label->maxWidth = thumbnailBox.x + 10;
    label->size = {thumbnailBox.x + 10, 22};
    label->overflow = eng::LabelOverflow::Shrink;
    if (captionIsTerm) label->setTerm(caption);
    else label->setText(caption);
    // The frame that shows the chosen entry.
    eng::Node* frame = cell->addChild("Frame");
    auto* f = frame->addComponent<eng::Sprite>();
    f->spriteName = "bt_blc";
    f->type = eng::SpriteType::Sliced;
    f->size = {thumbnailBox.x + 10, thumbnailBox.y + 24};
    f->colour = {1, 0.82f, 0.24f, 0.45f};
    f->depth = 3;
    // Hidden until markChosen lights it.
    frame->setActive(false);
    auto* entry = cell->addComponent<StickerToEdit>();
    entry->isCustom = custom;
    entry->texture = tex;
    // The raw pointer is sound because the listener and the entry sit on the same cell and go
    // together.
    cell->addComponent<eng::EventListener>()->onClick.add([entry] { entry->tap(); });
    cell->addComponent<eng::DragScrollForwarder>();  // wheel and drags over a thumbnail scroll the grid
    grid->markDirty();
    return cell;
}

// ---- opening and closing ----

const fs::path& StickerSelector::folder() {
    // Worked out on first use and then kept. startListing and storePicture use stickerPath
    // directly, so folder() has to run before them.
    if (stickerPath.empty()) stickerPath = eng::persistentDataPath(runtime()) / StickerLibrary::stickerFolder;
    return stickerPath;
}

void StickerSelector::start() {
    instance = this;
    if (textInput) {
        textInput->placeholderTerm = "Popup/CreateText/DefaultInputText";
        // Handlers are registered under an owner and a name; onDestroy removes them with the same
        // pair, so the two must stay in step.
        textInput->onChange.add(this, "stickers.text", [this](const std::string& t) {
            checkText(t);
            setPreviewText(t);
        });
        textInput->onSubmit.add(this, "stickers.submit", [this](const std::string&) { createTextSticker(); });
        // The field may already hold text at this point, and the change handler has not run for
        // it.
        checkText(textInput->value());
    }
    styleTabs();
}

void StickerSelector::onDestroy() {
    // The worker has to be joined before the members go: destroying a std::thread that is still
    // joinable ends the program.
    stopListing();
    // open() switched this off; a library destroyed while open must give it back, as close() would
    // have.
    if (open_) StickersPaint::canMove = true;
    if (auto* cam = eng::UICamera::get(runtime())) cam->onFileDrop.remove(this, "stickers.drop");
    if (textInput) {
        textInput->onChange.remove(this, "stickers.text");
        textInput->onSubmit.remove(this, "stickers.submit");
    }
    // Another selector may have taken over the pointer in the meantime; it is then left alone.
    if (instance == this) instance = nullptr;
}

void StickerSelector::decideBadges(std::int64_t now) {
    showNewStickersIcon = settings ? StickerLibrary::newBadgesShown(*settings, now) : false;
}

void StickerSelector::open() {
    if (open_) return;
    open_ = true;
    instance = this;
    StickersPaint::canMove = false;
    // Fills stickerPath, which the next line and startListing read directly.
    folder();
    pathExist = static_cast<bool>(eng::ensureDirectory(stickerPath));
    // The built-in grid is built on the first opening and kept. The badge decision comes first
    // because buildBuiltInGrid reads showNewStickersIcon for each cell.
    if (!builtInBuilt_) {
        decideBadges(StickerLibrary::nowTicks());
        buildBuiltInGrid();
        builtInBuilt_ = true;
    }
    // The listing counts the stored files again from zero.
    fileCount = 0;
    startListing();
    // Comes after startListing because the "no sticker" message depends on whether a listing is
    // running.
    refreshCustomState();
}

void StickerSelector::close() {
    if (!open_) return;
    open_ = false;
    // Gives back the movement that open() switched off.
    StickersPaint::canMove = true;
    stopListing();
    // The custom cells are rebuilt from the folder at the next opening, whereas the built-in grid
    // stays.
    clearCustomGrid();
    if (noStickerMessage) noStickerMessage->setActive(true);
    eng::Debug::Log("Sticker library closed");
}

void StickerSelector::buildBuiltInGrid() {
    // From the last index down, as the layout's grid lists them.
    for (int i = static_cast<int>(stickersArray.size()) - 1; i >= 0; --i) {
        const Stickers& s = stickersArray[static_cast<size_t>(i)];
        // A slash in the name marks a localisation term, as in "Stickers/New"; other names are
        // shown as they are.
        eng::Node* cell = addThumbnail(stickerGrid, s.sticker, s.stickerName, s.stickerName.find('/') != std::string::npos, 0, false);
        // An array entry without a picture gets no cell. The others keep their own index in
        // arrayPos, so a gap does not shift them.
        if (!cell) continue;
        auto* entry = cell->getComponent<StickerToEdit>();
        entry->arrayPos = i;
        // With 40 built-in stickers, indices 32 to 39 count as new.
        entry->isNew = i >= StickerLibrary::firstNewSticker;
        eng::Node* badge = cell->addChild("New");
        badge->localPosition = {thumbnailBox.x / 2 - 8, thumbnailBox.y / 2, 0};
        auto* b = badge->addComponent<eng::Label>();
        b->setTerm("Stickers/New");
        b->fontSize = 11;
        b->depth = 6;
        b->colour = {1, 0.85f, 0.2f, 1};
        entry->newTexture = badge;
        badge->setActive(entry->isNew && showNewStickersIcon);
    }
    if (stickerGrid) {
        // Library order: index 0 first.
        stickerGrid->onCustomSort = [](eng::Node* x, eng::Node* y) {
            // Index 3 against index 5 gives -2, so 3 goes first. A cell without an entry sorts as
            // index 0.
            auto* a = x->getComponent<StickerToEdit>();
            auto* b = y->getComponent<StickerToEdit>();
            return (a ? a->arrayPos : 0) - (b ? b->arrayPos : 0);
        };
        stickerGrid->reposition();
    }
}

void StickerSelector::clearCustomGrid() {
    // The remembered frame belongs to a cell about to be destroyed; kept, it would leave
    // markChosen with a dangling pointer.
    selectorCustom = nullptr;
    if (!customGrid) return;
    // Children without a StickerToEdit are not thumbnails and stay in the grid.
    for (auto& c : customGrid->node()->children())
        if (c->getComponent<StickerToEdit>()) c->destroy();
    customGrid->markDirty();
}

// Derives the empty message and the clean button from the cells really in the grid. Cells already
// marked for destruction can still be among the children, so they are not counted.
void StickerSelector::refreshCustomState() {
    bool any = false;
    if (customGrid)
        for (auto& c : customGrid->node()->children())
            if (c->getComponent<StickerToEdit>() && !c->destroyPending()) any = true;
    if (noStickerMessage) noStickerMessage->setActive(!any && !listing());
    if (cleanCustomStickerButton) {
        cleanCustomStickerButton->isEnabled = any;
        cleanCustomStickerButton->refresh();
    }
    showFileCount();
}

void StickerSelector::showFileCount() {
    if (!fileCountLabel) return;
    // The count is captured by value: a later change of fileCount shows after another call of this
    // method.
    fileCountLabel->setComposed([n = fileCount](const eng::Localisation& loc) {
        return loc.get("Stickers/FileCount") + " " + std::to_string(n);
    });
}

// ---- listing the folder off the main thread ----

void StickerSelector::startListing() {
    // Assigning a new thread to worker_ while the old one is joinable would end the program, so
    // the earlier worker is joined first.
    stopListing();
    auto job = std::make_shared<Listing>();
    job->files = StickerLibrary::listStickerFiles(stickerPath);
    // Sized before the worker starts: the vector must not reallocate while both threads reach into
    // its elements.
    job->results.resize(job->files.size());
    job->deleteTexts = !started_;  // text stickers of an earlier run are listed once, then go
    started_ = true;
    listing_ = job;
    taken_ = 0;
    // A copy, so that the worker uses the job and its own values and touches no member of the
    // selector.
    const StickerLibrary::PictureLimits lim = limits;
    worker_ = std::thread([job, lim] {
        // Relaxed order is enough for the cancel flag, as it carries no data with it. It is looked
        // at between files, so a picture already being decoded is finished.
        for (size_t i = 0; i < job->files.size() && !job->cancel.load(std::memory_order_relaxed); ++i) {
            Listed& out = job->results[i];
            const fs::path& f = job->files[i];
            out.text = StickerLibrary::isTextFile(f.string());
            auto picture = StickerLibrary::readPicture(f, lim);
            // Decoding and resampling both happen here, off the main thread. Text stickers keep
            // their size; other pictures are fitted, so 1800 x 600 becomes 900 x 300.
            if (!picture) out.problem = picture.error();
            else out.picture = out.text ? *picture : StickerLibrary::fit(*picture);
            // Publishes slot i: the release here pairs with the acquire in takeListed, so whoever
            // sees i + 1 also sees the finished slot. The worker does not touch the slot again.
            job->ready.store(i + 1, std::memory_order_release);
        }
        // Runs after the reading loop, so no text file goes before its turn to be read has come.
        if (job->deleteTexts)
            for (const fs::path& f : job->files)
                if (StickerLibrary::isTextFile(f.string())) {
                    // The error_code form does not throw on a file that cannot be removed; an
                    // exception leaving the thread would end the program.
                    std::error_code ec;
                    fs::remove(f, ec);
                }
    });
}

// The flag goes up before the join, so the wait lasts for the picture in hand and not for the rest
// of the folder.
void StickerSelector::stopListing() {
    if (listing_) listing_->cancel.store(true);
    if (worker_.joinable()) worker_.join();
}

void StickerSelector::takeListed() {
    if (!listing_) return;
    // Slots below this count are complete and belong to the main thread; those from it on may
    // still be in the worker's hands.
    const size_t ready = listing_->ready.load(std::memory_order_acquire);
    // A few per frame keep frames short even when the worker is far ahead.
    constexpr size_t kPerFrame = 8;
    size_t added = 0;
    // With 20 files ready, three frames take 8, 8 and 4. A skipped file counts towards the eight
    // as well, since the loop's increment runs after continue.
    for (; taken_ < ready && added < kPerFrame; ++taken_, ++added) {
        Listed& l = listing_->results[taken_];
        const std::string file = listing_->files[taken_].filename().string();
        if (!l.picture) {
            eng::Debug::LogWarning("sticker file skipped: " + l.problem);
            continue;
        }
        // Captions are known by file name for texts made in this run; other text files get the
        // general caption.
        const auto text = l.text ? textCaptions_.find(file) : textCaptions_.end();
        if (l.text) eng::Debug::Log("TextFile, do not resize");
        if (text != textCaptions_.end()) addThumbnail(customGrid, l.picture, text->second, false, 100, true);
        else addThumbnail(customGrid, l.picture, kCustomCaption, true, 100, true);
        customSticker.push_back(l.picture);
        // Texts of an earlier run are shown this once and go when the listing ends: not kept.
        if (!(l.text && listing_->deleteTexts)) ++fileCount;
        // Drops the job's share of the picture; the thumbnail and customSticker keep their own.
        l.picture.reset();
    }
    // Both tests are needed: everything published has been taken, and everything has been
    // published. An empty folder meets them on the first call, 0 against 0.
    const bool finished = taken_ == listing_->files.size() && ready == listing_->files.size();
    if (finished) {
        // After its last publication the worker may still be deleting old text files, so this
        // waits for that too.
        if (worker_.joinable()) worker_.join();
        listing_.reset();
        eng::Debug::Log("Sticker library listed: " + std::to_string(fileCount) + " custom stickers");
    }
    // Placed after the reset, so that the "no sticker" message can appear once an empty listing
    // has ended.
    if (added || finished) refreshCustomState();
}

void StickerSelector::update() {
    if (listing_) takeListed();
}

// ---- tabs ----

void StickerSelector::styleTabs() {
    // Gives a tab button its pressed or raised look; the caption's height changes with it, from 7
    // down to about 1. A missing button is skipped.
    auto look = [](eng::Button* b, bool chosen, float labelY) {
        if (!b) return;
        b->normalSprite = chosen ? "bt_blc_appuye" : "bt_blc";
        b->defaultColor = chosen ? eng::Colour32{23, 74, 107, 255}.toColour() : eng::Colour32{54, 165, 235, 255}.toColour();
        // The button's target may be another kind of widget; the cast then gives null and just the
        // button's own fields change.
        if (auto* s = dynamic_cast<eng::Sprite*>(b->resolvedTarget())) s->spriteName = b->normalSprite;
        b->refresh();
        if (eng::Node* l = b->node()->find("Text")) l->localPosition.y = labelY;
    };
    look(stickersTabButton, state == 1, state == 1 ? 1.1f : 7.f);
    look(customTabButton, state == 2, state == 2 ? 1.f : 7.f);
    // State 1 shows the built-in tab and state 2 the custom one.
    if (stickersTab) stickersTab->setActive(state == 1);
    if (customTab) customTab->setActive(state == 2);
}

void StickerSelector::changeToStickers() {
    if (state == 1) return;
    state = 1;
    styleTabs();
}

void StickerSelector::changeToCustom() {
    if (state == 2) return;
    state = 2;
    styleTabs();
}

// ---- choosing ----

namespace {
// Shows a picture in the preview, shrunk to the box if need be; a missing view or picture leaves
// the preview as it was.
void showInPreview(eng::TextureView* preview, const eng::TexturePtr& tex, eng::Vec2 box) {
    if (!preview || !tex) return;
    preview->texture = tex;
    preview->size = fitInto(pixelSize(*tex), box);
}
}  // namespace

// Keeps at most one frame lit across both grids: the old frames go out, both pointers are cleared,
// and the new frame is stored under its own grid's pointer. Passing null, or a cell without an
// entry or frame, leaves nothing chosen.
void StickerSelector::markChosen(eng::Node* cell) {
    for (eng::Node* f : {selector, selectorCustom})
        if (f && !f->destroyPending()) f->setActive(false);
    selector = selectorCustom = nullptr;
    auto* entry = cell ? cell->getComponent<StickerToEdit>() : nullptr;
    eng::Node* frame = cell ? cell->find("Frame") : nullptr;
    if (!entry || !frame) return;
    frame->setActive(true);
    (entry->isCustom ? selectorCustom : selector) = frame;
}

void StickerSelector::setSticker(int arrayPos, eng::Vec3 localPos) {
    // An index out of range or an entry without a picture leaves the earlier sticker in use.
    if (arrayPos < 0 || arrayPos >= static_cast<int>(stickersArray.size())) return;
    const eng::TexturePtr& tex = stickersArray[static_cast<size_t>(arrayPos)].sticker;
    if (!tex) return;
    (void)localPos;  // the chosen cell shows its own frame (markChosen)
    if (stickersPaint) stickersPaint->setSticker(tex);  // mirrored there while the mirror is on
    showInPreview(currentSticker, tex, currentStickerBox);
}

void StickerSelector::setCustomSticker(const eng::TexturePtr& custom, eng::Vec3 localPos, bool isText) {
    if (!custom) return;
    eng::Debug::Log(isText ? "True" : "False");
    (void)localPos;
    if (stickersPaint) stickersPaint->setSticker(custom);
    showInPreview(currentSticker, custom, currentStickerBox);
    // Text stickers skip this, so the colour the player picked stays in force for them.
    if (!isText) {
        // A picture keeps its own colours.
        const eng::Colour white = eng::Colour::white();
        // The colour lives in three places, the layer manager, the picker and the paint preview;
        // they are set together so that they agree.
        if (layerManager) layerManager->selectedColor = white;
        if (setPickerColour) setPickerColour(white);
        if (stickersPaint) stickersPaint->setTmpTextureColor(white);
    }
}

// ---- pictures from files ----

void StickerSelector::addPicture(eng::TexturePtr picture) {
    if (!picture || picture->empty()) {
        eng::Debug::Log("_image is null");
        return;
    }
    // From here on the fitted copy is used, so the thumbnail, the list and the stored file hold
    // the same picture.
    picture = StickerLibrary::fit(picture);
    const bool wasEmpty = noStickerMessage && noStickerMessage->activeSelf();
    addThumbnail(customGrid, picture, kCustomCaption, true, 100, true);
    customSticker.push_back(picture);
    if (wasEmpty && noStickerMessage) noStickerMessage->setActive(false);
    if (cleanCustomStickerButton) {
        cleanCustomStickerButton->isEnabled = true;
        cleanCustomStickerButton->refresh();
    }
    if (state != 2) changeToCustom();
    // Storing runs as a task of its own; the thumbnail is already in the grid, and fileCount rises
    // only once the file is written.
    startTask(storePicture(picture));
}

// The picture is taken by value on purpose: the coroutine keeps its own share across the wait,
// where a reference to the caller's variable could dangle.
eng::Task StickerSelector::storePicture(eng::TexturePtr picture) {
    co_await eng::endOfFrame();
    folder();
    // A failure is only logged here; the save below then reports its own error to the player.
    if (auto ok = eng::ensureDirectory(stickerPath); !ok) eng::Debug::LogWarning(ok.error());
    // Never over an existing picture.
    const std::string name = StickerLibrary::freeStickerName(stickerPath, fileCount);
    if (auto saved = DappleTool::saveToPersistentData(*picture, name, eng::persistentDataPath(runtime())); !saved) {
        eng::Debug::LogWarning("custom sticker not stored: " + saved.error());
        if (showError) showError("Feedbacks/StickerNotStored");
    } else {
        ++fileCount;
    }
    const eng::Colour white = eng::Colour::white();
    if (layerManager) layerManager->selectedColor = white;
    if (setPickerColour) setPickerColour(white);
    if (stickersPaint) stickersPaint->setTmpTextureColor(white);
    refreshCustomState();
}

// True means the picture was read and added to the grid. Storing it comes later, so a failed save
// is reported by storePicture and not by this result.
bool StickerSelector::addFromFile(const fs::path& file) {
    auto picture = StickerLibrary::readPicture(file, limits);
    if (!picture) {
        eng::Debug::LogWarning("picture refused: " + picture.error());
        if (showError) showError("Feedbacks/PictureRefused");
        return false;
    }
    addPicture(*picture);
    return true;
}

// Deletes the stored files, then their thumbnails. The message and the button are set directly, as
// the outcome is known to be an empty grid.
void StickerSelector::cleanCustomStickers() {
    folder();
    StickerLibrary::cleanCustomStickers(stickerPath);
    clearCustomGrid();
    // Names for later pictures are searched from 0 again.
    fileCount = 0;
    if (noStickerMessage) noStickerMessage->setActive(true);
    if (cleanCustomStickerButton) {
        cleanCustomStickerButton->isEnabled = false;
        cleanCustomStickerButton->refresh();
    }
    showFileCount();
}

// ---- text stickers ----

void StickerSelector::checkText(const std::string& text) {
    if (!createTextButton) return;
    // Only an empty text blocks the button; a text of blanks counts as text.
    createTextButton->isEnabled = !text.empty();
    createTextButton->setTouchArea(!text.empty());
    createTextButton->refresh();
}

void StickerSelector::setPreviewText(const std::string& text) {
    if (!previewTextLabel) return;
    previewTextLabel->font = newFont;
    previewTextLabel->setText(text);
}

void StickerSelector::resetTextAndButton() {
    if (textInput) textInput->setValue("");
    if (previewTextLabel) previewTextLabel->setText("");
    // The button is switched off here directly, so the reset does not depend on the field's change
    // handler running.
    if (createTextButton) {
        createTextButton->isEnabled = false;
        createTextButton->setTouchArea(false);
        createTextButton->refresh();
    }
}

void StickerSelector::setFont(const std::string& family) {
    newFont = family;
    if (previewTextLabel) {
        previewTextLabel->font = family;
        previewTextLabel->setText(previewTextLabel->text);
    }
}

// First half of making a text sticker: the text goes out through the createText callback, and the
// finished picture comes back to createCustomText. Without text or callback nothing happens.
void StickerSelector::createTextSticker() {
    const std::string text = textInput ? textInput->value() : "";
    if (text.empty() || !createText) return;
    // Stored before the call, since the callback may deliver the picture before it returns.
    typedText_ = text;  // its picture comes back to createCustomText
    createText(text);
}

void StickerSelector::createCustomText(const eng::TexturePtr& tex) {
    const std::string text = std::move(typedText_);
    // A moved-from string has no guaranteed content; clearing it keeps this caption from landing
    // on the next picture.
    typedText_.clear();
    createCustomText(tex, text);
}

// Second half of making a text sticker: adds the thumbnail, chooses it as a tap would, then stores
// the file. A failed save is logged, and the sticker stays usable in the grid.
void StickerSelector::createCustomText(const eng::TexturePtr& tex, const std::string& text) {
    if (!tex) return;
    // The player's own text becomes the caption word for word; without one the general term is
    // used.
    eng::Node* cell = text.empty() ? addThumbnail(customGrid, tex, kCustomCaption, true, 0, true)
                                   : addThumbnail(customGrid, tex, text, false, 0, true);
    if (!cell) return;
    // Texts are sized by width: a 400 x 100 picture becomes 124 x 31, then is shrunk further if
    // the box is smaller.
    if (auto* img = cell->find("Image"))
        if (auto* v = img->getComponent<eng::TextureView>()) v->size = fitInto({124, 124 * pixelSize(*tex).y / pixelSize(*tex).x}, thumbnailBox);
    auto* entry = cell->getComponent<StickerToEdit>();
    // addThumbnail does not set this; without it a later tap would treat the text as a picture and
    // turn the colour white.
    entry->isText = true;
    if (textInput) textInput->blur();
    customSticker.push_back(tex);
    if (noStickerMessage) noStickerMessage->setActive(false);
    if (state != 2) changeToCustom();
    if (customGrid) customGrid->reposition();
    // The same pair of steps as StickerToEdit::tap, so the new text is ready to place at once.
    markChosen(cell);
    setCustomSticker(tex, cell->localPosition, true);
    folder();
    (void)eng::ensureDirectory(stickerPath);
    // "CustomText" in the name is what isTextFile looks for, and so what makes the next run delete
    // the file. The texture's id tells texts apart.
    const std::string name = "CustomText" + std::to_string(static_cast<long long>(tex->id()));
    if (auto saved = DappleTool::saveToPersistentData(*tex, name, eng::persistentDataPath(runtime())); !saved) {
        eng::Debug::LogWarning("text sticker not stored: " + saved.error());
    } else {
        ++fileCount;
        // The key carries the ".dat" ending because takeListed looks captions up by full file
        // name. This is how the text keeps its caption when the library is reopened in the same
        // run.
        if (!text.empty()) textCaptions_[name + ".dat"] = text;
    }
    eng::Debug::Log("Text sticker made: " + name);
    refreshCustomState();
    if (onChosen) onChosen();
}

void StickerSelector::addWebPicture(const eng::TexturePtr& tex, const std::string& name) {
    if (!tex) return;
    // A picture without a name gets the general term; a name is shown as plain text and not looked
    // up.
    if (name.empty()) addThumbnail(customGrid, tex, kCustomCaption, true, 100, true);
    else addThumbnail(customGrid, tex, name, false, 100, true);
    if (noStickerMessage) noStickerMessage->setActive(false);
    if (state != 2) changeToCustom();
}

// ---- fonts ----

bool FontList::isOpen() const { return list && list->activeSelf(); }

void FontList::toggle() {
    if (!list) return;
    const bool opening = !list->activeSelf();
    // The families are asked for at the first opening and kept afterwards, which spares later
    // openings the rebuild.
    if (opening && !built_) setFamilies(familyNames ? familyNames() : std::vector<std::string>{});
    list->setActive(opening);
    // The chosen family in sight, however far down the list it is.
    if (opening && scroll && highlight && highlight->activeSelf()) {
        // rowTop is the row's distance from the top of the content. With a view of 200, rows of 40
        // and the highlight at y = -120, rowTop is 100 - (-120 + 20) = 200; the row ends at 240,
        // below the view, so the offset becomes 40 and the row sits at the bottom edge.
        const float view = scroll->viewportHeight(), rowTop = view / 2 - (highlight->localPosition.y + rowHeight / 2);
        if (rowTop + rowHeight > scroll->offset() + view || rowTop < scroll->offset()) scroll->setOffset(rowTop + rowHeight - view);
    }
}

eng::FontLibrary* FontList::fonts() { return runtime().platform().get<eng::FontLibrary>(); }

std::string FontList::faceFor(eng::FontLibrary& fonts, const std::string& family) {
    // Asks whether the family can draw its own name. A symbol font without letters would otherwise
    // make its row unreadable.
    return fonts.hasGlyphs(family, family) ? family : std::string();
}

// Rebuilds the list: works out how many rows fit, sizes every part to match, then adds one
// clickable row per family.
void FontList::setFamilies(std::vector<std::string> families) {
    built_ = true;
    eng::FontLibrary* lib = fonts();
    // With a font library at hand the list is never empty: the default family stands in.
    if (families.empty() && lib) families.push_back(lib->defaultFamily());
    if (!list || !entries || !scroll) return;
    // The highlight lives among the rows and is used again, so it is spared.
    for (auto& c : entries->children())
        if (c.get() != highlight) c->destroy();

    const int n = static_cast<int>(families.size());
    // With maxHeight 300, padding 10 and rows of 40, 280 / 40 gives 7 rows. At least one row is
    // kept, however small the height.
    const int fit = std::max(1, static_cast<int>((maxHeight - 2 * padding) / rowHeight));
    // With room for 7, three families give 3 rows and no bar; twenty give 7 rows and scrolling.
    const int rows = std::clamp(n, 1, fit);
    const bool scrolls = n > rows;
    const float viewH = static_cast<float>(rows) * rowHeight, height = viewH + 2 * padding;
    const float barW = scrolls ? 14.f : 0.f;
    const float viewW = width - 2 * padding, entryW = viewW - barW;
    // The list is placed by its centre, so this keeps its upper edge at `top` whatever the height:
    // 300 high puts the centre 150 below.
    list->localPosition.y = top - height / 2;
    if (background) background->size = {width, height};
    eng::Node* viewport = scroll->node();
    // The widget, the clipping and the touch area get the same size, so that what is seen and what
    // can be clicked agree.
    if (auto* w = viewport->getComponent<eng::Widget>()) w->size = {viewW, viewH};
    if (auto* clip = viewport->getComponent<eng::Panel>()) clip->clipRect = eng::Rect{-viewW / 2, -viewH / 2, viewW, viewH};
    if (auto* area = viewport->getComponent<eng::BoxCollider>()) area->size = {viewW, viewH};
    if (scrollBar) {
        scrollBar->node()->setActive(scrolls);
        scrollBar->node()->localPosition = {viewW / 2 - barW / 2, 0, 0};
        scrollBar->size = {barW, viewH};
        if (eng::Node* rail = scrollBar->node()->find("Rail"))
            if (auto* w = rail->getComponent<eng::Widget>()) w->size = {4, viewH};
    }
    // Counts all the rows, not just the visible ones; the position is reset afterwards against the
    // new height.
    scroll->contentHeight = static_cast<float>(n) * rowHeight;
    scroll->resetPosition();

    const std::string chosen = selector ? selector->newFont : std::string();
    if (highlight) {
        if (auto* h = highlight->getComponent<eng::Sprite>()) h->size = {entryW - 6, rowHeight - 4};
        highlight->setActive(false);
    }
    // The centre of the first row, half a row below the viewport's upper edge: 280 high with rows
    // of 40 starts at 120, then 80, 40 and so on.
    float y = viewH / 2 - rowHeight / 2;
    for (const std::string& family : families) {
        eng::Node* entry = entries->addChild("Font");
        // Rows are narrower by the bar's width and moved left by half of it, which leaves the
        // strip at the right free for the bar.
        entry->localPosition = {-barW / 2, y, 0};
        entry->addComponent<eng::BoxCollider>()->size = {entryW, rowHeight - 2};
        entry->addComponent<eng::DragScrollForwarder>();
        eng::Node* nameNode = entry->addChild("Name");
        auto* l = nameNode->addComponent<eng::Label>();
        l->fontSize = 17;
        l->depth = 3;
        l->font = lib ? faceFor(*lib, family) : std::string();
        l->maxWidth = entryW - 16;
        l->size = {entryW - 16, rowHeight - 6};
        l->overflow = eng::LabelOverflow::Shrink;
        l->setText(family);
        auto* sv = scroll;
        // The family is captured by value, since the list of names is gone once this method
        // returns.
        entry->addComponent<eng::EventListener>()->onClick.add([this, entry, family, sv] {
            // The end of a drag that scrolled the list is not a choice, as with the thumbnails.
            if (!sv->dragging()) Select(entry, family);
        });
        // Matches against the selector's current font, so a rebuilt list shows the earlier choice.
        if (family == chosen && highlight) {
            highlight->localPosition = entry->localPosition;
            highlight->setActive(true);
        }
        y -= rowHeight;
    }
    eng::Debug::Log("Font list: " + std::to_string(n) + " families");
}

void FontList::Select(eng::Node* go, const std::string& font) {
    if (highlight && go) {
        highlight->setActive(true);
        highlight->localPosition = go->localPosition;
    }
    if (currentFont) {
        eng::FontLibrary* lib = fonts();
        // Same rule as for the rows: the name is drawn in its own font only if that font has the
        // letters.
        currentFont->font = lib ? faceFor(*lib, font) : std::string();
        currentFont->setText(font);
    }
    if (list) list->setActive(false);
    // The selector gets the real family name, even where the label could not be drawn in it.
    if (selector) selector->setFont(font);
    eng::Debug::Log("Sticker font chosen: " + font);
}

void FontList::Highlight(eng::Node*) {
    if (isOpen()) eng::Debug::Log("Highlight");
}

// ---- pictures from the web ----

void ImportStickers::start() { showCancel(isDownloading); }

// Takes an address and starts its download at once. The black text and the touch area undo what
// setCross left after a failed import.
void ImportStickers::setURL(const std::string& text) {
    if (isDownloading) {
        // The running download keeps its address; this one is not started, and the player hears so.
        eng::Debug::Log("web sticker: a download is running; this import is not started");
        if (selector && selector->showError) selector->showError("Feedbacks/ImportRunning");
        return;
    }
    url = text;
    if (input) input->textColour = eng::Colour::black();
    if (importButton) {
        importButton->setTouchArea(true);
        importButton->refresh();
    }
    // Writes to the field only if the text differs, so an address typed there is not set a second
    // time.
    if (input && input->value() != text) input->setValue(text);
    loadTexture();
}

void ImportStickers::pasteURL() {
    if (!clipboardText) return;
    std::string t = clipboardText();
    // Only the first line, trimmed: a pasted address often carries a line break.
    t = t.substr(0, t.find_first_of("\r\n"));
    // For " ab " these are 1 and 2, so two characters are kept from position 1. A line of blanks
    // has neither and becomes an empty address, which loadTexture refuses.
    const auto b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
    t = b == std::string::npos ? "" : t.substr(b, e - b + 1);
    setURL(t);
}

void ImportStickers::loadTexture() {
    // setURL makes the same test, but this method can also be called by itself.
    if (isDownloading) {
        if (selector && selector->showError) selector->showError("Feedbacks/ImportRunning");
        return;
    }
    if (!StickerLibrary::fetchableAddress(url)) {
        eng::Debug::LogWarning("not an http or https address; nothing fetched");
        setCross();
        return;
    }
    // Set before the task starts, so a second import is refused from this point on.
    isDownloading = true;
    animateLoading();
    startTask(download());
}

// Carries one download from start to grid. The shared result is also held in running_, through
// which cancel() and onDisable() reach the transfer. Each way out clears isLoading and
// isDownloading, directly or through setCross; otherwise later imports would be refused.
eng::Task ImportStickers::download() {
    auto result = std::make_shared<eng::PictureResult>();
    running_ = result;
    showCancel(true);
    StickerLibrary::PictureLimits limits = StickerLibrary::outsidePictures;
    // The configured time limit wins; without one the 60 seconds of webDownloadSeconds apply.
    limits.timeout = eng::HttpClient::downloadTimeout(runtime().platform().get<eng::Config>(), "sticker",
                                                      StickerLibrary::webDownloadSeconds);
    co_await eng::downloadPicture(runtime(), url, {}, limits, result);
    // From here there is nothing left to cancel, so cancel() and onDisable() do nothing more.
    running_.reset();
    showCancel(false);
    // A cancelled download is no failure: the display returns to idle, without the cross or a
    // message.
    if (result->outcome == eng::PictureResult::Outcome::Cancelled) {
        eng::Debug::Log("web sticker: download cancelled");
        isLoading = false;
        isDownloading = false;
        spin_ = 0;
        if (statusIcon) statusIcon->node()->setActive(false);
        co_return;
    }
    if (result->outcome != eng::PictureResult::Outcome::Ok) {
        eng::Debug::LogWarning("web sticker: " + result->reason);
        setCross();
        // The red cross stands for every failure; only a time-out brings a message as well.
        if (result->timedOut && selector && selector->showError) selector->showError("Feedbacks/ImportTimedOut");
        co_return;
    }
    tex = result->picture;
    isLoading = false;
    isDownloading = false;
    if (statusIcon) {
        statusIcon->spriteName = "tick";
        statusIcon->node()->localRotation = 0;
    }
    // The tick is set before this wait, and the picture joins the grid after it.
    co_await eng::endOfFrame();
    ImportSticker();
}

void ImportStickers::cancel() {
    // Only raises the flag. download() then sees the Cancelled outcome and does the tidying
    // itself.
    if (running_) running_->cancel = true;
}

void ImportStickers::onDisable() {
    if (!running_) return;
    // The download's task ends with this component's: its transfer goes too, and nothing is left
    // waiting for it.
    if (auto transfer = running_->transfer.lock()) transfer->Abort();
    running_.reset();
    isLoading = false;
    isDownloading = false;
    spin_ = 0;
    if (statusIcon) statusIcon->node()->setActive(false);
    showCancel(false);
}

// Cancel and paste take turns: exactly one of them is active at a time.
void ImportStickers::showCancel(bool running) {
    if (cancelButton) cancelButton->node()->setActive(running);
    if (pasteButton) pasteButton->node()->setActive(!running);
}

void ImportStickers::ImportSticker() {
    if (!tex) return;
    if (selector) selector->addWebPicture(tex, name);
    // Letting go of the picture makes a repeated call do nothing.
    tex.reset();
}

void ImportStickers::animateLoading() {
    if (isLoading) return;
    if (input) input->textColour = eng::Colour::black();
    if (statusIcon) {
        statusIcon->node()->setActive(true);
        statusIcon->spriteName = "reconfigurer";
    }
    isLoading = true;
}

// Shows a failed import and returns to the idle state. The import button stays untouchable until
// setURL takes a new address.
void ImportStickers::setCross() {
    if (importButton) {
        importButton->setTouchArea(false);
        importButton->refresh();
    }
    spin_ = 0;
    if (statusIcon) {
        statusIcon->node()->setActive(true);
        statusIcon->node()->localRotation = 0;
        statusIcon->spriteName = "Dapple_Icon_RedCross";
    }
    // Both flags must fall here, or the next import would be turned away as if one were still
    // running.
    isLoading = false;
    isDownloading = false;
    if (input) {
        input->textColour = {0.85f, 0.1f, 0.1f, 1};
        input->setValue("Download failed");
    }
}

void ImportStickers::update() {
    if (!isLoading || !statusIcon) return;
    // One full turn a second: a frame of 0.05 s turns the icon by 18 degrees.
    spin_ -= 360.f * static_cast<float>(runtime().time().deltaTime);
    // Keeps the angle within one turn: -450 becomes -90.
    statusIcon->node()->localRotation = std::fmod(spin_, 360.f);
}
