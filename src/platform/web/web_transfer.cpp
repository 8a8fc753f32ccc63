/*
 * Carries picked files and clipboard text between the page and the app through one page object,
 * Module.dappleTransfer, which the chooser and the clipboard share. openFiles gives each request
 * an id and opens a file input; the page copies the chosen bytes into the memory file system and
 * queues the outcome. In the input phase deliver takes the queue, runs the callback filed under
 * the id and removes the files. The clipboard answers from a text copy kept in the page, because
 * the browser's own reads are asynchronous while text() must return at once.
 */
#include "platform/web/web_transfer.h"

#include <emscripten.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/debug.h"
#include "platform/runtime.h"

namespace eng {

namespace {

// Copies and frees a buffer that the page allocated with _malloc; null gives "".
std::string takeString(char* p) {
    std::string out(p ? p : "");
    std::free(p);
    return out;
}

// clang-format off
// One <input type=file> per request; its outcome waits in `picked` until the next frame takes it.
EM_JS(int, dapple_pick_files, (int id, const char* accept, int multiple, double limit), {
    const t = Module.dappleTransfer;
    if (navigator.userActivation && !navigator.userActivation.isActive) return 0;
    if (t.input) t.input.dispatchEvent(new Event('cancel'));  // an earlier request still open
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = UTF8ToString(accept);
    input.multiple = !!multiple;
    input.style.display = 'none';
    t.input = input;
    let ended = false;
    const end = (result) => {
        if (ended) return;
        ended = true;
        if (t.input === input) t.input = null;
        input.remove();
        t.picked.push(Object.assign({ id: id }, result));
    };
    input.addEventListener('cancel', () => end({ outcome: 'cancelled', paths: [] }));
    input.addEventListener('change', async () => {
        const paths = [];
        try {
            // An error here is ignored: if the folder is really missing, writeFile below throws
            // and the request ends as unavailable.
            try { FS.mkdirTree('/tmp/picked'); } catch (e) {}
            for (const file of Array.from(input.files || [])) {
                // With a limit of 1000, a 5000-byte file is cut to 1001 bytes and still counts as
                // too large, while a file of exactly 1000 bytes arrives whole.
                const bytes = new Uint8Array(await file.slice(0, limit + 1).arrayBuffer());
                // Request 3 with two files writes 3-0 and 3-1. The user's file name is left out,
                // so a path holds no line break, which the line-by-line list in dapple_take_picked
                // depends on.
                const path = '/tmp/picked/' + id + '-' + paths.length;
                FS.writeFile(path, bytes);
                paths.push(path);
            }
            // An empty selection counts as cancelled. If a newer request cancelled this one while
            // its files were being read, end() has already run and this call changes nothing.
            end({ outcome: paths.length ? 'chosen' : 'cancelled', paths: paths });
        } catch (e) {
            // The files written before the error are still listed, so that deliver() removes them.
            end({ outcome: 'unavailable', paths: paths, problem: 'the file could not be read: ' + (e.name || e) });
        }
    });
    document.body.appendChild(input);
    input.click();
    return 1;
});

// The next finished request: its id (-1: none); its outcome (0 chosen, 1 cancelled, 2 unavailable)
// in *outcome, its files as lines and its problem in *text (paths first, a NUL-free "\n\n", then
// the problem).
EM_JS(int, dapple_take_picked, (int* outcome, char** text), {
    const r = Module.dappleTransfer.picked.shift();
    if (!r) return -1;
    HEAP32[outcome >> 2] = r.outcome === 'chosen' ? 0 : r.outcome === 'cancelled' ? 1 : 2;
    const s = r.paths.join('\n') + '\n\n' + (r.problem || '');
    const size = lengthBytesUTF8(s) + 1;
    const p = _malloc(size);
    stringToUTF8(s, p, size);
    HEAPU32[text >> 2] = p;
    return r.id;
});

// Both constructors call this; the first call builds the shared object and later ones return at
// once, so the listeners are added once and the text is kept.
EM_JS(void, dapple_transfer_init, (), {
    if (Module.dappleTransfer) return;
    const t = Module.dappleTransfer = { picked: [], input: null, text: '', reading: false, allowed: 'prompt' };
    const clip = navigator.clipboard && navigator.clipboard.readText ? navigator.clipboard : null;
    if (!clip) t.allowed = 'denied';
    else if (navigator.permissions) {
        // A browser that rejects this query leaves the state at 'prompt', so a later text() still
        // tries to read. Otherwise onchange keeps the state current when the user changes the
        // permission.
        navigator.permissions.query({ name: 'clipboard-read' }).then((s) => {
            t.allowed = s.state;
            s.onchange = () => { t.allowed = s.state; };
        }, () => {});
    }
    t.read = () => {
        if (t.reading || !clip) return;
        t.reading = true;
        clip.readText().then((text) => { t.text = text; }, () => {}).finally(() => { t.reading = false; });
    };
    // While the user allows it, each press reads the clipboard, in time for the app's click.
    const fresh = () => { if (t.allowed === 'granted') t.read(); };
    addEventListener('pointerdown', fresh, true);
    addEventListener('focus', fresh);
    // What is pasted into the page or copied from it is the page's to see.
    addEventListener('paste', (e) => {
        const text = e.clipboardData && e.clipboardData.getData('text/plain');
        if (typeof text === 'string') t.text = text;
    });
    addEventListener('copy', () => { const s = getSelection(); if (s && String(s)) t.text = String(s); });
});

// Returns the copy as it stands now: a read started here ends after this function has returned. In
// the 'denied' state no read is started.
EM_JS(char*, dapple_clipboard_text, (), {
    const t = Module.dappleTransfer;
    // Not allowed yet: this press asks (the browser may show its question); the answer comes for
    // the next one.
    if (t.allowed === 'prompt') t.read();
    const size = lengthBytesUTF8(t.text) + 1;
    const p = _malloc(size);
    stringToUTF8(t.text, p, size);
    return p;
});

// The page's copy is set first, so text() returns the new text at once, even where the browser
// refuses the write; that refusal is ignored.
EM_JS(void, dapple_clipboard_set, (const char* text), {
    const t = Module.dappleTransfer;
    t.text = UTF8ToString(text);
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(t.text).catch(() => {});
});
// clang-format on

}  // namespace

WebFileChooser::WebFileChooser(std::uint64_t maxFileBytes) : maxFileBytes_(maxFileBytes) { dapple_transfer_init(); }

// The title is not used, as a file input has no place for one.
void WebFileChooser::openFiles(const std::string&, const std::vector<ChooserFilter>& filters, bool multiple,
                               std::function<void(const ChooserResult&)> done) {
    // The types are joined with commas, for example "image/png,image/jpeg". Without any type the
    // string stays empty, which a file input takes as no restriction.
    std::string accept;
    for (const auto& f : filters)
        for (const auto& type : f.mimeTypes) accept += (accept.empty() ? "" : ",") + type;
    const int id = next_++;
    // In this case done runs before openFiles returns, unlike the other outcomes, which come
    // through deliver(). The limit crosses as a double, which is exact for whole numbers up to
    // 2^53.
    if (!dapple_pick_files(id, accept.c_str(), multiple ? 1 : 0, static_cast<double>(maxFileBytes_))) {
        ChooserResult r;
        r.outcome = ChooserResult::Outcome::Unavailable;
        r.problem = "the browser shows its file chooser only right after a click";
        done(r);
        return;
    }
    // Filing the callback after the input was opened is early enough: the page only queues
    // outcomes, and ids are looked up in deliver().
    waiting_[id] = std::move(done);
}

void WebFileChooser::attach(Runtime& runtime) {
    runtime.addPhaseHook(Phase::Input, [this] { deliver(); });
}

void WebFileChooser::deliver() {
    int outcome = 0;
    char* raw = nullptr;
    // outcome and raw are written only when an id of 0 or more comes back, so each pass of the
    // loop reads fresh values and owns a new buffer.
    for (int id; (id = dapple_take_picked(&outcome, &raw)) >= 0;) {
        const std::string text = takeString(raw);
        ChooserResult r;
        r.outcome = outcome == 0   ? ChooserResult::Outcome::Chosen
                    : outcome == 1 ? ChooserResult::Outcome::Cancelled
                                   : ChooserResult::Outcome::Unavailable;
        // No path contains a blank line, so the first one ends the paths and the rest is the
        // problem. A cancelled request without files is just the blank line: the split is at 0 and
        // both parts are empty.
        const auto split = text.find("\n\n");
        const std::string paths = text.substr(0, split);
        r.problem = split == std::string::npos ? "" : text.substr(split + 2);
        for (std::size_t start = 0; start < paths.size();) {
            const auto nl = paths.find('\n', start);
            // For the last path nl is npos, so the length is huge and substr stops at the end of
            // the string.
            r.files.emplace_back(paths.substr(start, nl - start));
            start = nl == std::string::npos ? paths.size() : nl + 1;
        }
        auto it = waiting_.find(id);
        if (it != waiting_.end()) {
            // The callback is taken out of the map before it runs, so it may call openFiles, which
            // adds to the same map.
            auto done = std::move(it->second);
            waiting_.erase(it);
            done(r);
        }
        // The caller has read them: the page keeps no copy.
        std::error_code ec;
        // This runs even if no callback was waiting. Errors go to ec, so a file that done has
        // already moved or deleted does not throw. A callback that needs the bytes later must copy
        // them before it returns.
        for (const auto& f : r.files) std::filesystem::remove(f, ec);
    }
}

WebClipboard::WebClipboard() { dapple_transfer_init(); }

std::string WebClipboard::text() { return takeString(dapple_clipboard_text()); }

// The text passes as a C string, so it ends at the first NUL character.
void WebClipboard::setText(const std::string& text) { dapple_clipboard_set(text.c_str()); }

}  // namespace eng
