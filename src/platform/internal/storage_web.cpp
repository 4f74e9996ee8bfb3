// The browser's storage behind the settings store: localStorage is written
// synchronously, so a save is durable when save() returns, with no later
// flush to miss when the page is closed.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

#include "platform/data.h"
#include "platform/internal/web.h"
#include "platform/log.h"

namespace rd::web {

namespace {

// Returns the stored text's length in bytes, -1 when there is none; fills buf when it is large enough.
EM_JS(int, rd_storage_get, (const char* key, char* buf, int cap), {
    var text = null;
    try { text = window.localStorage.getItem("rundown:" + UTF8ToString(key)); } catch (e) { text = null; }
    if (text === null) return -1;
    var n = lengthBytesUTF8(text);
    if (n + 1 <= cap) stringToUTF8(text, buf, cap);
    return n;
});

// 1 when stored, 0 when the browser refused (storage full or switched off).
EM_JS(int, rd_storage_set, (const char* key, const char* text), {
    try {
        var k = "rundown:" + UTF8ToString(key);
        if (text) window.localStorage.setItem(k, UTF8ToString(text));
        else window.localStorage.removeItem(k);
        return 1;
    } catch (e) {
        return 0;
    }
});

// The names stored under a folder, one a line; the caller frees the text.
EM_JS(char*, rd_storage_list, (const char* folder), {
    var prefix = "rundown:" + UTF8ToString(folder), names = [];
    try {
        for (var i = 0; i < window.localStorage.length; ++i) {
            var k = window.localStorage.key(i);
            if (k && k.indexOf(prefix) === 0 && k.indexOf("/", prefix.length) < 0) names.push(k.substring(prefix.length));
        }
    } catch (e) {}
    var text = names.join("\n"), n = lengthBytesUTF8(text) + 1, buf = _malloc(n);
    stringToUTF8(text, buf, n);
    return buf;
});

}  // namespace

std::vector<std::string> storedFiles(const std::string& folder) {
    std::vector<std::string> out;
    char* text = rd_storage_list(folder.c_str());
    if (!text) return out;
    std::string all(text);
    std::free(text);
    size_t from = 0;
    while (from < all.size()) {
        size_t nl = all.find('\n', from);
        if (nl == std::string::npos) nl = all.size();
        if (nl > from) out.push_back(all.substr(from, nl - from));
        from = nl + 1;
    }
    return out;
}

bool persistFile(const std::string& path) {
    std::string text;
    // The store's files are plain text with escaped bytes, so no NUL cuts them short.
    bool ok = data::readFile(path, text) ? rd_storage_set(path.c_str(), text.c_str()) != 0
                                   : rd_storage_set(path.c_str(), nullptr) != 0;
    if (!ok) Log::line("The browser refused to store " + path + " (its storage is full or switched off)");
    return ok;
}

void restoreFile(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return;
    }
    int n = rd_storage_get(path.c_str(), nullptr, 0);
    if (n < 0) return;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    rd_storage_get(path.c_str(), text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

}  // namespace rd::web

#endif  // __EMSCRIPTEN__
