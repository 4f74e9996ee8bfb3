// The one byte reader: SDL_RWops serves desktop files and the web build's
// preloaded files alike.
#include <SDL2/SDL_rwops.h>

#include <algorithm>
#include <filesystem>

#include "data.h"

namespace rd::data {

// Returns false only when the file can't be opened, and then leaves out as it was. Once open, the
// old content of out is replaced, and a read that ends early still returns true with the bytes it
// got.
bool readFile(const std::string& path, std::string& out) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return false;
    Sint64 size = SDL_RWsize(rw);
    out.clear();
    // SDL reports a negative size when it can't tell the length, so that case, like a size of 0,
    // is read in chunks until nothing more comes.
    if (size > 0) {
        out.resize(static_cast<size_t>(size));
        size_t got = SDL_RWread(rw, out.data(), 1, out.size());
        out.resize(got);
    } else {
        char buf[4096];
        size_t n;
        while ((n = SDL_RWread(rw, buf, 1, sizeof buf)) > 0) out.append(buf, n);
    }
    SDL_RWclose(rw);
    return true;
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    // Names relative to the folder, without the extension, sorted.
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != extension) continue;
        // With folder "assets" and extension ".json", assets/ui/menu.json becomes "ui/menu", with
        // forward slashes on every platform. The extension must be passed with its dot.
        auto rel = std::filesystem::relative(it->path(), folder, ec).replace_extension().generic_string();
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace rd::data
