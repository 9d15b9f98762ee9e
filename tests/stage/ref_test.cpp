/*
 * Checks object lifetime under autorelease pools and holders, then property-list values and log
 * capture. The lifetime tests share one static count that the probe's constructor raises and its
 * destructor lowers, so each test must leave it at zero for the next. The pool is declared first
 * because objects made by create are handed to the current pool.
 */
#include <gtest/gtest.h>

#include "stage/base/log.h"
#include "stage/base/ref.h"
#include "stage/base/value.h"

namespace stage {
namespace {

class Probe : public Ref {
public:
    static int alive;
    Probe() { ++alive; }
    ~Probe() override { --alive; }
    // The argument given to create arrives here, and the result decides whether the object goes to
    // the pool or is destroyed.
    bool init(bool succeed) { return succeed; }
};
int Probe::alive = 0;

TEST(Ref, CreateAutoreleasesOnSuccessAndDestroysOnFailure) {
    AutoreleasePool pool;
    Probe* made = create<Probe>(true);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(pool.contains(made));
    EXPECT_EQ(Probe::alive, 1);

    EXPECT_EQ(create<Probe>(false), nullptr);
    EXPECT_EQ(Probe::alive, 1) << "a failed creation step must destroy the object at once";

    pool.drain();
    EXPECT_EQ(Probe::alive, 0);
}

TEST(Ref, HolderKeepsObjectsAliveAcrossADrain) {
    AutoreleasePool pool;
    Holder<Probe> held(create<Probe>(true));
    // Two copies in the list and held itself make the 3 references checked after the drain, when
    // the pool's own is gone.
    std::vector<Holder<Probe>> list{held, held};
    pool.drain();
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(held->referenceCount(), 3u);
    list.clear();
    held.reset();
    EXPECT_EQ(Probe::alive, 0);
}

TEST(Ref, ScopedPoolsNestAndDrainOnExit) {
    AutoreleasePool outer;
    Probe* kept = create<Probe>(true);
    {
        AutoreleasePool inner;
        create<Probe>(true);
        // One object waits in the outer pool and one in the inner.
        EXPECT_EQ(Probe::alive, 2);
    }
    EXPECT_EQ(Probe::alive, 1) << "the inner pool drains only what was added while it was current";
    EXPECT_TRUE(outer.contains(kept));
}

TEST(Value, ConvertsBetweenPropertyListTypes) {
    ValueMap dict{{"n", Value(42)},
                  {"s", Value("17")},
                  {"r", Value(2.5)},
                  {"b", Value(true)},
                  {"big", Value("99999999999999999999")},
                  {"list", Value(ValueVector{Value(1), Value("x")})}};
    Value v(dict);
    EXPECT_EQ(v.type(), Value::Type::Dictionary);
    EXPECT_EQ(v["n"].asInt(), 42);
    EXPECT_EQ(v["s"].asInt(), 17);
    EXPECT_FLOAT_EQ(v["r"].asFloat(), 2.5f);
    // The fraction is dropped: 2.5 reads as 2.
    EXPECT_EQ(v["r"].asInt(), 2);
    EXPECT_TRUE(v["b"].asBool());
    EXPECT_EQ(v["big"].asInt(), 2147483647) << "out of range text saturates instead of overflowing";
    EXPECT_EQ(v["list"].asArray().size(), 2u);
    EXPECT_TRUE(v["missing"].isNull());
    EXPECT_EQ(v["missing"].asString(), "");
    EXPECT_TRUE(v["n"].asDict().empty()) << "a scalar read as a dictionary is empty, not a crash";
}

TEST(Log, CaptureSeesFormattedLines) {
    LogCapture capture;
    log("bad logic!!!!!!!(%d, %d)", 4, 57);
    logTagged("main", "launched %s", "ok");
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0], "bad logic!!!!!!!(4, 57)");
    EXPECT_EQ(capture.lines()[1], "main: launched ok");
    // Far longer than a usual line buffer, so a fixed-size one would show.
    std::string longText(2000, 'x');
    log("%s", longText.c_str());
    EXPECT_EQ(capture.lines()[2].size(), 2000u) << "long lines are not cut";
}

}  // namespace
}  // namespace stage
