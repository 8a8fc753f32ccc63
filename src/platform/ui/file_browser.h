#pragma once
// An in-app file browser: the folders and the matching files of one folder as rows in a scroll
// view; a folder row opens it, a file row chooses it. For systems without a file chooser portal.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/node.h"

namespace eng {

class Label;
class ScrollView;

struct BrowserEntry {
    std::filesystem::path path;
    bool folder = false;
    bool operator==(const BrowserEntry&) const = default;
};

// Folders first, then the files whose extension is one of `extensions` (lower case, with the
// dot; compared without case), each group by name. Hidden entries (".name") are left out; an
// unreadable folder lists nothing.
std::vector<BrowserEntry> listForBrowser(const std::filesystem::path& folder, const std::vector<std::string>& extensions);

class FileBrowser : public Component {
public:
    std::vector<std::string> extensions{".png", ".jpg", ".jpeg"};
    Node* content = nullptr;       // the rows go here, top down from y = 0
    ScrollView* scroll = nullptr;  // its content height follows the rows
    Label* pathLabel = nullptr;    // shows the folder
    float rowWidth = 520, rowHeight = 40;
    int depth = 4;
    Event<const std::filesystem::path&> onChosen;

    void show(const std::filesystem::path& folder);
    void up();
    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<BrowserEntry>& entries() const { return entries_; }
    // What a click on row `i` does.
    void activate(size_t i);

private:
    std::filesystem::path folder_;
    std::vector<BrowserEntry> entries_;
};

}  // namespace eng
