#pragma once
// The system's file chooser: the XDG desktop portal over D-Bus (GDBus). Where no portal answers,
// callers fall back to the in-app file browser (ui/file_browser.h).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.h"

namespace eng {

class Runtime;

struct ChooserFilter {
    std::string name;                    // shown by the chooser, e.g. "Pictures"
    std::vector<std::string> mimeTypes;  // "image/png", "image/jpeg"
};

// The outcome of one request.
struct ChooserResult {
    enum class Outcome { Chosen, Cancelled, Unavailable };
    Outcome outcome = Outcome::Cancelled;
    std::vector<std::filesystem::path> files;
    std::string problem;  // for the log, when Unavailable
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Asks for one or more files; `done` runs later on the main thread, once.
    virtual void openFiles(const std::string& title, const std::vector<ChooserFilter>& filters, bool multiple,
                           std::function<void(const ChooserResult&)> done) = 0;
};

// The portal's "org.freedesktop.portal.FileChooser.OpenFile" on the session bus. Its replies are
// taken from the default GLib main context, which the runtime's input phase steps each frame.
class PortalFileChooser : public FileChooser {
public:
    // Null when there is no session bus at all.
    static std::shared_ptr<PortalFileChooser> connect(Runtime& rt);
    ~PortalFileChooser() override;
    void openFiles(const std::string& title, const std::vector<ChooserFilter>& filters, bool multiple,
                   std::function<void(const ChooserResult&)> done) override;
    // Handles whatever the bus has delivered (the runtime's hook calls it).
    static void step();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A "file://" URI to a local path (percent escapes decoded); empty for anything else.
std::filesystem::path pathFromFileUri(const std::string& uri);

}  // namespace eng
