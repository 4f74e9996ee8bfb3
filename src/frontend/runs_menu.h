// The menu's kept runs: today's best daily distance beside the best distance,
// and the panel that watches the best run and today's best daily run again,
// saves them as files (the desktop's downloads folder, the browser's
// downloads) or puts a link to them on the clipboard (the browser), and in
// the browser opens a run file; on the desktop a run file is dropped on the
// window. What the platform says about runs shows on the panel for a while.
#pragma once

#include <string>

#include "platform/behaviour.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace rundown {

class RunsMenu : public rd::Behaviour {
public:
    rd::Ref<rd::TextLabel> dailyBestTxt;  // on the main panel: today's best daily distance
    rd::Ref<rd::SceneObject> panel;
    rd::Ref<rd::TextLabel> bestTxt, dailyTxt;  // what each kept run reached, or that there is none
    rd::Ref<rd::Button> watchBest, watchDaily, saveBest, saveDaily, linkBest, linkDaily;
    rd::Ref<rd::SceneObject> openFile;  // the browser's file picker
    // What the notice line says while there is no notice, where a file is
    // dropped on the window instead of picked (the desktop).
    std::string dropHint;
    rd::Ref<rd::TextLabel> noticeTxt;
    float noticeSeconds = 5;

    void Show();
    void Hide();
    void WatchBest();
    void WatchDaily();
    void SaveBest();
    void SaveDaily();
    void LinkBest();
    void LinkDaily();
    void OpenFile();

    // The kept run with the greatest distance of every mode, "" when none is kept.
    static std::string bestRun();

    static void describe(rd::Describe<RunsMenu>& d) {
        d.field("dailyBestTxt", &RunsMenu::dailyBestTxt)
            .field("panel", &RunsMenu::panel)
            .field("bestTxt", &RunsMenu::bestTxt)
            .field("dailyTxt", &RunsMenu::dailyTxt)
            .field("watchBest", &RunsMenu::watchBest)
            .field("watchDaily", &RunsMenu::watchDaily)
            .field("saveBest", &RunsMenu::saveBest)
            .field("saveDaily", &RunsMenu::saveDaily)
            .field("linkBest", &RunsMenu::linkBest)
            .field("linkDaily", &RunsMenu::linkDaily)
            .field("openFile", &RunsMenu::openFile)
            .field("dropHint", &RunsMenu::dropHint)
            .field("noticeTxt", &RunsMenu::noticeTxt)
            .field("noticeSeconds", &RunsMenu::noticeSeconds)
            .op("Show", &RunsMenu::Show)
            .op("Hide", &RunsMenu::Hide)
            .op("WatchBest", &RunsMenu::WatchBest)
            .op("WatchDaily", &RunsMenu::WatchDaily)
            .op("SaveBest", &RunsMenu::SaveBest)
            .op("SaveDaily", &RunsMenu::SaveDaily)
            .op("LinkBest", &RunsMenu::LinkBest)
            .op("LinkDaily", &RunsMenu::LinkDaily)
            .op("OpenFile", &RunsMenu::OpenFile);
    }

protected:
    void onFirstFrame() override;
    void update() override;

private:
    void refresh();
    std::string idleNotice() const;
    static std::string todaysRun();
    double noticeUntil_ = 0;
};

}  // namespace rundown
