// Particle systems on the virtual clock: definitions (hostile ones too), emission, motion, interpolation,
// textures, position types, reproducibility and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "render/render_support.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/scene/particle_system.h"
#include "stage/scene/scene.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/codec.h"

namespace stage {
namespace {

using State = ParticleSystem::ParticleState;

// Seconds that one host.frame() moves the clock. Tests turn seconds into frame counts with it, and
// emission happens in these steps, so a first particle is slightly younger than the time that has
// passed.
constexpr float kFrame = 0.02f;

// A steady emitter with nothing random: 50 a second, one-second lives, standing still, 10 units, white.
ValueMap plain(const ValueMap& changes = {}) {
    // A duration of -1 emits for ever, and a finish size of -1 keeps the start size. The pool of
    // 100 is twice the 50 particles alive in the steady state (50 a second x 1 s), so the cap does
    // not interfere unless a test lowers it.
    ValueMap d{{"maxParticles", 100},
               {"duration", -1.0},
               {"emissionRate", 50.0},
               {"particleLifespan", 1.0},
               {"angle", 0.0},
               {"speed", 0.0},
               {"startParticleSize", 10.0},
               {"finishParticleSize", -1.0},
               {"textureFileName", "dot.png"}};
    // Changes can replace or add keys but not remove them. A test that needs a key absent has to
    // erase it from the result.
    for (const auto& [key, value] : changes) d[key] = value;
    return d;
}

// The particle emitted first (the one with the least life left when all lives are equal).
State oldest(const ParticleSystem* s) {
    const std::vector<State> all = s->getParticles();
    EXPECT_FALSE(all.empty());
    // The check above only records a failure and carries on. Returning here keeps the end iterator
    // of an empty list from being dereferenced.
    if (all.empty()) return State{};
    return *std::min_element(all.begin(), all.end(),
                             [](const State& a, const State& b) { return a.timeLeft < b.timeLeft; });
}

// Shared stage for the tests on the virtual clock: a resource folder with a 4 x 4 white dot.png, a
// 200 x 200 host that produces no pixels but still counts draw calls and quads, and a running
// scene.
class ParticleTest : public testing::Test {
protected:
    ParticleTest() : host(Size(200, 200), 200, 200, HeadlessDrawing::Null) {
        dir.writePng("dot.png", test::filled(4, 4, Color4B::white()));
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    // Runs before the members are destroyed, so the textures are dropped while the host is still
    // there.
    ~ParticleTest() override { TextureCache::getInstance()->removeAllTextures(); }

    // Adds to the scene unless another parent is given. The node tree keeps the system alive, so
    // callers leave the returned pointer alone once the system is removed.
    ParticleSystem* add(const ValueMap& definition, Node* parent = nullptr) {
        ParticleSystem* s = ParticleSystem::create(definition);
        (parent != nullptr ? parent : scene)->addChild(s);
        return s;
    }
    // Draws afresh before reading the counters, so they describe the particles as they are now.
    Renderer::FrameStats drawn() {
        host.draw();
        return host.renderer()->lastFrameStats();
    }

    // Declared before the host, so the folder exists first and is deleted last.
    test::ResourceDir dir;
    HeadlessHost host;
    Scene* scene = nullptr;
};

// ---- Definitions ----

TEST(ParticleDefinition, HostileValuesAreReplacedOrClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using Def = ParticleDefinition;
    // `field` reads one member back as a double, so that integers, floats, enums and even a string
    // length fit a single table.
    struct Case {
        const char* key;
        Value value;
        std::function<double(const Def&)> field;
        double expected;
    };
    auto maxParticles = [](const Def& d) { return d.maxParticles; };
    auto duration = [](const Def& d) { return d.duration; };
    auto rate = [](const Def& d) { return d.emissionRate; };
    const Case cases[] = {
        {"maxParticles", 1e9, maxParticles, Def::kMaxParticlesCap},
        {"maxParticles", -5, maxParticles, 0},
        {"maxParticles", nan, maxParticles, 100},
        {"maxParticles", "25", maxParticles, 25},
        {"maxParticles", ValueVector{Value(3)}, maxParticles, 100},
        {"duration", nan, duration, -1},
        {"duration", -7.0, duration, -1},
        {"duration", 2.5, duration, 2.5},
        {"emissionRate", inf, rate, 50},  // unusable: one life's worth, 50 / 1 s
        {"emissionRate", -3.0, rate, 0},
        {"emissionRate", 1e30, rate, 1e6},
        {"emitterType", 7, [](const Def& d) { return static_cast<int>(d.emitterType); }, 0},
        {"emitterType", 1, [](const Def& d) { return static_cast<int>(d.emitterType); }, 1},
        {"positionType", 5, [](const Def& d) { return static_cast<int>(d.positionType); }, 0},
        {"positionType", 2.0, [](const Def& d) { return static_cast<int>(d.positionType); }, 2},
        {"particleLifespan", -3.0, [](const Def& d) { return d.life.base; }, 0},
        {"speedVariance", -4.0, [](const Def& d) { return d.speed.variance; }, 4},
        {"startColorRed", 3.0, [](const Def& d) { return d.startColor.r; }, 1},
        {"startColorAlpha", -1.0, [](const Def& d) { return d.startColor.a; }, 0},
        {"finishColorVarianceBlue", -9.0, [](const Def& d) { return d.finishColorVariance.b; }, 1},
        {"gravityx", -inf, [](const Def& d) { return d.gravity.x; }, 0},
        {"gravityy", 1e30, [](const Def& d) { return d.gravity.y; }, 1e6},
        {"startParticleSize", -8.0, [](const Def& d) { return d.startSize.base; }, 0},
        {"blendFuncSource", 12345, [](const Def& d) { return d.blend.src; }, 770},
        {"blendFuncDestination", 776, [](const Def& d) { return d.blend.dst; }, 771},  // a source factor only
        {"blendFuncDestination", 1, [](const Def& d) { return d.blend.dst; }, 1},
        {"textureFileName", 5, [](const Def& d) { return static_cast<double>(d.textureFileName.size()); }, 0},
    };
    // Each row replaces or adds one key in a small valid dictionary of 50 particles living 1 s.
    // Unusable values (NaN, a list) fall back to a default, such as 100 for maxParticles, while
    // usable ones out of range are clamped, such as -5 to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.asString());
        ValueMap d{{"maxParticles", 50}, {"particleLifespan", 1.0}};
        d[c.key] = c.value;
        EXPECT_NEAR(c.field(readParticleDefinition(d)), c.expected, 1e-3);
    }
}

// The default rate is the cap divided by the life: 60 / 0.5 s = 120 a second. At that rate 120 x
// 0.5 = 60 particles are alive, exactly the pool. The missing duration and blend keys get their
// defaults here too.
TEST(ParticleDefinition, AMissingRateKeepsThePoolJustFull) {
    const ParticleDefinition d = readParticleDefinition({{"maxParticles", 60}, {"particleLifespan", 0.5}});
    EXPECT_FLOAT_EQ(d.emissionRate, 120);
    EXPECT_EQ(d.duration, -1);
    EXPECT_EQ(d.blend, BlendFunc::straightAlpha());
}

// Creation must hand back a usable node even when there is nothing to build from, so callers can
// add it without a null check. With auto-removal on, a single frame is enough for it to leave the
// scene.
TEST_F(ParticleTest, EmptyOrMissingDefinitionsGiveAnInertSystemThatFinishesAtOnce) {
    struct Case {
        const char* name;
        std::function<ParticleSystem*()> make;
        const char* logged;
    };
    const Case cases[] = {
        {"empty dictionary", [] { return ParticleSystem::create(ValueMap{}); }, "empty definition"},
        {"missing file", [] { return ParticleSystem::createWithFile("fx/nothing.plist"); }, "fx/nothing.plist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ParticleSystem* s = c.make();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains(c.logged));
        s->setAutoRemoveOnFinish(true);
        scene->addChild(s);
        host.frame();
        EXPECT_EQ(scene->getChildrenCount(), 0u);
    }
}

// Any dictionary a file can hold loads, runs and draws without a crash or a runaway value.
TEST_F(ParticleTest, RandomDictionariesNeverCrashOrOverflow) {
    const char* keys[] = {"maxParticles",
                          "angle",
                          "angleVariance",
                          "duration",
                          "blendFuncSource",
                          "blendFuncDestination",
                          "startColorRed",
                          "startColorAlpha",
                          "startColorVarianceGreen",
                          "finishColorBlue",
                          "finishColorVarianceAlpha",
                          "startParticleSize",
                          "startParticleSizeVariance",
                          "finishParticleSize",
                          "finishParticleSizeVariance",
                          "sourcePositionx",
                          "sourcePositiony",
                          "sourcePositionVariancex",
                          "emitterType",
                          "gravityx",
                          "gravityy",
                          "speed",
                          "speedVariance",
                          "radialAcceleration",
                          "radialAccelVariance",
                          "tangentialAcceleration",
                          "tangentialAccelVariance",
                          "rotationStart",
                          "rotationEndVariance",
                          "maxRadius",
                          "maxRadiusVariance",
                          "minRadius",
                          "rotatePerSecond",
                          "particleLifespan",
                          "particleLifespanVariance",
                          "emissionRate",
                          "positionType",
                          "textureFileName",
                          "textureImageData"};
    // A fixed seed makes every run produce the same 150 dictionaries, so the round number in a
    // failure message is enough to reproduce it.
    uint64_t state = 0x1234567;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so only the top 31 bits are
        // used.
        return state >> 33;
    };
    // Picks one of twelve kinds of value: huge integers, non-finite and extreme doubles, ordinary
    // numbers, texts, and types that make no sense for the key. The default branch gives null.
    auto value = [&]() -> Value {
        switch (next() % 12) {
            // next() is below 2^31, so the shifted value stays below 2^61 and fits a signed 64-bit
            // integer.
            case 0: return static_cast<int64_t>(next() << 30) - (int64_t{1} << 50);
            case 1: return std::numeric_limits<double>::quiet_NaN();
            case 2: return std::numeric_limits<double>::infinity();
            // Finite as a double but far outside the range of a float, so narrowing it without a
            // clamp would give infinity.
            case 3: return -std::numeric_limits<double>::max();
            case 4: return (static_cast<double>(next() % 2000000) - 1e6) * 1e3;
            // Small numbers from -2.00 to 1.99, which fall both inside and outside the 0 to 1
            // range of colours.
            case 5: return static_cast<double>(next() % 400) / 100.0 - 2.0;
            case 6: {
                const char* texts[] = {"nan", "1e999", "-3", "abc", "", "dot.png", "H4sI@@", "iVBORw0KGgo="};
                return texts[next() % 8];
            }
            case 7: return next() % 2 == 0;
            case 8: return ValueVector{Value(1), Value("x")};
            case 9: return ValueMap{{"a", 1}};
            case 10: return ValueData{1, 2, 3};
            default: return Value();
        }
    };
    setLogToStderr(false);  // hundreds of "no picture" lines say nothing here
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        ValueMap d;
        for (const char* key : keys) {
            // Each key is present about half the time, so defaults for missing keys are exercised
            // along with bad values.
            if (next() % 2 == 0) d[key] = value();
        }
        ParticleSystem* s = add(d);
        const int cap = s->getDefinition().maxParticles;
        // The cap itself is checked first, because the count is then compared with it on each of
        // the eight frames.
        ASSERT_LE(cap, ParticleDefinition::kMaxParticlesCap);
        for (int frame = 0; frame < 8; ++frame) {
            host.frame();
            ASSERT_LE(s->getParticleCount(), cap);
        }
        for (const State& p : s->getParticles()) {
            ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y));
            ASSERT_TRUE(std::isfinite(p.size) && p.size >= 0 && std::isfinite(p.rotation));
            // Interpolated colours may miss 0 or 1 by a rounding error, hence the small slack. A
            // NaN fails these comparisons as well.
            ASSERT_TRUE(p.color.r >= -1e-3f && p.color.r <= 1.001f && p.color.a >= -1e-3f && p.color.a <= 1.001f);
        }
        // A system with nothing alive may draw nothing, so zero calls are as acceptable as one.
        EXPECT_LE(drawn().drawCalls, 1);
        s->removeFromParent();
    }
    setLogToStderr(true);
}

// ---- Emission and lifetime ----

TEST_F(ParticleTest, AFiniteSystemRemovesItselfOnceItsLastParticleHasDied) {
    // Emits for 0.3 s; lives of 0.3 to 0.7 s: the last particle dies between 0.6 and 1.0 s.
    Node* board = Node::create();
    scene->addChild(board);
    host.frame();
    // Taken after the scene has run a frame with the board in it, so that the system is the only
    // difference when the count is compared at the end.
    const std::size_t nodesBefore = Node::liveNodes();
    ParticleSystem* s = ParticleSystem::create(plain(
        {{"duration", 0.3}, {"emissionRate", 100.0}, {"particleLifespan", 0.5}, {"particleLifespanVariance", 0.2}}));
    s->setAutoRemoveOnFinish(true);
    board->addChild(s, 99);

    host.advance(0.2);
    EXPECT_TRUE(s->isActive());
    host.advance(0.14);  // 0.34 s
    EXPECT_FALSE(s->isActive());
    host.advance(0.22);  // 0.56 s: the last ones emitted still live
    ASSERT_EQ(board->getChildrenCount(), 1u);
    EXPECT_GT(s->getParticleCount(), 0);
    host.advance(0.5);  // 1.06 s
    EXPECT_EQ(board->getChildrenCount(), 0u);
    // Equal counts show that the system was really freed and not merely detached from the board.
    EXPECT_EQ(Node::liveNodes(), nodesBefore);
}

TEST_F(ParticleTest, AForeverSystemStopsFinishesAndStartsAgain) {
    ParticleSystem* s = add(plain());
    // Three lifetimes are ample to reach the steady state, where births and deaths balance at 50 x
    // 1 s = 50 particles.
    host.advance(3);
    EXPECT_TRUE(s->isActive());
    EXPECT_NEAR(s->getParticleCount(), 50, 1);

    s->stopSystem();
    host.advance(0.5);
    EXPECT_NEAR(s->getParticleCount(), 25, 1);  // no new ones; the older half has died
    // 1.02 s after the stop, just past the one-second life of a particle born in the last emitting
    // frame.
    host.advance(0.52);
    EXPECT_TRUE(s->isFinished());
    EXPECT_EQ(s->getParent(), scene);  // not asked to remove itself

    // A finished system can be reused: emission starts again from an empty pool, and 0.2 s at 50 a
    // second gives 10 particles.
    s->resetSystem();
    EXPECT_TRUE(s->isActive());
    host.advance(0.2);
    EXPECT_NEAR(s->getParticleCount(), 10, 1);

    s->setAutoRemoveOnFinish(true);
    s->resetSystem();  // kills the living ones at once
    // Stopped before any frame has run, the system has neither particles nor emission left, so the
    // next frame counts it as finished and removes it.
    s->stopSystem();
    host.frame();
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

// The expected count is the smallest of three limits: rate x time emitted, rate x life, and the
// cap. At 50 a second with lives of 0.5 s it settles at 25 however long it runs, and 1000 a second
// stops at a cap of 30.
TEST_F(ParticleTest, TheCountFollowsTheRateAndNeverExceedsTheCap) {
    struct Case {
        const char* name;
        ValueMap changes;
        double seconds;
        int expected;
    };
    const Case cases[] = {
        {"50 a second for 1 s", {{"particleLifespan", 10.0}, {"maxParticles", 1000}}, 1.0, 50},
        {"steady state: rate x life", {{"particleLifespan", 0.5}, {"maxParticles", 1000}}, 2.0, 25},
        {"capped", {{"emissionRate", 1000.0}, {"maxParticles", 30}}, 1.0, 30},
        {"no rate: cap / life", {{"emissionRate", Value()}, {"maxParticles", 40}, {"particleLifespan", 2.0}}, 1.0, 20},
        {"duration 0.5 s at 40 a second",
         {{"emissionRate", 40.0}, {"duration", 0.5}, {"particleLifespan", 10.0}},
         2.0,
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueMap d = plain(c.changes);
        // Null in the table stands for "no such key", since plain() always sets a rate. The
        // derived rate is then 40 / 2 s = 20 a second.
        if (d["emissionRate"].isNull()) d.erase("emissionRate");
        ParticleSystem* s = add(d);
        const int cap = s->getDefinition().maxParticles;
        // Rounding matters: 0.02f is slightly below 0.02, so 1.0 / kFrame is a little over 50, and
        // an unrounded comparison would run a 51st frame.
        for (int frame = 0; frame < std::lround(c.seconds / kFrame); ++frame) {
            host.frame();
            ASSERT_LE(s->getParticleCount(), cap);
        }
        EXPECT_NEAR(s->getParticleCount(), c.expected, 1);
        s->removeFromParent();
    }
}

// ---- Motion ----

TEST_F(ParticleTest, GravityModeMovesAlongTheAngleUnderGravity) {
    const Vec2 g(0, -40);
    ParticleSystem* s = add(plain({{"maxParticles", 1},
                                   {"particleLifespan", 10.0},
                                   {"angle", 30.0},
                                   {"speed", 100.0},
                                   {"gravityx", g.x},
                                   {"gravityy", g.y}}));
    host.advance(1.0);
    const State p = oldest(s);
    // The particle's own age. It is born on a frame after the start, so the second advanced above
    // would be slightly too long. The same subtraction appears in the other motion tests.
    const float t = 10 - p.timeLeft;
    const float a = 30 * static_cast<float>(M_PI) / 180;
    // The textbook curve v t + g t² / 2. At t = 1 it gives about (86.6, 50 - 20 = 30).
    const Vec2 expected = Vec2(std::cos(a), std::sin(a)) * 100 * t + g * (t * t / 2);
    // Frame-by-frame integration is off by at most |g| t dt / 2 from the exact curve.
    EXPECT_NEAR(p.position.x, expected.x, 0.01);
    // At one second the allowance is 40 x 1 x 0.02 / 2 = 0.4, plus a little for rounding. Gravity
    // has no x part, so x needs no such allowance.
    EXPECT_NEAR(p.position.y, expected.y, 40 * t * kFrame / 2 + 0.01);
    // Makes sure the particle has flown for nearly the whole second. For a newborn one the
    // comparisons above would hold whatever the motion.
    EXPECT_GT(t, 0.9f);
}

TEST_F(ParticleTest, RadialAndTangentialAccelerationsActAboutTheOrigin) {
    // Emitted towards +x at 100 a second: radial acceleration works along +x, tangential along +y.
    struct Case {
        double radial, tangential;
        int alongX;  // sign of (x - 100 t)
        int alongY;  // sign of y
    };
    // With radial 200, half a second adds roughly 200 x 0.5² / 2 = 25 units along x, far beyond
    // the 0.5 that counts as zero below.
    const Case cases[] = {{0, 0, 0, 0}, {200, 0, 1, 0}, {-200, 0, -1, 0}, {0, 200, -1, 1}, {0, -200, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radial " << c.radial << ", tangential " << c.tangential);
        ParticleSystem* s = add(plain({{"maxParticles", 1},
                                       {"particleLifespan", 10.0},
                                       {"speed", 100.0},
                                       {"radialAcceleration", c.radial},
                                       {"tangentialAcceleration", c.tangential}}));
        host.advance(0.5);
        const State p = oldest(s);
        const float t = 10 - p.timeLeft;
        // Distance gained or lost against flying straight on at 100 a second.
        const float dx = p.position.x - 100 * t;
        // Turning sideways costs some of the straight-ahead distance, hence -1 along x for the tangential cases.
        EXPECT_EQ((dx > 0.5f) - (dx < -0.5f), c.alongX) << "dx " << dx;
        // The difference of the two comparisons is the sign, 1, 0 or -1, with everything within
        // 0.5 of zero counted as 0.
        EXPECT_EQ((p.position.y > 0.5f) - (p.position.y < -0.5f), c.alongY) << "y " << p.position.y;
        s->removeFromParent();
    }
}

// In this mode the position follows from a radius and an angle, so both are compared with exact
// formulas and no allowance for the frame step is needed.
TEST_F(ParticleTest, RadiusModeKeepsParticlesOnTheirCircle) {
    struct Case {
        double startRadius, endRadius, degreesPerSecond;
    };
    const Case cases[] = {{50, 50, 90}, {50, 0, -45}, {20, -1, 180}};  // -1: keeps the start radius
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startRadius << " -> " << c.endRadius << " at " << c.degreesPerSecond);
        ParticleSystem* s = add(plain({{"emitterType", 1},
                                       {"maxParticles", 1},
                                       {"particleLifespan", 1.0},
                                       {"angle", 0.0},
                                       {"maxRadius", c.startRadius},
                                       {"minRadius", c.endRadius},
                                       {"rotatePerSecond", c.degreesPerSecond}}));
        host.advance(0.6);
        const State p = oldest(s);
        // With a life of one second, the age is also the fraction of life used up, which drives
        // the radius.
        const double t = 1 - p.timeLeft;
        const double end = c.endRadius < 0 ? c.startRadius : c.endRadius;
        // The radius moves linearly: from 50 to 0 it is about 50 - 50 x 0.6 = 20 after 0.6 s.
        EXPECT_NEAR(p.position.length(), c.startRadius + (end - c.startRadius) * t, 1e-3);
        const double angle = c.degreesPerSecond * t * M_PI / 180;
        // atan2 answers between -pi and pi, and std::remainder folds the expected angle into the
        // same range. The fastest case turns about 180 x 0.6 = 108 degrees.
        EXPECT_NEAR(std::atan2(p.position.y, p.position.x), std::remainder(angle, 2 * M_PI), 1e-3);
        s->removeFromParent();
    }
    // With a spread of angles, every particle still lies on the circle.
    ParticleSystem* s = add(plain({{"emitterType", 1},
                                   {"angleVariance", 180.0},
                                   {"maxRadius", 30.0},
                                   {"minRadius", 30.0},
                                   {"rotatePerSecond", 60.0}}));
    host.advance(0.5);
    // Around 25 particles exist after half a second. Without this check an empty list would let
    // the loop below pass without testing anything.
    ASSERT_GT(s->getParticleCount(), 20);
    for (const State& p : s->getParticles()) EXPECT_NEAR(p.position.length(), 30, 1e-3);
}

// The speed set on the system overrides the definition's for particles born later. With the angle
// at 0 they fly along +x, so x is simply speed x age.
TEST_F(ParticleTest, SetSpeedChangesHowFarNewParticlesTravel) {
    struct Case {
        float speed;  // < 0: the definition's own (10)
        float expected;
    };
    const float boardWidth = 700;
    // Zero is a speed like any other and must leave the particle at the origin. Only a negative
    // entry means that setSpeed is not called.
    const Case cases[] = {{-1, 10}, {40, 40}, {0.03f * boardWidth, 21}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        ParticleSystem* s = add(plain({{"maxParticles", 1}, {"particleLifespan", 10.0}, {"speed", 10.0}}));
        if (c.speed >= 0) s->setSpeed(c.speed);
        EXPECT_FLOAT_EQ(s->getSpeed(), c.expected);
        host.advance(1.0);
        const State p = oldest(s);
        EXPECT_NEAR(p.position.x, c.expected * (10 - p.timeLeft), 1e-3);
        s->removeFromParent();
    }
    // Particles already flying keep the speed they were given.
    ParticleSystem* s = add(plain({{"maxParticles", 1}, {"particleLifespan", 10.0}, {"speed", 10.0}}));
    host.advance(0.5);
    // The pool holds one particle, and it was born before this call, so the one examined below
    // must still have the old speed of 10.
    s->setSpeed(500);
    host.advance(0.5);
    const State p = oldest(s);
    EXPECT_NEAR(p.position.x, 10 * (10 - p.timeLeft), 1e-3);
}

// ---- Appearance ----

TEST_F(ParticleTest, ColourSizeAndSpinGoFromStartToFinishOverLife) {
    struct Case {
        double finishSize;
        double expectedFinishSize;
    };
    for (const Case& c : {Case{30, 30}, Case{-1, 10}}) {
        SCOPED_TRACE(c.finishSize);
        // Colour parts left out of the dictionary count as 1. Red therefore runs from 1 to 0, blue
        // from 0 to 1, and alpha from 1 to 0, while green is given as 0 at both ends.
        ParticleSystem* s = add(plain({{"maxParticles", 1},
                                       {"startColorGreen", 0.0},
                                       {"startColorBlue", 0.0},
                                       {"finishColorRed", 0.0},
                                       {"finishColorGreen", 0.0},
                                       {"finishColorAlpha", 0.0},
                                       {"finishParticleSize", c.finishSize},
                                       {"rotationStart", 0.0},
                                       {"rotationEnd", 90.0}}));
        // Samples at about 0.3, 0.6 and 0.9 s, all within the single particle's one-second life. A
        // longer run would pick up its successor.
        for (int step = 0; step < 3; ++step) {
            host.advance(0.3);
            const State p = oldest(s);
            const float f = 1 - p.timeLeft;  // fraction of the one-second life
            EXPECT_NEAR(p.color.r, 1 - f, 1e-3);
            EXPECT_NEAR(p.color.g, 0, 1e-3);
            EXPECT_NEAR(p.color.b, f, 1e-3);
            EXPECT_NEAR(p.color.a, 1 - f, 1e-3);
            // Halfway through, a finish size of 30 gives 10 + 20 x 0.5 = 20, while -1 leaves the
            // size at 10 throughout.
            EXPECT_NEAR(p.size, 10 + (c.expectedFinishSize - 10) * f, 1e-3);
            EXPECT_NEAR(p.rotation, 90 * f, 1e-3);
        }
        s->removeFromParent();
    }
}

// Keeps the vertices of the last frame.
class RecordingRenderer : public Renderer {
public:
    std::vector<Vertex> vertices;

protected:
    // The span is only a view of the renderer's data, so the vertices are copied. Each submit
    // replaces the ones before, so the test must draw just what it wants to inspect.
    void submit(std::span<const Vertex> v, std::span<const Command>) override { vertices.assign(v.begin(), v.end()); }
};

TEST_F(ParticleTest, EachParticleIsATurnedSquareOfItsSizeAndColour) {
    RecordingRenderer recorder;
    // From here the director draws into the recorder instead of the host's renderer. It is
    // switched back at the end because the recorder is a local object.
    Director::getInstance()->setRenderer(&recorder);
    ParticleSystem* s = add(
        plain({{"maxParticles", 1}, {"startParticleSize", 20.0}, {"rotationEnd", 90.0}, {"finishColorAlpha", 0.0}}));
    s->setPosition(100, 80);
    s->setOpacity(128);  // the system's displayed opacity scales the particles'
    host.advance(0.52);  // half its life: spin 45 degrees clockwise, alpha 0.5
    const State p = oldest(s);
    // The particle is born one frame in, so 0.52 s on the clock makes it 0.5 s old. All the
    // numbers below rest on this, hence the hard stop.
    ASSERT_NEAR(p.timeLeft, 0.5f, 1e-4);
    Director::getInstance()->drawScene();
    ASSERT_EQ(recorder.vertices.size(), 4u);

    // Turned 45 degrees clockwise, the square's corners point left, down, up and right at half its diagonal.
    const float d = 10 * std::sqrt(2.0f);
    const Vec2 c(100, 80);
    // Half the side is 10, so half the diagonal is 10 x 1.414 = 14.14. The bottom left corner
    // (-10, -10), turned 45 degrees clockwise, lands at (-14.14, 0).
    const Vec2 expected[4] = {c + Vec2(-d, 0), c + Vec2(0, -d), c + Vec2(0, d), c + Vec2(d, 0)};  // bl br tl tr
    // v is 0 at the top of the picture and 1 at the bottom, so the bottom corners come with v = 1.
    const Vec2 uv[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& v = recorder.vertices[static_cast<std::size_t>(i)];
        EXPECT_NEAR(v.x, expected[i].x, 1e-3);
        EXPECT_NEAR(v.y, expected[i].y, 1e-3);
        EXPECT_EQ(Vec2(v.u, v.v), uv[i]);
        // Straight alpha 0.5 x 128/255 = 64; the vertex colour is premultiplied: white x 64/255.
        EXPECT_NEAR(v.a, 64, 1);
        EXPECT_NEAR(v.r, 64, 1);
    }
    Director::getInstance()->setRenderer(host.renderer());
}

TEST_F(ParticleTest, EverySystemDrawsInOneCall) {
    dir.writePng("spark.png", test::filled(4, 4, Color4B(255, 200, 0, 255)));
    ParticleSystem* a = add(plain({{"maxParticles", 300}, {"emissionRate", 1000.0}}));
    // A different texture and blend mode keep the two systems from sharing a call, so exactly two
    // calls are expected, however many quads each has.
    ParticleSystem* b = add(plain({{"textureFileName", "spark.png"}, {"blendFuncDestination", 1}}));
    host.advance(0.5);
    // 1000 a second for half a second would make 500, so this system is pinned at its cap and
    // drawn with a full pool.
    ASSERT_EQ(a->getParticleCount(), 300);
    ASSERT_GT(b->getParticleCount(), 20);
    const Renderer::FrameStats stats = drawn();
    EXPECT_EQ(stats.drawCalls, 2);
    EXPECT_EQ(stats.quads, a->getParticleCount() + b->getParticleCount());
}

// ---- Textures ----

uint32_t crc32(const ValueData& data) {
    // The register starts with all bits set and is inverted at the end, as gzip's checksum
    // requires. Empty input gives 0.
    uint32_t crc = 0xffffffffu;
    for (uint8_t byte : data) {
        crc ^= byte;
        // Handles one bit per turn, lowest first. 0 - (crc & 1) is all ones when the low bit is
        // set and zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The checksum at the end of a zlib stream: `a` sums the bytes starting from 1, `b` sums the
// values of `a`. Reducing at each step keeps both far from overflow. The single byte 97 gives a =
// b = 98, so 0x00620062.
uint32_t adler32(const ValueData& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Deflate with stored (uncompressed) blocks: what a compressor writes for data that does not shrink.
ValueData storedDeflate(const ValueData& raw) {
    ValueData out;
    std::size_t at = 0;
    // The body runs once even for empty input, because a deflate stream needs a final block.
    do {
        // A stored block has a 16-bit length, so longer data is split: 70000 bytes become blocks
        // of 65535 and 4465.
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        // The lowest bit marks the final block. The zero bits above it say "stored" and pad to a
        // whole byte.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        // The length is repeated with its bits inverted, which readers use as a check. Three bytes
        // of data therefore start with 01 03 00 FC FF.
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    return out;
}

// A ten-byte header without optional fields, the deflate body, then the CRC and the length of the
// unpacked data.
ValueData gzipped(const ValueData& raw) {
    ValueData out{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
    const ValueData body = storedDeflate(raw);
    out.insert(out.end(), body.begin(), body.end());
    for (uint32_t word : {crc32(raw), static_cast<uint32_t>(raw.size())}) {
        // The gzip trailer is written lowest byte first, the opposite of zlib's below.
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(word >> (8 * k)));
    }
    return out;
}

ValueData zlibbed(const ValueData& raw) {
    // The two header bytes, read as one number, must be divisible by 31: 0x7801 = 30721 = 31 x
    // 991.
    ValueData out{0x78, 0x01};
    const ValueData body = storedDeflate(raw);
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t check = adler32(raw);
    // Highest byte first, as zlib stores its checksum.
    for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(check >> (8 * k)));
    return out;
}

class ParticleTextureTest : public ParticleTest {
protected:
    // A 3 x 5 PNG, opaque orange-red, as a file's bytes.
    ValueData pngBytes() {
        // Unequal sides would reveal swapped width and height, and 3 x 5 cannot be mistaken for
        // the 4 x 4 dot.png. The file lies in a subfolder under a name no definition asks for, so
        // it cannot stand in for an embedded picture.
        dir.writePng("made/source.png", test::filled(3, 5, Color4B(200, 40, 0, 255)));
        return FileUtils::getInstance()->getDataFromFile(dir.path("made/source.png"), FileKind::Picture);
    }
};

TEST_F(ParticleTextureTest, EmbeddedPicturesDecodeFromGzipZlibOrPlainData) {
    const ValueData png = pngBytes();
    ASSERT_GT(png.size(), 8u);
    struct Case {
        const char* name;
        ValueData data;
    };
    // None of these names exists as a file, so the picture has to come from the embedded data in
    // each of the three wrappings.
    const Case cases[] = {
        {"embedded_gzip.png", gzipped(png)}, {"embedded_zlib.png", zlibbed(png)}, {"embedded_plain.png", png}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The name still goes into the definition, because it becomes the key under which the
        // decoded picture is cached.
        const ValueMap d = plain({{"textureFileName", c.name}, {"textureImageData", base64Encode(c.data)}});
        ParticleSystem* s = add(d);
        Texture* t = s->getTexture();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getPixelsWide(), 3);
        EXPECT_EQ(t->getPixelsHigh(), 5);
        // The first two bytes are red and green of the first pixel. The picture is opaque, so they
        // come out as they went in.
        EXPECT_EQ(t->getPixels()[0], 200);
        EXPECT_EQ(t->getPixels()[1], 40);
        EXPECT_TRUE(log.lines().empty());
        // Cached under the file name: the next system of the same definition shares it.
        EXPECT_EQ(TextureCache::getInstance()->getTextureForKey(c.name), t);
        EXPECT_EQ(add(d)->getTexture(), t);
    }
}

// Whatever goes wrong with the picture, the system must be created and must say so exactly once.
// When the file is broken but the embedded picture is good, the picture is used and the line about
// the file still appears.
TEST_F(ParticleTextureTest, BrokenOrMissingPicturesLogOneLineAndParticlesStillDraw) {
    dir.writeText("broken.png", "this is not a picture");
    const std::string validEmbedded = base64Encode(gzipped(pngBytes()));
    struct Case {
        const char* what;
        const char* file;
        std::string embedded;
        const char* logged;
        bool hasTexture;
    };
    const Case cases[] = {
        {"missing file, nothing embedded", "absent.png", "", "no picture \"absent.png\"", false},
        {"not base64", "absent1.png", "@@@@", "absent1.png\" is not base64", false},
        {"corrupt gzip", "absent2.png", base64Encode({0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff, 1, 2, 3}),
         "absent2.png\" cannot be inflated", false},
        {"corrupt zlib", "absent3.png", base64Encode({0x78, 0x01, 0xff, 0xff}), "absent3.png\" cannot be inflated",
         false},
        {"not a picture", "absent4.png", base64Encode({'n', 'o', 't', ' ', 'p', 'n', 'g'}), "absent4.png", false},
        {"broken file, nothing embedded", "broken.png", "", "broken.png", false},
        {"broken file, picture embedded", "broken.png", validEmbedded, "broken.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases ask for broken.png with different embedded data, so nothing remembered from
        // the first may reach the second.
        TextureCache::getInstance()->removeAllTextures();
        LogCapture log;
        ParticleSystem* s = add(plain({{"textureFileName", c.file}, {"textureImageData", c.embedded}}));
        EXPECT_EQ(s->getTexture() != nullptr, c.hasTexture);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines()[0]);
        // Without a picture the particles are solid squares, still one draw call.
        host.advance(0.2);
        // 0.2 s at 50 a second. The exact count lets the quads below be compared with 10.
        ASSERT_EQ(s->getParticleCount(), 10);
        const Renderer::FrameStats stats = drawn();
        EXPECT_EQ(stats.drawCalls, 1);
        EXPECT_EQ(stats.quads, 10);
        s->removeFromParent();
    }
}

// Two pictures share the name dot.png: green 2 x 2 in fx, and white 4 x 4 at the root from the
// fixture. Cache key and width show which of them was taken.
TEST_F(ParticleTextureTest, APictureBesideTheDefinitionFileComesBeforeTheSearchPath) {
    dir.writePng("fx/dot.png", test::filled(2, 2, Color4B(0, 255, 0, 255)));  // beside the definition
    dir.writePlist("fx/effect.plist", plain());
    ParticleSystem* fromFile = ParticleSystem::createWithFile("fx/effect.plist");
    ASSERT_NE(fromFile->getTexture(), nullptr);
    // The cache key contains the folder, which keeps this picture apart from the one at the root.
    EXPECT_EQ(fromFile->getTexture(), TextureCache::getInstance()->getTextureForKey("fx/dot.png"));
    // A dictionary knows no folder: its picture comes from the search path (the white one at the root).
    ParticleSystem* fromDictionary = ParticleSystem::create(plain());
    ASSERT_NE(fromDictionary->getTexture(), nullptr);
    EXPECT_EQ(fromDictionary->getTexture()->getPixelsWide(), 4);
}

// The game's three effects, as committed, load with their pictures and without a complaint.
TEST_F(ParticleTest, TheGamesEffectsLoadWithTheirPictures) {
    const std::filesystem::path resources =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources";
    if (!std::filesystem::exists(resources / "particles")) GTEST_SKIP() << "no resources beside the tests";
    FileUtils::getInstance()->addSearchPath(resources.string());
    for (const char* file :
         {"particles/particle_bomb.plist", "particles/particle_crash.plist", "particles/particle_gold_tail.plist"}) {
        SCOPED_TRACE(file);
        // Each effect starts with an empty cache, so a picture loaded for an earlier one cannot
        // hide a failure here.
        TextureCache::getInstance()->removeAllTextures();
        LogCapture log;
        // As the game does: the dictionary is read once and handed over each time.
        const ValueMap definition = FileUtils::getInstance()->getValueMapFromFile(file);
        ParticleSystem* s = ParticleSystem::create(definition);
        EXPECT_NE(s->getTexture(), nullptr);
        EXPECT_NE(ParticleSystem::createWithFile(file)->getTexture(), nullptr);
        // The message is built only when the check fails, and then there is at least one line to
        // index.
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0];

        // The bomb's way: its own speed, removed when done; a bounded time either way for a finite effect.
        Node* board = Node::create();
        scene->addChild(board);
        s->setSpeed(0.03f * 700);
        s->setAutoRemoveOnFinish(true);
        board->addChild(s, 99);
        host.advance(0.3);
        EXPECT_GT(s->getParticleCount(), 0);
        const ParticleDefinition& d = s->getDefinition();
        // An effect that emits for ever does not finish by itself, so only finite ones are
        // awaited. The last particle is born by `duration` and lives at most base plus variance,
        // and the 0.3 s already run comes on top.
        if (d.duration >= 0) {
            host.advance(d.duration + d.life.base + d.life.variance);
            EXPECT_EQ(board->getChildrenCount(), 0u);
        }
        board->removeFromParent();
    }
}

// ---- Position types ----

TEST_F(ParticleTest, TrailsDependOnWhatMovesAndThePositionType) {
    // Free particles stay where they were born in the world, relative ones within the parent, and
    // grouped ones move with the system. A trail therefore appears only when something moves that
    // the particles are not attached to.
    struct Case {
        ParticlePositionType type;
        bool parentMoves;  // else the system moves within a still parent
        bool trail;
    };
    using T = ParticlePositionType;
    const Case cases[] = {{T::Free, true, true},  {T::Relative, true, false}, {T::Grouped, true, false},
                          {T::Free, false, true}, {T::Relative, false, true}, {T::Grouped, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type)
                                        << (c.parentMoves ? ", parent moves" : ", system moves"));
        Node* plane = Node::create();
        plane->setPosition(20, 100);
        scene->addChild(plane);
        // Lives of two seconds outlast the one second of movement, so all 50 particles are still
        // there to be measured.
        ParticleSystem* s = add(plain({{"particleLifespan", 2.0}, {"positionType", static_cast<int>(c.type)}}), plane);
        Node* mover = c.parentMoves ? plane : s;
        for (int frame = 0; frame < 50; ++frame) {  // 100 units a second along +x for 1 s
            // Moved before the frame runs, so each particle is born at the new place.
            mover->setPosition(mover->getPosition() + Vec2(2, 0));
            host.frame();
        }
        float lo = 1e9f, hi = -1e9f;
        for (const State& p : s->getParticles()) {
            // getParticles gives positions in the system's own space. In world space they can be
            // compared whichever node moved.
            const Vec2 world = s->convertToWorldSpace(p.position);
            EXPECT_NEAR(world.y, 100, 1e-3);
            lo = std::min(lo, world.x);
            hi = std::max(hi, world.x);
        }
        ASSERT_EQ(s->getParticleCount(), 50);
        if (c.trail) {
            // 50 births 2 units apart span 49 x 2 = 98. The newest lies at most one step from the
            // emitter, hence the 2.01 below.
            EXPECT_GT(hi - lo, 95);  // emitted along the whole path, 0.02 s apart
            EXPECT_NEAR(hi, s->convertToWorldSpace(Vec2()).x, 2.01);
        } else {
            EXPECT_NEAR(lo, s->convertToWorldSpace(Vec2()).x, 1e-3);  // all with the emitter
            EXPECT_NEAR(hi, lo, 1e-3);
        }
        plane->removeFromParent();
    }
}

TEST_F(ParticleTest, FreeParticlesStayPutWhenTheEmitterTurnsScalesOrChangesType) {
    Node* plane = Node::create();
    scene->addChild(plane);
    // Some speed in all directions spreads the particles around the emitter, so turning or scaling
    // the parent would shift them visibly if they followed it.
    ParticleSystem* s = add(plain({{"speed", 30.0}, {"angleVariance", 180.0}}), plane);
    for (int frame = 0; frame < 30; ++frame) {
        plane->setPosition(plane->getPosition() + Vec2(3, 1));
        host.frame();
    }
    // Converts afresh on every call with the nodes' current transforms, so calls before and after
    // a change can be compared. No frame runs in between, so index i stays the same particle.
    auto worldPlaces = [&] {
        std::vector<Vec2> out;
        for (const State& p : s->getParticles()) out.push_back(s->convertToWorldSpace(p.position));
        return out;
    };
    const std::vector<Vec2> before = worldPlaces();
    ASSERT_GT(before.size(), 20u);
    plane->setRotation(90);
    plane->setScale(2);
    std::vector<Vec2> after = worldPlaces();
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(after[i].near(before[i], 1e-2f)) << i;
    // Switching to grouped keeps them where they are; from then on they follow the emitter.
    s->setPositionType(ParticlePositionType::Grouped);
    after = worldPlaces();
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(after[i].near(before[i], 1e-2f)) << i;
    const Vec2 first = after[0];
    // Moved without running a frame: grouped particles must follow through the transform alone.
    plane->setPosition(plane->getPosition() + Vec2(50, 0));
    EXPECT_TRUE(worldPlaces()[0].near(first + Vec2(50, 0), 1e-2f));
}

// ---- Randomness ----

TEST_F(ParticleTest, TheSameStepsGiveTheSameParticlesAndLeaveRandAlone) {
    // Varies angle, speed, size, colour, place and life, so that a random draw made in a different
    // order shows up in at least one compared value.
    const ValueMap d = plain({{"angleVariance", 180.0},
                              {"speed", 40.0},
                              {"speedVariance", 20.0},
                              {"startParticleSizeVariance", 5.0},
                              {"startColorVarianceRed", 0.5},
                              {"sourcePositionVariancex", 10.0},
                              {"particleLifespanVariance", 0.3}});
    auto run = [&](uint64_t seed) {
        // Must come before the system is created: a system draws its seed from this sequence, and
        // restarting it gives the same first seed each time.
        ParticleSystem::restartSeedSequence(seed);
        ParticleSystem* s = add(d);
        host.advance(1.5);
        std::vector<State> out = s->getParticles();
        s->removeFromParent();
        return out;
    };
    std::srand(7);
    const int expectedRand = std::rand();
    // Reseeded so that the next rand() has to repeat the value just noted. A single rand() call
    // made by the particles would shift the sequence and fail the check below.
    std::srand(7);
    const std::vector<State> first = run(42);
    EXPECT_EQ(std::rand(), expectedRand);

    const std::vector<State> again = run(42);
    const std::vector<State> other = run(43);
    ASSERT_GT(first.size(), 30u);
    ASSERT_EQ(again.size(), first.size());
    int differing = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Compared exactly, without a tolerance: equal seeds and equal steps must give identical
        // numbers.
        EXPECT_EQ(again[i].position, first[i].position) << i;
        EXPECT_EQ(again[i].size, first[i].size) << i;
        EXPECT_EQ(again[i].color.r, first[i].color.r) << i;
        // Lives vary, so another seed may leave fewer particles alive, and the index is checked
        // against that list first.
        if (i < other.size() && !(other[i].position == first[i].position)) ++differing;
    }
    EXPECT_GT(differing, static_cast<int>(first.size()) / 2);  // another seed, other particles
}

// ---- Pixels ----

TEST(ParticlePixels, ParticlesColourTheFrameWhereTheyAre) {
    // Tolerance: 3 levels per channel (8-bit rounding of colour, premultiplying and blending).
    test::ResourceDir dir;
    HeadlessHost host(Size(200, 200), 200, 200, HeadlessDrawing::Offscreen);
    // Without a renderer that produces pixels there is nothing to compare, so the test is skipped
    // and not failed.
    if (host.renderer() == nullptr || !host.renderer()->drawsPixels()) GTEST_SKIP() << "no GL context here";
    Scene* scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
    dir.writePng("white.png", test::filled(8, 8, Color4B::white()));
    // Places one 20-unit square. Start and finish colours are the same, so the moment of the
    // capture does not affect the colour.
    auto system = [&](Vec2 at, float r, float g, unsigned blendDestination) {
        ParticleSystem* s =
            ParticleSystem::create(plain({{"maxParticles", 1},
                                          {"startParticleSize", 20.0},
                                          {"textureFileName", "white.png"},
                                          {"startColorRed", r},
                                          {"startColorGreen", g},
                                          {"startColorBlue", 0.0},
                                          {"finishColorRed", r},
                                          {"finishColorGreen", g},
                                          {"finishColorBlue", 0.0},
                                          {"blendFuncDestination", static_cast<int>(blendDestination)}}));
        s->setPosition(at);
        scene->addChild(s);
    };
    system(Vec2(60, 100), 1, 0, 771);
    system(Vec2(140, 100), 1, 0, 1);  // additive red and green on one spot make yellow
    system(Vec2(140, 100), 0, 1, 1);
    host.advance(0.1);
    Image frame;
    ASSERT_TRUE(host.capture(frame));
    // Coordinates ending in .5 are pixel centres, which avoids asking for a point on the border
    // between two pixels.
    EXPECT_TRUE(test::colorNear(test::pixelAt(frame, Vec2(60.5f, 100.5f)), Color3B{255, 0, 0}, 3));
    // Off the centre by 7.5 and 6.5, still within the half side of 10: the square is filled
    // towards its corners and is not a round spot.
    EXPECT_TRUE(test::colorNear(test::pixelAt(frame, Vec2(67.5f, 93.5f)), Color3B{255, 0, 0}, 3));
    EXPECT_TRUE(test::colorNear(test::pixelAt(frame, Vec2(140.5f, 100.5f)), Color3B{255, 255, 0}, 3));
    EXPECT_TRUE(test::colorNear(test::pixelAt(frame, Vec2(60.5f, 113.5f)), Color3B{0, 0, 0}, 3));   // 3 past the edge
    EXPECT_TRUE(test::colorNear(test::pixelAt(frame, Vec2(100.5f, 100.5f)), Color3B{0, 0, 0}, 3));  // between them
    // The host is destroyed when the test returns, so the textures are dropped while it still
    // exists.
    TextureCache::getInstance()->removeAllTextures();
}

}  // namespace
}  // namespace stage
