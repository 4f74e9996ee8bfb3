/*
 * Fills the panel of kept runs and acts on its buttons. offered() picks the two runs that can be
 * shown, and refresh() sets the texts and buttons from one such result, so they agree with each
 * other. A press of a watch, save or link button looks its run up again and does nothing when
 * there is none, since the kept runs may have changed after the last refresh. update() moves
 * platform messages to the notice line and takes them down when their time is over.
 */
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

namespace {
// The kept runs the menu offers, each read once: the best of every mode, and today's daily.
struct Offered {
    std::string best, today;
    rd::RunSummary bestRun, todayRun;
};
// The best starts at distance 0 and gives way just to a greater one, so a kept run that reached 0
// is not offered, and on a tie the earlier mode stays: normal 900 and boss 900 give the normal
// run.
Offered offered() {
    Offered o;
    for (const char* mode : {"normal", "boss", "daily"}) {
        rd::RunSummary s;
        const std::string name = daily::bestName(mode);
        if (rd::Runs::read(name, s) && s.distance > o.bestRun.distance) {
            o.best = name;
            o.bestRun = s;
        }
    }
    // Callers test the name, not the summary: `today` stays empty when the run can't be read or
    // reached 0.
    const std::string today = daily::keptName(rd::Calendar::today());
    if (rd::Runs::read(today, o.todayRun) && o.todayRun.distance > 0) o.today = today;
    return o;
}
}  // namespace

std::string RunsMenu::bestRun() { return offered().best; }

std::string RunsMenu::todaysRun() { return offered().today; }

void RunsMenu::onFirstFrame() {
    // Comes before refresh(), so the panel is filled from what is left.
    daily::forgetOldDays(rd::Calendar::today());
    if (rd::TextLabel* t = noticeTxt.get()) t->setText(idleNotice());
    refresh();
}

void RunsMenu::refresh() {
    const Offered o = offered();
    const std::string &today = o.today, &best = o.best;
    showNumber(dailyBestTxt, today.empty() ? 0 : o.todayRun.distance);
    if (rd::TextLabel* t = bestTxt.get()) {
        // A mode other than boss or daily reads as normal.
        const std::string& m = o.bestRun.mode;
        t->setText(best.empty() ? "NO BEST RUN YET"
                                : "BEST RUN   " + std::to_string(o.bestRun.distance) + "   " +
                                      (m == "boss"    ? "BOSS"
                                       : m == "daily" ? "DAILY"
                                                      : "NORMAL"));
    }
    if (rd::TextLabel* t = dailyTxt.get())
        t->setText(today.empty() ? "NO DAILY RUN TODAY" : "TODAY'S DAILY   " + std::to_string(o.todayRun.distance));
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
        // Said where it is read: a link or a file from outside comes while the panel is closed.
        refresh();
        setActive(panel, true);
        t->setText(notice);
        // Unscaled time lets a notice run out even while the time scale is 0. With noticeSeconds
        // 5, one taken at 12 goes once the clock is past 17; a newer one replaces it and starts
        // the wait anew.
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
