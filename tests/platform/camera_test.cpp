// The camera: screen pixels (from the bottom-left) to world units and back at
// several aspect ratios, the view test at its edges, and what the culling mask
// and the view decide about "drawn last frame".
#include <gtest/gtest.h>

#include "platform/app.h"
#include "platform/camera.h"
#include "platform/internal/presentation.h"
#include "platform/sprite.h"
#include "support/mini_world.h"

using rdtest::MiniWorld;

namespace {

// The presentation part in a test world, without a window.
struct Presentation {
    rd::Engine& engine;
    Presentation(MiniWorld& w, int width = 1280, int height = 720) : engine(w.engine()) {
        rd::registerPresentationTypes(engine.registry());
        rd::AppOptions o;
        o.headless = true;
        o.width = width;
        o.height = height;
        rd::installPresentation(engine, o);
    }
    ~Presentation() { rd::removePresentation(engine); }
};

rd::SceneObject* camera(rd::Engine& e, rd::Vec3 at) {
    rd::SceneObject* c = e.create("Main Camera");
    c->setTag("MainCamera");
    c->setPosition(at);
    return c;
}

}  // namespace

TEST(Camera, ScreenAndWorldRoundTripAtEveryAspect) {
    struct Case {
        int w, h;
    } cases[] = {{1280, 720}, {2340, 1080}, {1024, 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        MiniWorld w({{"Main", R"({ "objects": [] })"}});
        Presentation p(w, c.w, c.h);
        ASSERT_TRUE(w.engine().loadSceneNow("Main"));
        camera(w.engine(), {12.5f, -3, -10});
        // The tagged object becomes the main camera, with a camera of its own if it had none.
        rd::Camera* cam = rd::Camera::main();
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(rd::Screen::width(), c.w);
        EXPECT_EQ(rd::Screen::height(), c.h);

        const float viewW = 10.0f * float(c.w) / float(c.h);
        rd::Rect v = cam->viewRect();
        EXPECT_NEAR(v.h, 10.0f, 1e-4);
        EXPECT_NEAR(v.w, viewW, 1e-4);
        // Pixel (0, 0) is the bottom-left corner of the view, (W, H) its top-right.
        rd::Vec3 bl = cam->screenToWorld(rd::Vec2{0, 0}), tr = cam->screenToWorld(rd::Vec2{float(c.w), float(c.h)});
        EXPECT_NEAR(bl.x, 12.5f - viewW / 2, 1e-4);
        EXPECT_NEAR(bl.y, -8.0f, 1e-4);
        EXPECT_NEAR(tr.x, 12.5f + viewW / 2, 1e-4);
        EXPECT_NEAR(tr.y, 2.0f, 1e-4);
        EXPECT_EQ(bl.z, 0.0f);
        // 200 pixels left of the view's left edge is 200 / (H / 10) units.
        EXPECT_NEAR(cam->screenToWorld(rd::Vec2{-200, 0}).x, bl.x - 200.0f * 10.0f / float(c.h), 1e-4);

        for (float fx : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f})
            for (float fy : {0.0f, 0.25f, 0.7f, 1.0f}) {
                rd::Vec2 px{fx * float(c.w), fy * float(c.h)};
                rd::Vec2 back = cam->worldToScreen(cam->screenToWorld(px));
                EXPECT_NEAR(back.x, px.x, 1e-2);
                EXPECT_NEAR(back.y, px.y, 1e-2);
            }
        rd::Vec2 mid = cam->worldToScreen({12.5f, -3, 0});
        EXPECT_NEAR(mid.x, float(c.w) / 2, 1e-3);
        EXPECT_NEAR(mid.y, float(c.h) / 2, 1e-3);
    }
}

TEST(Camera, ABoxIsInViewUnlessWhollyOutsideAndTouchingCounts) {
    MiniWorld w({{"Main", R"({ "objects": [] })"}});
    Presentation p(w);
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    camera(w.engine(), {0, 0, -10});
    rd::Camera* cam = rd::Camera::main();
    ASSERT_NE(cam, nullptr);
    const rd::Rect v = cam->viewRect();  // x from -8.889 to 8.889, y from -5 to 5
    const float e = 1e-3f;
    struct Case {
        const char* what;
        rd::Rect box;
        bool in;
    } cases[] = {
        {"inside", {-1, -1, 2, 2}, true},
        {"touching the left edge", {v.x - 2, 0, 2, 1}, true},
        {"just left of the view", {v.x - 2 - e, 0, 2, 1}, false},
        {"touching the right edge", {v.right(), 0, 1, 1}, true},
        {"just right of the view", {v.right() + e, 0, 1, 1}, false},
        {"touching the top", {0, 5, 1, 1}, true},
        {"just above", {0, 5 + e, 1, 1}, false},
        {"touching the bottom", {0, -6, 1, 1}, true},
        {"just below", {0, -6 - e, 1, 1}, false},
        {"straddling a corner", {v.right() - 0.5f, 4.5f, 1, 1}, true},
        {"larger than the view", {-50, -50, 100, 100}, true},
        {"a point on the edge", {v.x, -5, 0, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(cam->inView(c.box), c.in) << c.what;
}

TEST(Camera, DrawnLastFrameFollowsTheViewTheMaskAndTheActiveFlags) {
    MiniWorld w({{"Main", R"({ "objects": [] })"}});
    Presentation p(w);
    auto box = std::make_unique<rd::Sprite>();
    box->name = "test/box";
    box->size = {1, 1};
    const rd::Sprite* sprite = w.engine().assets().add<rd::Sprite>("test/box", std::move(box));
    ASSERT_TRUE(w.engine().loadSceneNow("Main"));
    rd::SceneObject* cam = camera(w.engine(), {0, 0, -10});

    auto make = [&](const char* name, rd::Vec3 at, int layer) {
        rd::SceneObject* o = w.engine().create(name);
        o->setPosition(at);
        o->setLayer(layer);
        auto* r = w.engine().addComponent<rd::SpriteRenderer>(o);
        r->sprite = sprite;
        return r;
    };
    rd::SpriteRenderer* plain = make("Plain", {0, 0, 0}, 0);
    rd::SpriteRenderer* ten = make("On ten", {1, 1, 0}, 10);
    rd::SpriteRenderer* far = make("Far", {30, 0, 0}, 0);
    const float right = rd::Camera::main()->viewRect().right();
    rd::SpriteRenderer* edge = make("Edge", {right + 0.5f, 0, 0}, 0);  // its left side on the view's right edge
    // Not drawn before the first frame has been drawn.
    EXPECT_FALSE(plain->isVisible());
    w.step();
    EXPECT_TRUE(plain->isVisible());
    EXPECT_TRUE(ten->isVisible());
    EXPECT_FALSE(far->isVisible());
    EXPECT_TRUE(edge->isVisible());

    rd::Camera::main()->cullingMask = -1025;  // every layer but 10
    w.step();
    EXPECT_TRUE(plain->isVisible());
    EXPECT_FALSE(ten->isVisible());
    rd::Camera::main()->cullingMask = -1;
    w.step();
    EXPECT_TRUE(ten->isVisible());

    plain->setEnabled(false);
    ten->object()->setActive(false);
    EXPECT_FALSE(ten->isVisible());  // at once: it is not drawn any more
    w.step();
    EXPECT_FALSE(plain->isVisible());
    // Moving the camera brings the far one in.
    cam->setPosition({28, 0, -10});
    w.step();
    EXPECT_TRUE(far->isVisible());
    EXPECT_FALSE(edge->isVisible());
}
