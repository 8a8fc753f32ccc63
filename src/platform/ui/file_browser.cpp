/*
 * Turns a folder into rows of a scroll view and steers from there by clicks. show() reads the
 * folder through listForBrowser, keeps the result in entries_ and builds the rows in the same
 * order, so a row's index is also its entry's index. A click hands that index to activate(), which
 * calls show() again for a folder or raises onChosen for a file.
 */
#include "platform/ui/file_browser.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/camera.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/sprite.h"
#include "platform/ui/widget.h"

namespace fs = std::filesystem;

namespace eng {

namespace {
std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
}  // namespace

std::vector<BrowserEntry> listForBrowser(const fs::path& folder, const std::vector<std::string>& extensions) {
    std::vector<BrowserEntry> folders, files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // A separate error code keeps a failed type query on one entry from ending the loop, which
        // stops once ec is set.
        std::error_code sec;
        if (it->is_directory(sec)) {
            folders.push_back({it->path(), true});
        } else if (it->is_regular_file(sec)) {
            const std::string ext = lower(it->path().extension().string());
            if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) files.push_back({it->path(), false});
        }
    }
    auto byName = [](const BrowserEntry& a, const BrowserEntry& b) {
        return lower(a.path.filename().string()) < lower(b.path.filename().string());
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

void FileBrowser::show(const fs::path& folder) {
    folder_ = folder;
    entries_ = listForBrowser(folder, extensions);
    if (pathLabel) pathLabel->setText(folder.string());
    if (!content) return;
    for (auto& c : content->children()) c->destroy();
    // Rows are placed by their centre: with rowHeight 40 the first sits at -20 and the second at
    // -60, so the list's top edge is at 0.
    float y = -rowHeight / 2;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const BrowserEntry& e = entries_[i];
        Node* row = content->addChild(e.folder ? "Folder" : "File");
        row->localPosition = {0, y, 0};
        auto* bg = row->addComponent<Widget>();
        bg->size = {rowWidth, rowHeight - 4};
        bg->fill = true;
        bg->colour = i % 2 ? Colour{1, 1, 1, 0.06f} : Colour{1, 1, 1, 0.12f};
        bg->depth = depth;
        row->addComponent<BoxCollider>();
        row->addComponent<DragScrollForwarder>();
        row->addComponent<EventListener>()->onClick.add([this, i] { activate(i); });
        Node* icon = row->addChild("Icon");
        icon->localPosition = {-rowWidth / 2 + 20, 0, 0};
        auto* s = icon->addComponent<Sprite>();
        s->spriteName = e.folder ? "folder" : "sticker";
        s->size = {24, 24};
        s->depth = depth + 1;
        Node* name = row->addChild("Name");
        name->localPosition = {-rowWidth / 2 + 40, 0, 0};
        auto* l = name->addComponent<Label>();
        l->fontSize = 15;
        l->alignment = TextAlign::Left;
        l->pivot = {0, 0.5f};
        l->depth = depth + 1;
        l->setText(e.path.filename().string());
        y -= rowHeight;
    }
    if (scroll) {
        scroll->contentHeight = static_cast<float>(entries_.size()) * rowHeight;
        scroll->resetPosition();
    }
}

void FileBrowser::up() {
    const fs::path parent = folder_.parent_path();
    // The parent of a root such as "/" is that root itself, and a single relative name has an
    // empty parent; both leave the listing as it is.
    if (!parent.empty() && parent != folder_) show(parent);
}

void FileBrowser::activate(size_t i) {
    if (i >= entries_.size()) return;
    if (scroll && scroll->dragging()) return;
    // The entry is copied because show() replaces entries_ while still using the path it was given
    // by reference.
    const BrowserEntry e = entries_[i];
    if (e.folder) show(e.path);
    else onChosen.invoke(e.path);
}

}  // namespace eng
