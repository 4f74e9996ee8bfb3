// A small world for engine tests: an assets folder written by the test, an
// engine over it and a few recording behaviours.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/temp_dir.h"

namespace rdtest {

// Writes down every lifecycle step it receives, as "label:step".
class Recorder : public rd::Behaviour {
public:
    std::string label;
    int counter = 0;
    rd::Ref<rd::SceneObject> other;
    rd::Ref<Recorder> peer;
    static std::vector<std::string>& journal();

    void Bump() { ++counter; }
    void Add(int n) { counter += n; }

    static void describe(rd::Describe<Recorder>& d) {
        d.field("label", &Recorder::label)
            .field("counter", &Recorder::counter)
            .field("other", &Recorder::other)
            .field("peer", &Recorder::peer)
            .op("Bump", &Recorder::Bump)
            .op("Add", &Recorder::Add);
    }

protected:
    void onCreate() override { journal().push_back(label + ":create"); }
    void onActivate() override { journal().push_back(label + ":activate"); }
    void onDeactivate() override { journal().push_back(label + ":deactivate"); }
    void onFirstFrame() override { journal().push_back(label + ":first"); }
    void update() override {
        if (logUpdates) journal().push_back(label + ":update");
    }
    void onQuit() override { journal().push_back(label + ":quit"); }

public:
    bool logUpdates = true;
};

class MiniWorld {
public:
    // scenes: name -> file text; templates likewise. The first scene is position 0.
    explicit MiniWorld(std::initializer_list<std::pair<std::string, std::string>> scenes,
                       std::map<std::string, std::string> templates = {}, uint64_t seed = 7);
    ~MiniWorld();

    rd::Engine& engine() { return *engine_; }
    TempDir& assets() { return assets_; }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine_->frame(1.0 / 60.0);
    }
    const rd::Template* tmpl(const std::string& name) { return engine_->assets().find<rd::Template>(name); }

private:
    TempDir assets_;
    std::unique_ptr<rd::Engine> engine_;
};

}  // namespace rdtest
