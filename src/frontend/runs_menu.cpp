#include "frontend/runs_menu.h"

#include "audio/audio_players.h"
#include "platform/calendar.h"
#include "platform/engine.h"
#include "platform/runs.h"
#include "run/common.h"
#include "runs/daily.h"

namespace rundown {

namespace {
void shown(const rd::Ref<rd::Button>& b, bool on) {
    if (rd::Button* btn = b.get()) btn->object()->setActive(on);
}
}  // namespace

std::string RunsMenu::bestRun() {
    std::string best;
    int64_t most = 0;
    for (const char* mode : {"normal", "boss", "daily"}) {
        const std::string name = daily::bestName(mode);
        if (int64_t d = daily::keptDistance(name); d > most) {
            most = d;
            best = name;
        }
    }
    return best;
}

std::string RunsMenu::todaysRun() {
    const std::string name = daily::keptName(rd::Calendar::today());
    return daily::keptDistance(name) > 0 ? name : std::string();
}

void RunsMenu::onFirstFrame() {
    daily::forgetOldDays(rd::Calendar::today());
    if (rd::TextLabel* t = noticeTxt.get()) t->setText(idleNotice());
    refresh();
}

void RunsMenu::refresh() {
    const std::string today = todaysRun(), best = bestRun();
    showNumber(dailyBestTxt, today.empty() ? 0 : daily::keptDistance(today));
    if (rd::TextLabel* t = bestTxt.get()) {
        rd::RunSummary s;
        t->setText(!best.empty() && rd::Runs::read(best, s)
                       ? "BEST RUN   " + std::to_string(s.distance) + "   " + (s.mode == "boss" ? "BOSS" : s.mode == "daily" ? "DAILY" : "NORMAL")
                       : "NO BEST RUN YET");
    }
    if (rd::TextLabel* t = dailyTxt.get())
        t->setText(today.empty() ? "NO DAILY RUN TODAY" : "TODAY'S DAILY   " + std::to_string(daily::keptDistance(today)));
    // A run's buttons show only while there is the run (links only where the page can make them).
    const bool links = rd::Runs::canShareLinks();
    shown(watchBest, !best.empty());
    shown(saveBest, !best.empty());
    shown(linkBest, !best.empty() && links);
    shown(watchDaily, !today.empty());
    shown(saveDaily, !today.empty());
    shown(linkDaily, !today.empty() && links);
    setActive(openFile, rd::Runs::canPickFiles());
}

std::string RunsMenu::idleNotice() const { return rd::Runs::canPickFiles() ? std::string() : dropHint; }

void RunsMenu::update() {
    const std::string notice = rd::Runs::takeNotice();
    rd::TextLabel* t = noticeTxt.get();
    if (!notice.empty() && t) {
        t->setText(notice);
        noticeUntil_ = rd::Time::unscaledTime() + noticeSeconds;
    } else if (t && t->text != idleNotice() && rd::Time::unscaledTime() > noticeUntil_) {
        t->setText(idleNotice());
    }
}

void RunsMenu::Show() {
    Sfx::play(sound::kClick);
    refresh();
    setActive(panel, true);
}

void RunsMenu::Hide() {
    Sfx::play(sound::kClick);
    setActive(panel, false);
}

void RunsMenu::WatchBest() {
    Sfx::play(sound::kClick);
    if (const std::string best = bestRun(); !best.empty()) rd::Runs::watch(best);
}

void RunsMenu::WatchDaily() {
    Sfx::play(sound::kClick);
    if (const std::string today = todaysRun(); !today.empty()) rd::Runs::watch(today);
}

void RunsMenu::SaveBest() {
    Sfx::play(sound::kClick);
    if (const std::string best = bestRun(); !best.empty()) rd::Runs::exportRun(best);
}

void RunsMenu::SaveDaily() {
    Sfx::play(sound::kClick);
    if (const std::string today = todaysRun(); !today.empty()) rd::Runs::exportRun(today);
}

void RunsMenu::LinkBest() {
    Sfx::play(sound::kClick);
    if (const std::string best = bestRun(); !best.empty()) rd::Runs::shareLink(best);
}

void RunsMenu::LinkDaily() {
    Sfx::play(sound::kClick);
    if (const std::string today = todaysRun(); !today.empty()) rd::Runs::shareLink(today);
}

void RunsMenu::OpenFile() {
    Sfx::play(sound::kClick);
    rd::Runs::pickFile();
}

}  // namespace rundown
