/*
 * Works out the machine's model and language, and where the app keeps its data, configuration and
 * assets. detect() takes the locale from the environment and has languageFromLocale() turn it into
 * an English name, through ICU on the desktop or the browser's Intl on the web. Paths::resolve()
 * only computes folders, so createDirectories() must run before something is written there.
 * safeJoin() builds paths below a base folder, and persistentDataPath() reads the Paths service
 * from the runtime.
 */
#include "device.h"

#include "runtime.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

#ifdef DAPPLE_WEB
#include <emscripten.h>
#else
#include <unicode/locid.h>
#include <unicode/unistr.h>
#endif

#include "files.h"
#include "strings.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

// POSIX treats an empty variable as unset.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path homeDir() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    // The user database is asked only when HOME is unset or empty; the temporary folder is the
    // last resort, so the result is not empty.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::temp_directory_path();
}

// XDG: a relative value is invalid and must be ignored.
fs::path xdgDir(const char* var, const fs::path& fallback) {
    fs::path p = env(var);
    if (p.empty() || !p.is_absolute()) return fallback;
    return p;
}

#ifdef DAPPLE_WEB
// The browser's ICU names the language (Intl.DisplayNames), in English as on the desktop.
// clang-format off
EM_JS(char*, dapple_language_name, (const char* locale), {
    let name = "";
    try {
        // Intl.Locale expects dashes, so "fr_FR" becomes "fr-FR". A tag it rejects throws, which
        // leaves the name empty.
        const tag = UTF8ToString(locale).replace(/_/g, "-");
        const code = new Intl.Locale(tag).language;
        const n = new Intl.DisplayNames(["en"], {type: "language"}).of(code);
        // A code without a name comes back unchanged and is treated as no name.
        if (n && n !== code) name = n;
    } catch (e) {}
    const size = lengthBytesUTF8(name) + 1;
    const p = _malloc(size);
    stringToUTF8(name, p, size);
    return p;
});
// clang-format on

std::string browserLanguageName(const std::string& locale) {
    // The script allocates the buffer with _malloc and this side owns it, so it is copied before
    // being freed.
    char* p = dapple_language_name(locale.c_str());
    std::string out(p);
    std::free(p);
    return out.empty() ? "Unknown" : out;
}
#endif

fs::path exeDir() {
    std::error_code ec;
    // On failure the error code gives an empty path instead of an exception.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

bool isDir(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

}  // namespace

std::string DeviceInfo::modelFromDmi(const fs::path& dmiProductName) {
    auto text = readTextFile(dmiProductName);
    if (!text) return "";
    std::string s = *text;
    if (auto nl = s.find('\n'); nl != std::string::npos) s.erase(nl);
    return trim(s);
}

std::string DeviceInfo::languageFromLocale(const std::string& locale) {
    std::string loc = trim(locale);
    // These locales name no language. "C.UTF-8" matches through the "C." test, which has to come
    // before the encoding is cut off.
    if (loc == "C" || loc == "POSIX" || loc.rfind("C.", 0) == 0) return "English";
    // "fr_FR.UTF-8@euro" -> "fr_FR"; "es-MX" -> "es_MX".
    loc = loc.substr(0, loc.find_first_of(".@"));
    for (char& c : loc) if (c == '-') c = '_';
    if (loc.empty()) return "Unknown";
#ifdef DAPPLE_WEB
    return browserLanguageName(loc);
#else
    icu::Locale parsed(loc.c_str());
    const char* code = parsed.getLanguage();
    if (!code || !*code) return "Unknown";
    icu::UnicodeString name;
    parsed.getDisplayLanguage(icu::Locale::getEnglish(), name);
    std::string out;
    name.toUTF8String(out);
    // ICU echoes codes it has no name for.
    if (out.empty() || out == code) return "Unknown";
    return out;
#endif
}

DeviceInfo DeviceInfo::detect() {
    DeviceInfo info;
    info.model = modelFromDmi();
    // The first variable that is not empty wins, in the order POSIX gives them: LC_ALL overrides
    // LC_MESSAGES, and LANG is the fallback.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string v = env(var);
        if (!v.empty()) {
            info.locale = v;
            break;
        }
    }
    info.systemLanguage = info.locale.empty() ? "English" : languageFromLocale(info.locale);
    return info;
}

Paths Paths::resolve(const std::string& dataDirOption) {
    Paths p;
    std::string dir = !dataDirOption.empty() ? dataDirOption : env("DAPPLE_DATA_DIR");
    if (!dir.empty()) {
        std::error_code ec;
        // Made absolute now, so a later change of the working directory does not move the data
        // folder.
        fs::path abs = fs::absolute(fs::path(dir), ec);
        p.dataDir = (ec ? fs::path(dir) : abs).lexically_normal();
        // A trailing slash leaves an empty last part, so "/srv/d/" is cut to "/srv/d". The root
        // folder has no relative part and is left as it is.
        if (p.dataDir.filename().empty() && p.dataDir.has_relative_path()) p.dataDir = p.dataDir.parent_path();
        p.configDir = p.dataDir / "config";
    } else {
        fs::path home = homeDir();
        p.dataDir = xdgDir("XDG_DATA_HOME", home / ".local" / "share") / "dapple";
        p.configDir = xdgDir("XDG_CONFIG_HOME", home / ".config") / "dapple";
    }
    p.assetDir = findAssetDir();
    return p;
}

Status Paths::createDirectories() const {
    // The data folder comes first because the configuration folder lies inside it when one folder
    // was chosen for both.
    if (auto s = ensureDirectory(dataDir, fs::perms(0700)); !s) return s;
    return ensureDirectory(configDir, fs::perms(0700));
}

fs::path Paths::findAssetDir() {
    // A folder named by the variable is returned without checking that it exists.
    if (std::string d = env("DAPPLE_ASSET_DIR"); !d.empty()) return d;
#ifdef DAPPLE_BUILD_ASSET_DIR
    if (isDir(DAPPLE_BUILD_ASSET_DIR)) return DAPPLE_BUILD_ASSET_DIR;
#endif
    fs::path exe = exeDir();
    if (isDir(exe / "assets")) return exe / "assets";
    // The last choice is returned unchecked too: a program in /usr/bin gives
    // /usr/share/dapple/assets.
    return (exe / ".." / "share" / "dapple" / "assets").lexically_normal();
}

// An empty result means the name was refused, so callers must test for it. The check works on the
// text alone.
fs::path Paths::safeJoin(const fs::path& base, const std::string& relative) {
    if (relative.empty() || relative.front() == '/') return {};
    if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos) return {};
    fs::path out = base;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = relative.find('/', start);
        // With no further slash the length is huge and substr() stops at the end of the text.
        std::string part = relative.substr(start, slash - start);
        // Refuses "a/../b" at its second part, and also "a//b" and "a/", whose empty parts show
        // doubled or trailing slashes.
        if (part.empty() || part == "." || part == "..") return {};
        out /= part;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

std::filesystem::path persistentDataPath(Runtime& rt) {
    const Paths* paths = rt.platform().get<Paths>();
    // Without a Paths service the result is an empty path, which callers have to expect.
    return paths ? paths->dataDir : std::filesystem::path{};
}

}  // namespace eng
