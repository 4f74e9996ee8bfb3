// Drawing: a headless screenshot of the demo scene read back pixel by pixel,
// tiled ground pieces that repeat instead of stretching, a shared material
// whose texture offset moves every renderer that uses it, pictures cut by what
// blending they need and laid tightly, the next picture of an animation, a picture made ready
// while hidden, a full-screen animation's frames let go as it plays, pictures
// resampled without changing flat colours, large ones made band by band, pictures of a layer hidden for
// a moment kept for its return, and backgrounds made for their part on screen.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/internal/render_internal.h"
#include "platform/particles.h"
#include "platform/internal/render.h"
#include "platform/sprite.h"
#include "support/harness.h"
#include "support/temp_dir.h"
#include "world/map.h"

using rdtest::GameHarness;

namespace {

SDL_Color pixel(SDL_Surface* s, int x, int y) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    const auto* p = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch) + size_t(x) * 4;
    SDL_Color c{p[0], p[1], p[2], p[3]};
    SDL_FreeSurface(rgba);
    return c;
}

::testing::AssertionResult near(SDL_Color got, SDL_Color want, int tolerance = 6) {
    auto d = [](int a, int b) { return a > b ? a - b : b - a; };
    if (d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                         << "), want (" << int(want.r) << ", " << int(want.g) << ", " << int(want.b)
                                         << ")";
}

bool same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

GameHarness::Options playScene() {
    GameHarness::Options o;
    o.scene = "GamePlay";
    return o;
}

// The frames drawn from here on go to an offscreen target with the software
// renderer, as in a window; nullptr when it cannot be made.
rd::internal::Backend* drawnOffscreen() {
    rd::RenderSystem* render = rd::RenderSystem::current();
    return render && render->useOffscreenTarget() ? &render->backend() : nullptr;
}

}  // namespace

TEST(Screenshot, HeadlessDemoSceneHasItsColoursWhereTheyBelong) {
    rdtest::TempDir dir;
    std::string file = dir.file("demo.png");
    auto r = rdtest::runProgram(RUNDOWN_GAME_BIN,
                                {"--headless", "--scene", "Demo", "--frames", "20", "--seed", "3", "--assets",
                                 RUNDOWN_ASSETS_OUT, "--data-dir", dir.file("data"), "--screenshot", file});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    SDL_Surface* shot = IMG_Load(file.c_str());
    ASSERT_NE(shot, nullptr) << IMG_GetError();
    EXPECT_EQ(shot->w, 1280);
    EXPECT_EQ(shot->h, 720);
    // The health bar: 400 wide, 28 below the top edge, filled 60 % in red from the left.
    EXPECT_TRUE(near(pixel(shot, 500, 42), {220, 40, 40, 255}));
    EXPECT_TRUE(near(pixel(shot, 800, 42), {30, 30, 40, 255}));
    // The green board: a white sprite tinted #2f9e57, 4 by 1.2 units around world (1.5, 2.8).
    EXPECT_TRUE(near(pixel(shot, 612, 122), {0x2f, 0x9e, 0x57, 255}));
    EXPECT_TRUE(near(pixel(shot, 884, 194), {0x2f, 0x9e, 0x57, 255}));
    EXPECT_FALSE(near(pixel(shot, 600, 122), {0x2f, 0x9e, 0x57, 255}));  // just left of it: the city
    // The world-space gauge above the runner: 120 x 24 canvas units at 0.01 units each.
    EXPECT_TRUE(near(pixel(shot, 390, 338), {0xf2, 0xc2, 0x30, 255}));
    SDL_FreeSurface(shot);

    // Another size draws another picture of the same scene.
    auto big = rdtest::runProgram(RUNDOWN_GAME_BIN,
                                  {"--headless", "--scene", "Demo", "--frames", "2", "--size", "1920x1080", "--assets",
                                   RUNDOWN_ASSETS_OUT, "--data-dir", dir.file("data"), "--screenshot", file});
    ASSERT_EQ(big.exitCode, 0) << big.output;
    shot = IMG_Load(file.c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 1920);
    EXPECT_TRUE(near(pixel(shot, 750, 63), {220, 40, 40, 255}));  // everything 1.5 times as large
    EXPECT_TRUE(near(pixel(shot, 918, 183), {0x2f, 0x9e, 0x57, 255}));
    SDL_FreeSurface(shot);
}

TEST(Drawing, TiledPiecesRepeatThePictureAndStretchedOnesDoNot) {
    GameHarness game;  // the play scene, with everything but its camera put away
    ASSERT_TRUE(game.loaded());
    rd::Engine& e = game.engine();
    game.keepOnlyCamera();
    const rd::Sprite* ground = e.assets().find<rd::Sprite>("world/ground_city_0");  // 2 by 3 units, pivot bottom-left
    ASSERT_NE(ground, nullptr);
    auto place = [&](rd::Vec3 at, rd::DrawMode mode) {
        rd::SceneObject* o = e.create("Piece");
        o->setPosition(at);
        o->setLocalScale({3, 1, 0});
        auto* r = e.addComponent<rd::SpriteRenderer>(o);
        r->sprite = ground;
        r->drawMode = mode;
        r->setSortingLayer("Canvas");
        return r;
    };
    place({-8, 1.5f, 0}, rd::DrawMode::Tiled);
    place({-8, -3.5f, 0}, rd::DrawMode::Simple);
    game.step();
    SDL_Surface* s = rd::RenderSystem::current()->renderToSurface();
    ASSERT_NE(s, nullptr);
    // Screen x of world -8 is 64; one tile is 144 pixels. Rows 30 px into each piece.
    const int x0 = 64, tiledRow = 360 - int(4.5f * 72) + 30, stretchedRow = 360 + int(0.5f * 72) + 30;
    int differences = 0, spots = 0;
    for (int dy = 0; dy < 180; dy += 15)
        for (int dx = 4; dx < 144; dx += 7) {
            SDL_Color a = pixel(s, x0 + dx, tiledRow + dy);
            EXPECT_TRUE(same(a, pixel(s, x0 + 144 + dx, tiledRow + dy))) << dx << ", " << dy;
            EXPECT_TRUE(same(a, pixel(s, x0 + 288 + dx, tiledRow + dy))) << dx << ", " << dy;
            // Stretched three times, the next 144 pixels show another part of the picture.
            ++spots;
            if (!same(pixel(s, x0 + 144 + dx, stretchedRow + dy), pixel(s, x0 + dx, stretchedRow + dy))) ++differences;
        }
    EXPECT_GT(differences, spots / 4);
    SDL_FreeSurface(s);
}

TEST(Drawing, ASharedMaterialOffsetMovesEveryRendererThatUsesIt) {
    GameHarness game;  // the play scene, with everything but its camera put away
    ASSERT_TRUE(game.loaded());
    rd::Engine& e = game.engine();
    game.keepOnlyCamera();
    const rd::Sprite* ground = e.assets().find<rd::Sprite>("world/ground_city_0");
    const rd::Material* shared = e.assets().find<rd::Material>("test_shared");
    ASSERT_TRUE(ground && shared);
    std::vector<rd::SpriteRenderer*> users;
    for (float x : {-6.f, 0.f, 4.f}) {
        rd::SceneObject* o = e.create("User");
        o->setPosition({x, 0, 0});
        auto* r = e.addComponent<rd::SpriteRenderer>(o);
        r->sprite = ground;
        r->material = x < 4 ? shared : nullptr;  // the last one keeps its own picture
        r->setSortingLayer("Canvas");
        users.push_back(r);
    }
    users[0]->sharedMaterial()->setTextureOffset("_MainTex", {0.25f, 0});
    EXPECT_FLOAT_EQ(users[1]->sharedMaterial()->textureOffset("_MainTex").x, 0.25f);
    game.step();
    SDL_Surface* s = rd::RenderSystem::current()->renderToSurface();
    ASSERT_NE(s, nullptr);
    // Each user shows the picture shifted by a quarter (36 px), wrapping round.
    const int row = 360 - 100;
    auto left = [](float x) { return 640 + int(x * 72); };
    for (int dx = 2; dx < 144; dx += 9) {
        SDL_Color plain = pixel(s, left(4) + (dx + 36) % 144, row);
        EXPECT_TRUE(same(pixel(s, left(-6) + dx, row), plain)) << dx;
        EXPECT_TRUE(same(pixel(s, left(0) + dx, row), plain)) << dx;
    }
    SDL_FreeSurface(s);
}

TEST(DemoScene, ItsAnimationParticlesMaterialAndButtonsWork) {
    GameHarness game({.scene = "Demo", .seed = 1, .assets = RUNDOWN_ASSETS_OUT, .settings = {}});
    ASSERT_TRUE(game.loaded());
    auto* runner = game.find("Runner");
    ASSERT_NE(runner, nullptr);
    auto* anim = runner->get<rd::Animator>();
    auto* dust = runner->get<rd::ParticleEmitter>();
    auto* rain = game.find("Rain")->get<rd::ParticleEmitter>();
    auto* clouds = game.find("Clouds")->get<rd::SpriteRenderer>();
    ASSERT_TRUE(anim && dust && rain && clouds);
    EXPECT_GT(rain->particleCount(), 50u);  // prewarmed: the air is full at once
    game.step();
    EXPECT_EQ(anim->currentState(), "run");
    EXPECT_EQ(dust->particleCount(), 2u);  // the event on frame 0 of the run
    game.seconds(1.0);
    EXPECT_NEAR(clouds->sharedMaterial()->mainOffset().x, 0.02f * (1.0f + 1.0f / 60.0f), 1e-3);
    EXPECT_TRUE(runner->find("Coin")->get<rd::SpriteRenderer>()->isVisible());

    // The jump button (also on the Up key) plays the jump, which hands back to the run.
    const rd::Vec2 jump{36 + 61, 36 + 61};
    rd::Input::touchDown(3, jump);
    game.step();
    EXPECT_EQ(anim->currentState(), "jump");
    rd::Input::touchUp(3, jump);
    game.seconds(0.5);
    EXPECT_GT(runner->position().y, -2.5f);  // in the air
    game.seconds(0.6);
    EXPECT_EQ(anim->currentState(), "run");
    EXPECT_FLOAT_EQ(runner->position().y, -2.5f);

    // The burst button emits twelve on a click.
    size_t before = dust->particleCount();
    rd::Input::keyDown(rd::Key::X);
    rd::Input::keyUp(rd::Key::X);
    game.step();
    EXPECT_GE(dust->particleCount(), before + 12 - 4);  // a few of the old ones may have ended
}

namespace {

// A picture for the software renderer, `w` by `h`, each pixel's alpha from `alphaAt`.
SDL_Surface* pictureOf(int w, int h, const std::function<uint8_t(int, int)>& alphaAt) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
        for (int x = 0; x < w; ++x) row[x] = (uint32_t(alphaAt(x, y)) << 24) | (uint32_t(x * 7 + y * 13) & 0xffffff);
    }
    return s;
}

uint32_t at(const SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch))[x];
}

}  // namespace

// Solid pictures are copied whole; small or mostly see-through ones stay whole
// and are blended; a large one that is partly solid is cut into runs, and its
// runs hold exactly its pixels, with clear tiles left out and solid ones on
// the sheet that is copied.
TEST(Drawing, PicturesAreCutSoThatOnlyTheirSeeThroughPartsBlend) {
    using rd::internal::PreparedPicture;
    constexpr int t = PreparedPicture::kTile;
    struct Case {
        const char* what;
        int w, h;
        std::function<uint8_t(int, int)> alpha;
        bool whole, opaque;
        int solidRuns = 0;  // a solid block is one run, however many rows of tiles it spans
    };
    const Case cases[] = {
        {"solid", 300, 200, [](int, int) { return 255; }, true, true},
        {"small", 40, 40, [](int x, int) { return x < 20 ? 255 : 0; }, true, false},
        {"soft all over", 300, 300, [](int, int) { return 128; }, true, false},
        // Left half solid, right half clear but for a soft square.
        {"half solid", 20 * t, 20 * t,
         [](int x, int y) { return x < 10 * t ? 255 : (x >= 14 * t && x < 15 * t && y < t ? 100 : 0); }, false, false,
         1},
        // A ground piece's size: solid under a soft top, cut although small.
        {"small, soft top", 144, 208, [](int, int y) { return y < t ? 90 : 255; }, false, false, 1},
    };
    for (const Case& c : cases) {
        SDL_Surface* source = pictureOf(c.w, c.h, c.alpha);
        PreparedPicture p = rd::internal::preparePicture(pictureOf(c.w, c.h, c.alpha), true);
        EXPECT_EQ(p.whole != nullptr, c.whole) << c.what;
        EXPECT_EQ(p.opaque, c.opaque) << c.what;
        if (!c.whole) {
            int solidPixels = 0, mixedPixels = 0, solidRuns = 0;
            for (const PreparedPicture::Run& r : p.runs) {
                solidRuns += r.solid;
                SDL_Surface* sheet = r.solid ? p.solid : p.mixed;
                ASSERT_NE(sheet, nullptr) << c.what;
                (r.solid ? solidPixels : mixedPixels) += r.at.w * r.at.h;
                for (int y = 0; y < r.at.h; ++y)
                    for (int x = 0; x < r.at.w; ++x) {
                        ASSERT_EQ(at(sheet, r.sheet.x + x, r.sheet.y + y), at(source, r.at.x + x, r.at.y + y))
                            << c.what << " at " << r.at.x + x << ", " << r.at.y + y;
                        if (r.solid) {
                            ASSERT_EQ(at(source, r.at.x + x, r.at.y + y) >> 24, 255u) << c.what;
                        }
                    }
            }
            EXPECT_EQ(solidRuns, c.solidRuns) << c.what;
            if (std::string(c.what) == "half solid") {
                EXPECT_EQ(solidPixels, 10 * t * 20 * t) << c.what;
                EXPECT_EQ(mixedPixels, t * t) << c.what;  // the soft square alone
            }
        }
        for (SDL_Surface* s : {p.whole, p.solid, p.mixed})
            if (s) SDL_FreeSurface(s);
        SDL_FreeSurface(source);
    }
}

// A full-screen wipe's edge slants across the screen, so its runs come in every
// width: laid on their sheets they take little more room than they hold,
// never more than the picture whole would.
TEST(Drawing, AWipeCutIntoRunsTakesLessRoomThanWhole) {
    using rd::internal::PreparedPicture;
    const int w = 1728, h = 720;
    // Solid right of a slanted edge, soft for 40 pixels left of it, clear beyond.
    PreparedPicture p = rd::internal::preparePicture(pictureOf(w, h,
                                                               [](int x, int y) -> uint8_t {
                                                                   const int edge = 1100 + y / 2;
                                                                   return x >= edge ? 255 : x >= edge - 40 ? 128 : 0;
                                                               }),
                                                     true);
    ASSERT_EQ(p.whole, nullptr);
    int64_t held = 0, laid = 0;
    for (const PreparedPicture::Run& r : p.runs) held += int64_t(r.at.w) * r.at.h;
    for (SDL_Surface* s : {p.solid, p.mixed})
        if (s) laid += int64_t(s->w) * s->h;
    EXPECT_LE(laid, held + held / 8);
    EXPECT_LT(laid, int64_t(w) * h);
    for (SDL_Surface* s : {p.solid, p.mixed})
        if (s) SDL_FreeSurface(s);
}

// The map change's frames are full-screen pictures: each one's successor is
// known while it shows, so it can be made ahead; none follows the last.
TEST(Drawing, AnAnimationNamesThePictureItShowsNext) {
    GameHarness game(playScene());
    ASSERT_TRUE(game.loaded());
    rd::SceneObject* change = game.find("Main Camera/ChangeMap");
    ASSERT_NE(change, nullptr);
    rd::Animator* a = change->get<rd::Animator>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->upcomingSprite(), nullptr);  // not playing
    change->setActive(true);
    game.step();
    rd::AssetLibrary& assets = game.engine().assets();
    ASSERT_EQ(a->currentFrame(), 0);
    EXPECT_EQ(a->upcomingSprite(), assets.find<rd::Sprite>("fx/change_1"));
    game.stepUntil([&] { return a->currentFrame() == 6 || a->finished(); }, 600);
    EXPECT_EQ(a->upcomingSprite(), nullptr);
}

// The next theme's background is made while it is still hidden, so that the
// frame which first shows it finds it ready instead of making it then.
TEST(Drawing, AHiddenRendererPreparedAheadIsShownWithoutBeingMadeAgain) {
    GameHarness game(playScene());
    ASSERT_TRUE(game.loaded());
    rd::internal::Backend* drawn = drawnOffscreen();
    ASSERT_NE(drawn, nullptr);
    rd::internal::Backend& backend = *drawn;
    game.step(2);
    const int theme = rundown::Demo::indexMap1 == 1 ? 2 : 1;
    rd::SceneObject* bg = game.find(theme == 1 ? "Main Camera/Background desert" : "Main Camera/Background forest");
    ASSERT_NE(bg, nullptr);
    ASSERT_FALSE(bg->activeSelf());
    const rd::SpriteRenderer* r = bg->get<rd::SpriteRenderer>();
    ASSERT_NE(r, nullptr);

    // A full-screen picture takes several MiB.
    constexpr int64_t kPicture = 1 << 20;
    const int64_t before = backend.heldBytes();
    // Until it is made and nothing else the run keeps ready is still coming (the injury flash).
    for (int i = 0, still = 0; i < 400 && (backend.heldBytes() < before + kPicture || still < 10); ++i) {
        const int64_t held = backend.heldBytes();
        r->prepare();
        SDL_Delay(2);
        game.step();
        still = backend.heldBytes() == held ? still + 1 : 0;
    }
    const int64_t prepared = backend.heldBytes();
    EXPECT_GE(prepared - before, kPicture);
    EXPECT_FALSE(bg->activeSelf());

    rundown::Demo::indexMap1 = theme;
    game.step();
    ASSERT_TRUE(bg->activeSelf());
    game.step();
    EXPECT_TRUE(r->isVisible());
    EXPECT_LT(backend.heldBytes() - prepared, kPicture);
}

// The injury flash covers the screen and comes without warning. It is not
// held ready all through a run: the frame it comes in is drawn without it
// (no frame waits for it), and it shows from the frame its picture is made.
TEST(Drawing, AFlashShownWhenReadyHoldsNoFrameUpAndShowsOnceMade) {
    GameHarness game(playScene());
    ASSERT_TRUE(game.loaded());
    rd::internal::Backend* drawn = drawnOffscreen();
    ASSERT_NE(drawn, nullptr);
    rd::internal::Backend& backend = *drawn;
    backend.setUnlimited(false);  // as in a window: live frames wait for what they need, up to a limit
    rd::SceneObject* injury = game.find("Main Camera/Injury");
    ASSERT_NE(injury, nullptr);
    const rd::SpriteRenderer* r = injury->get<rd::SpriteRenderer>();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->showWhenReady);
    rd::RenderSystem* render = rd::RenderSystem::current();
    auto seeThroughArea = [&] {
        double area = 0;
        for (const rd::internal::Blit& b : render->lastBlits())
            if (b.texture && !b.opaque) area += double(b.dst.w) * double(b.dst.h);
        return area;
    };
    // Until the run's own pictures are all made.
    for (int i = 0, still = 0; i < 400 && still < 10; ++i) {
        const int64_t held = backend.heldBytes();
        SDL_Delay(2);
        game.step();
        still = backend.heldBytes() == held ? still + 1 : 0;
    }
    const int64_t before = backend.heldBytes();
    const double areaBefore = seeThroughArea();

    constexpr int64_t kPicture = 1 << 20;  // a full-screen picture takes several MiB
    injury->setActive(true);
    game.step();
    EXPECT_LT(backend.heldBytes() - before, kPicture) << "the frame waited for the flash";
    for (int i = 0; i < 200 && backend.heldBytes() - before < kPicture; ++i) {
        if (!injury->activeSelf()) injury->setActive(true);
        SDL_Delay(5);
        game.step();
    }
    ASSERT_GE(backend.heldBytes() - before, kPicture);
    if (!injury->activeSelf()) injury->setActive(true);
    game.step();
    EXPECT_GE(seeThroughArea() - areaBefore, 0.5 * render->width() * render->height());
}

// A hurt comes without warning, and the runner's hurt look lies on a page
// nothing else in a run opens: its first picture is made before the first
// hurt, so that the frame of the hurt does not wait for the page.
TEST(Drawing, TheRunnersHurtLookIsReadyBeforeTheFirstHurt) {
    GameHarness game(playScene());
    ASSERT_TRUE(game.loaded());
    rd::internal::Backend* drawn = drawnOffscreen();
    ASSERT_NE(drawn, nullptr);
    const rd::Sprite* hurt = game.engine().assets().find<rd::Sprite>("player/boy_hurt_0");
    ASSERT_NE(hurt, nullptr);
    for (int i = 0; i < 100 && !drawn->holds(*hurt); ++i) {
        SDL_Delay(2);
        game.step();
    }
    EXPECT_TRUE(drawn->holds(*hurt));
}

// The backgrounds are wider than a 16:9 screen and far wider than a 4:3 one,
// and the camera carries them: their pictures are made only for the part the
// screen shows, which they still cover.
TEST(Drawing, ABackgroundWiderThanTheScreenIsMadeForWhatTheScreenShows) {
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1024, 768}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        GameHarness::Options o = playScene();
        o.width = w;
        o.height = h;
        GameHarness game(o);
        ASSERT_TRUE(game.loaded());
        rd::RenderSystem* render = rd::RenderSystem::current();
        ASSERT_NE(drawnOffscreen(), nullptr);
        game.step(3);
        const std::vector<rd::internal::Blit>& blits = render->lastBlits();
        ASSERT_FALSE(blits.empty());
        const rd::internal::Blit& bg = blits.front();
        EXPECT_LE(bg.dst.x, 0);
        EXPECT_LE(bg.dst.y, 0);
        EXPECT_GE(bg.dst.x + bg.dst.w, float(w));
        EXPECT_GE(bg.dst.y + bg.dst.h, float(h));
        int tw = 0, th = 0;
        ASSERT_EQ(SDL_QueryTexture(bg.texture, nullptr, nullptr, &tw, &th), 0);
        const int whole = int(std::lround(24 * h / 10.0));  // the background is 24 units wide
        EXPECT_LT(tw, whole - whole / 8);
        EXPECT_LT(tw, w + rd::internal::PreparedPicture::kTile * 2);
    }
}

// The map change's full-screen frames are each shown for a moment: the ones
// already shown are let go as it plays, not all held until it ends.
TEST(Drawing, AFullScreenAnimationDoesNotHoldAllItsFramesAtOnce) {
    GameHarness game(playScene());
    ASSERT_TRUE(game.loaded());
    rd::internal::Backend* drawn = drawnOffscreen();
    ASSERT_NE(drawn, nullptr);
    rd::internal::Backend& backend = *drawn;
    game.step(30);
    const int64_t before = backend.heldBytes();
    rd::SceneObject* change = game.find("Main Camera/ChangeMap");
    ASSERT_NE(change, nullptr);
    change->setActive(true);
    int64_t most = before;
    for (int i = 0; i < 300 && change->activeSelf(); ++i) {
        game.step();
        most = std::max(most, backend.heldBytes());
    }
    ASSERT_FALSE(change->activeSelf());
    // Its six frames take 5 MiB each at this size, and the next theme's
    // background as much again: all of them held would be 35 MiB more.
    EXPECT_LT(most - before, int64_t(31) << 20);
}

// Pictures are resampled to the size they are drawn at, up and down: a flat
// colour comes out exactly flat, a see-through edge keeps its colour (it does
// not darken towards the clear side), and a fine checker averages to its mean.
TEST(Drawing, ResampledPicturesKeepFlatColoursAndAverageFinePatterns) {
    auto filled = [](int w, int h, const std::function<uint32_t(int, int)>& at) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch))[x] =
                    at(x, y);
        return s;
    };
    struct Case {
        int w, h, toW, toH;
    };
    const Case sizes[] = {{1728, 720, 2592, 1080}, {120, 80, 240, 160}, {200, 100, 150, 75}, {512, 256, 37, 19}};
    for (const Case& c : sizes) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.toW) + "x" +
                     std::to_string(c.toH));
        // A solid colour and a soft one: every pixel exactly the same after.
        for (uint32_t colour : {0xff3d7ab9u, 0x80c81e64u}) {
            SDL_Surface* flat = filled(c.w, c.h, [&](int, int) { return colour; });
            SDL_Surface* out = rd::internal::resample(flat, {0, 0, c.w, c.h}, c.toW, c.toH);
            ASSERT_NE(out, nullptr);
            int wrong = 0;
            for (int y = 0; y < c.toH; ++y)
                for (int x = 0; x < c.toW; ++x) wrong += at(out, x, y) != colour;
            EXPECT_EQ(wrong, 0) << std::hex << colour;
            SDL_FreeSurface(out);
            SDL_FreeSurface(flat);
        }
        // Red on the left, clear (but black) on the right: what is not clear stays red.
        SDL_Surface* edge = filled(c.w, c.h, [&](int x, int) { return x < c.w / 2 ? 0xffff0000u : 0x00000000u; });
        SDL_Surface* out = rd::internal::resample(edge, {0, 0, c.w, c.h}, c.toW, c.toH);
        ASSERT_NE(out, nullptr);
        for (int x = 0; x < c.toW; ++x) {
            const uint32_t p = at(out, x, c.toH / 2);
            if (p >> 24) {
                EXPECT_EQ(p & 0xffffffu, 0xff0000u) << "at " << x;
            }
        }
        SDL_FreeSurface(out);
        SDL_FreeSurface(edge);
    }
    // A checker of black and white pixels, halved: mid grey everywhere.
    SDL_Surface* checker = filled(64, 64, [](int x, int y) { return (x + y) % 2 ? 0xffffffffu : 0xff000000u; });
    SDL_Surface* half = rd::internal::resample(checker, {0, 0, 64, 64}, 32, 32);
    ASSERT_NE(half, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t p = at(half, x, y);
            ASSERT_EQ(p >> 24, 255u);
            for (int shift : {0, 8, 16}) ASSERT_NEAR(int((p >> shift) & 255), 128, 1) << x << ", " << y;
        }
    SDL_FreeSurface(half);
    SDL_FreeSurface(checker);
}

// A large picture is made in bands of rows, each from only the source rows
// it draws on: every band, made from those rows alone, comes out as that band
// of the picture made whole, up- and downscaled.
TEST(Drawing, ABandResampledFromItsOwnRowsIsThatBandOfTheWhole) {
    struct Case {
        int w, h, toW, toH;
        SDL_Rect part;
    };
    const Case cases[] = {{1728, 720, 2592, 1080, {0, 0, 2592, 1080}},
                          {3456, 1440, 2560, 1067, {300, 0, 1900, 1067}},
                          {1000, 700, 777, 1333, {0, 95, 777, 1100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.toW) + "x" +
                     std::to_string(c.toH));
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_ARGB8888);
        uint32_t noise = 12345;
        auto row = [](SDL_Surface* s, int y) {
            return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
        };
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                noise = noise * 1664525u + 1013904223u;
                row(source, y)[x] = noise | (y % 3 ? 0xff000000u : 0u);  // solid rows and soft ones
            }
        SDL_Surface* whole = rd::internal::resample(source, {0, 0, c.w, c.h}, c.toW, c.toH, &c.part);
        ASSERT_NE(whole, nullptr);
        for (int y0 = 0; y0 < c.part.h; y0 += 128) {
            const int n = std::min(128, c.part.h - y0);
            const int top = std::max(0, int(int64_t(c.part.y + y0) * c.h / c.toH) - 1);
            const int bottom = rd::internal::rowsDrawnOn(c.part.y + y0 + n, c.h, c.toH);
            // Only the band's own share of the source rows.
            SDL_Surface* rows = SDL_CreateRGBSurfaceWithFormat(0, c.w, bottom - top, 32, SDL_PIXELFORMAT_ARGB8888);
            for (int y = top; y < bottom; ++y) std::copy_n(row(source, y), c.w, row(rows, y - top));
            const SDL_Rect band{c.part.x, c.part.y + y0, c.part.w, n};
            SDL_Surface* made = rd::internal::resample(rows, {0, 0, c.w, c.h}, c.toW, c.toH, &band, top);
            ASSERT_NE(made, nullptr);
            int wrong = 0;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < c.part.w; ++x) wrong += row(made, y)[x] != row(whole, y0 + y)[x];
            EXPECT_EQ(wrong, 0) << "the band from row " << y0;
            SDL_FreeSurface(made);
            SDL_FreeSurface(rows);
        }
        SDL_FreeSurface(whole);
        SDL_FreeSurface(source);
    }
}

// The map change hides the backgrounds' layer from the camera for a couple of
// seconds: their pictures are kept meanwhile, so that the frame that shows
// them again does not make them again.
TEST(Drawing, PicturesOfALayerTheCameraHidesAreKeptForItsReturn) {
    GameHarness game(playScene());
    ASSERT_TRUE(game.loaded());
    rd::internal::Backend* drawn = drawnOffscreen();
    ASSERT_NE(drawn, nullptr);
    rd::Camera* cam = rd::Camera::main();
    ASSERT_NE(cam, nullptr);
    for (int i = 0, still = 0; i < 600 && still < 20; ++i) {
        const int64_t held = drawn->heldBytes();
        SDL_Delay(2);
        game.step();
        still = drawn->heldBytes() == held ? still + 1 : 0;
    }
    const int mask = cam->cullingMask;
    cam->cullingMask = mask & ~(1 << 10);
    game.step(240);  // longer than a large picture is kept once it is no longer drawn
    const int64_t hidden = drawn->heldBytes();
    cam->cullingMask = mask;
    game.step(2);
    constexpr int64_t kPicture = 1 << 20;
    EXPECT_LT(drawn->heldBytes() - hidden, kPicture);
}
