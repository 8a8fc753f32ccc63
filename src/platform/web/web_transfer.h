#pragma once
// What passes between the page and the app besides the canvas: pictures picked with the browser's
// file chooser, and the clipboard's text as far as the browser lets a page see it.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/file_chooser.h"

namespace eng {

class Runtime;

// <input type=file>: the picked files' bytes are copied into the page's memory file system (under
// "/tmp/picked", names of our own) for `done`, then removed. A file is read no further than one
// byte past `maxFileBytes`, so the app's own size check refuses it as the desktop's does. Needs the
// user's recent click (the browser's rule); without one the chooser is Unavailable.
class WebFileChooser : public FileChooser {
public:
    explicit WebFileChooser(std::uint64_t maxFileBytes);
    void openFiles(const std::string& title, const std::vector<ChooserFilter>& filters, bool multiple,
                   std::function<void(const ChooserResult&)> done) override;
    // Hands finished requests to their callers (the runtime's input phase).
    void attach(Runtime& runtime);
    void deliver();

private:
    std::uint64_t maxFileBytes_;
    std::map<int, std::function<void(const ChooserResult&)>> waiting_;
    int next_ = 0;
};

// The page's copy of the clipboard's text: what the app copied, what was pasted into the page
// (Ctrl+V), and the system's clipboard read through navigator.clipboard where the user allows it
// (read afresh at each press while allowed; the first ask may only bring it for the next press).
class WebClipboard : public Clipboard {
public:
    WebClipboard();
    std::string text() override;
    void setText(const std::string& text) override;
};

}  // namespace eng
