/*
 * Fills the raster cache by running rsvg-convert as child processes. The fingerprint of the tool
 * goes into each cache file name through cacheFileFor, and rasterise then draws only the jobs
 * whose file does not exist yet. Children write to a private work folder, and a picture is renamed
 * into the cache only after its checks pass, so the mere existence of a cache file is enough to
 * reuse it. Failures are gathered while children run and reported together at the end.
 */
#include "rasterise.hpp"

#include "png_io.hpp"
#include "svg_header.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace rundown::atlas {
namespace fs = std::filesystem;

namespace {

// Bump when the way sprites are rasterised changes, so old cache files are not reused.
constexpr const char* kCacheVersion = "r1";

// Used for a child's error output. A missing file gives an empty string, and long output is cut so
// one broken SVG cannot flood the report.
std::string readSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.size() > 600) text = text.substr(0, 600) + " ...";
    return text;
}

// What has to be remembered about a child until it ends. `job` is an index into the full job list,
// not into `pending`.
struct Running {
    std::size_t job = 0;
    fs::path output;
    fs::path errors;
};

}  // namespace

std::string rasteriserFingerprint(const std::string& rsvg, Problems& problems) {
    fs::path found;
    // A name with a slash is taken as a path and anything else is searched on PATH, the same rule
    // posix_spawnp follows later. An empty PATH element stands for the current folder.
    if (rsvg.find('/') != std::string::npos) {
        found = rsvg;
    } else if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            fs::path candidate = fs::path(dir.empty() ? "." : dir) / rsvg;
            if (::access(candidate.c_str(), X_OK) == 0) {
                found = candidate;
                break;
            }
        }
    }
    struct stat info {};
    if (found.empty() || ::stat(found.c_str(), &info) != 0 || ::access(found.c_str(), X_OK) != 0) {
        problems.error(rsvg, "rasteriser not found or not executable (install librsvg2-bin, or pass --rsvg PATH)");
        return {};
    }
    // Path, size and modification time stand in for the binary's content, so replacing the tool
    // normally changes the text without the file being read.
    return found.string() + ":" + std::to_string(info.st_size) + ":" + std::to_string(info.st_mtime);
}

// Everything that affects the picture is in the name, so a change leads to a new file and never to
// a stale one. A 110 x 64 sprite at density 2 becomes "<contentKey>-220x128-r1<8 hex digits>.png".
fs::path cacheFileFor(const fs::path& cacheDir, const SpriteInfo& sprite, int density, const std::string& fingerprint) {
    int w = sprite.pixelWidth * density;
    int h = sprite.pixelHeight * density;
    char tool[20];
    // The mask keeps 32 bits of the hash, so the text is always 8 digits.
    std::snprintf(tool, sizeof tool, "%08llx",
                  static_cast<unsigned long long>(contentHash(fingerprint, 0) & 0xffffffffull));
    return cacheDir / (sprite.contentKey + "-" + std::to_string(w) + "x" + std::to_string(h) + "-" + kCacheVersion +
                       tool + ".png");
}

void rasterise(const std::vector<RasterJob>& jobs, const std::string& rsvg, int parallel, const fs::path& cacheDir,
               Problems& problems, RasterStats& stats) {
    // Two sprites drawn from identical SVGs at one size share one cache file.
    std::vector<std::size_t> pending;
    std::map<fs::path, bool> seen;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::error_code ec;
        // A job whose file an earlier job in the list will draw also counts as fromCache: it needs
        // no process of its own.
        if (seen.count(jobs[i].cacheFile) || fs::exists(jobs[i].cacheFile, ec)) {
            ++stats.fromCache;
            continue;
        }
        seen[jobs[i].cacheFile] = true;
        pending.push_back(i);
    }
    if (pending.empty()) return;

    // Inside the cache folder so that the final rename stays on one file system; the process id
    // keeps two bakes running at once apart. Creating it also creates the cache folder.
    const fs::path work = cacheDir / ("tmp-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) {
        problems.error(work, "cannot create the raster work folder: " + ec.message());
        return;
    }

    std::vector<std::pair<std::string, std::string>> failures;  // svg, message
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    // With 0 no child would ever start and the loop below would spin forever.
    parallel = std::max(1, parallel);

    // Judges one ended child. The order matters: the exit status comes before the file is looked
    // at, decoding before size and alpha, and the rename last, so a rejected picture never gets a
    // cache name that later runs would accept.
    auto finish = [&](const Running& run, int status) {
        const RasterJob& job = jobs[run.job];
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::string what = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                 : "signal " + std::to_string(WTERMSIG(status));
            // Must be read now, as the work folder is deleted at the end.
            std::string said = readSmallFile(run.errors);
            failures.emplace_back(job.svgFile.string(),
                                  "rsvg-convert failed (" + what + ")" + (said.empty() ? "" : ": " + said));
            return;
        }
        std::error_code sizeError;
        if (!fs::exists(run.output, sizeError) || fs::file_size(run.output, sizeError) == 0) {
            failures.emplace_back(job.svgFile.string(), "rsvg-convert wrote no picture");
            return;
        }
        std::string reason;
        Surface image = loadRgba(run.output, reason);
        if (!image) {
            failures.emplace_back(job.svgFile.string(), "rsvg-convert output unreadable: " + reason);
            return;
        }
        // The size is part of the cache name, so a picture of another size must not be stored
        // under it.
        if (image->w != job.width || image->h != job.height) {
            failures.emplace_back(job.svgFile.string(),
                                  "rsvg-convert drew " + std::to_string(image->w) + "x" + std::to_string(image->h) +
                                      " instead of " + std::to_string(job.width) + "x" + std::to_string(job.height));
            return;
        }
        if (!hasVisiblePixel(*image)) {
            failures.emplace_back(job.svgFile.string(), "renders as an empty picture (every pixel transparent) at " +
                                                            std::to_string(job.width) + "x" +
                                                            std::to_string(job.height));
            return;
        }
        std::error_code renameError;
        fs::rename(run.output, job.cacheFile, renameError);
        if (renameError) {
            failures.emplace_back(job.svgFile.string(),
                                  "cannot store the raster in the cache: " + renameError.message());
            return;
        }
        ++stats.rasterised;
    };

    // Fills all free slots, then waits for one child to end. With 10 jobs and 4 slots, four start
    // at once and each one that ends makes room for the next.
    while (next < pending.size() || !running.empty()) {
        while (next < pending.size() && int(running.size()) < parallel) {
            std::size_t index = pending[next];
            const RasterJob& job = jobs[index];
            Running run;
            run.job = index;
            run.output = work / (std::to_string(next) + ".png");
            run.errors = work / (std::to_string(next) + ".err");
            ++next;

            // The argument list points into these strings, so they have to live until posix_spawnp
            // returns.
            std::string w = std::to_string(job.width);
            std::string h = std::to_string(job.height);
            std::string out = run.output.string();
            std::string in = job.svgFile.string();
            std::vector<char*> argv = {const_cast<char*>(rsvg.c_str()),
                                       const_cast<char*>("-w"),
                                       w.data(),
                                       const_cast<char*>("-h"),
                                       h.data(),
                                       const_cast<char*>("-o"),
                                       out.data(),
                                       in.data(),
                                       nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // The child gets no input and its normal output is dropped. Error output goes to a
            // file per child, so messages from parallel runs do not mix and finish can quote the
            // right one.
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            pid_t pid = 0;
            int rc = posix_spawnp(&pid, rsvg.c_str(), &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            // posix_spawnp returns the error number instead of setting errno. No slot is taken, so
            // the next job is tried at once.
            if (rc != 0) {
                failures.emplace_back(job.svgFile.string(), "cannot run " + rsvg + ": " + std::strerror(rc));
                continue;
            }
            running.emplace(pid, std::move(run));
        }
        // Reached when every spawn of this round failed; there is no child to wait for, and the
        // outer condition decides whether jobs remain.
        if (running.empty()) continue;

        int status = 0;
        // Takes whichever child ends first, so a slow SVG does not hold up the other slots.
        pid_t done = ::waitpid(-1, &status, 0);
        if (done < 0) {
            // A signal only interrupted the wait; the children are still running.
            if (errno == EINTR) continue;
            // Nothing left to wait for: whatever is still listed vanished.
            for (const auto& [pid, run] : running) {
                failures.emplace_back(jobs[run.job].svgFile.string(), "rsvg-convert disappeared");
            }
            running.clear();
            continue;
        }
        auto found = running.find(done);
        // Not a child this loop started, so there is no job to settle.
        if (found == running.end()) continue;
        finish(found->second, status);
        running.erase(found);
    }

    fs::remove_all(work, ec);
    // Children end in a different order from run to run; sorting makes the report repeatable. It
    // also brings equal entries together, which std::unique needs, as when one SVG fails with the
    // same message at two densities.
    std::sort(failures.begin(), failures.end());
    failures.erase(std::unique(failures.begin(), failures.end()), failures.end());
    for (const auto& [svg, message] : failures) problems.error(svg, message);
}

}  // namespace rundown::atlas
