// Scene loading: reading and parsing a scene file, the switch that puts away
// the old scene (but what survives loads) and builds the new one, and loads in
// the background, cut into one slice a frame and held at 0.9 until their
// activation is allowed. The engine owns one; its switch runs after the
// frame's end-of-frame step, before the sweep.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace rd {

class Engine;
class SceneLoad;
struct SceneDef;

namespace internal {

class SceneLoader {
public:
    explicit SceneLoader(Engine& engine);
    ~SceneLoader();
    SceneLoader(const SceneLoader&) = delete;
    SceneLoader& operator=(const SceneLoader&) = delete;

    // Reads and parses a scene of the project's list; nullptr (and errors) when it cannot.
    std::shared_ptr<SceneDef> read(const std::string& name, std::vector<std::string>& errors);
    // Books the switch for the end of the frame.
    bool load(const std::string& name);
    bool load(int index);
    std::shared_ptr<SceneLoad> loadAsync(const std::string& name);
    std::shared_ptr<SceneLoad> loadAsync(int index);
    // Switches at once (between frames).
    bool loadNow(const std::string& name, std::vector<std::string>* errors);
    // The booked switch, then one slice of every background load.
    void switchIfDue();

    const std::string& sceneName() const { return sceneName_; }
    int sceneIndex() const;
    size_t objectsAtStart() const { return objectsAtStart_; }

private:
    // A background load's own work: its stage, the file's text, then the parsed scene.
    struct Pending {
        std::shared_ptr<SceneLoad> load;
        int stage = 0;  // -1 failed, 4 done
        std::string text;
        std::shared_ptr<SceneDef> def;
    };
    void advance(Pending& p);
    void switchTo(std::shared_ptr<SceneDef> def);

    Engine& engine_;
    std::string sceneName_;
    size_t objectsAtStart_ = 0;
    std::shared_ptr<SceneDef> pendingScene_;
    std::vector<std::unique_ptr<Pending>> loads_;
};

}  // namespace internal
}  // namespace rd
