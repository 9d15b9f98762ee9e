/*
 * Checks that each PlatformHandler call reaches the host method of the same name, class and
 * signature, and that the host's answer comes back unchanged. The tests register lambdas with
 * HostBridge in place of the host's methods, make the call, then look at the result and at what
 * the lambdas recorded. Two tables pair method names with the functions that call them, and
 * several tests loop over them, so a new call of either kind is covered by adding a row.
 * Registrations are shared by the whole process, so they are cleared around each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformHandler.h"
#include "stage/base/log.h"
#include "stage/system/host_bridge.h"

namespace {

using stage::HostBridge;

// Class name in the slash form JNI uses. It is part of the lookup: a method registered under
// another class is not found, even when its own name matches.
constexpr const char* kHost = "com/moql/pinebridge/PlatformHandler";

// Every test runs on the in-process transport with nothing registered at first.
class PlatformHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostBridge::setJavaVM(nullptr);
        HostBridge::clearRegistrations();
    }
    // The registered lambdas hold references to locals of the test body, which are gone by now.
    // Left in place, they could be called by a later test through dangling references.
    void TearDown() override { HostBridge::clearRegistrations(); }
};

// The name is what the host registers and the function is the call under test. They are kept apart
// so a test can register under one and call through the other.
struct Query {
    const char* method;
    std::function<bool()> ask;
};

const std::vector<Query>& booleanQueries() {
    static const std::vector<Query> queries = {
        {"isShowSplashScene", PlatformHandler::isShowSplashScene},
        {"isBangsScreen", PlatformHandler::isBangsScreen},
        {"isShowBanner", PlatformHandler::isShowBanner},
        {"isCanHoldBanner", PlatformHandler::isCanHoldBanner},
        {"isShowRateGameBtn", PlatformHandler::isShowRateGameBtn},
        {"isShowAboutBtn", PlatformHandler::isShowAboutBtn},
        {"isShowMoreGameBtn", PlatformHandler::isShowMoreGameBtn},
    };
    return queries;
}

struct Action {
    const char* method;
    std::function<void()> run;
};

const std::vector<Action>& voidCalls() {
    static const std::vector<Action> calls = {
        {"showInterstitialAd", PlatformHandler::showInterstitialAd},
        {"rateGame", PlatformHandler::rateGame},
        {"showAbout", PlatformHandler::showAbout},
        {"showMoreGame", PlatformHandler::showMoreGame},
        {"showExitView", PlatformHandler::showExitView},
    };
    return calls;
}

TEST_F(PlatformHandlerTest, BooleanQueriesReturnTheHostsAnswerFromTheirOwnMethod) {
    for (const Query& query : booleanQueries()) {
        SCOPED_TRACE(query.method);
        // Both answers are needed: with true alone, a query that returned true without asking the
        // host would pass.
        for (bool answer : {true, false}) {
            // The lambdas of the previous round refer to its own asked counter, which has gone out
            // of scope, so they must go before new ones are set.
            HostBridge::clearRegistrations();
            // Every other query answers the opposite, so a call that reached the wrong method shows.
            int asked = 0;
            for (const Query& other : booleanQueries()) {
                // Compares the text, since == on two const char pointers would compare addresses.
                if (std::string(other.method) == query.method) {
                    HostBridge::registerBoolean(kHost, other.method, [&asked, answer] {
                        ++asked;
                        return answer;
                    });
                } else {
                    HostBridge::registerBoolean(kHost, other.method, [answer] { return !answer; });
                }
            }
            EXPECT_EQ(query.ask(), answer);
            EXPECT_EQ(asked, 1);
        }
    }
}

TEST_F(PlatformHandlerTest, AgeTextComesAsTheHostGivesItAndNullReadsEmpty) {
    std::optional<std::string> answer = "12+";
    // The lambda reads answer by reference, so the assignments below change what the host says
    // without registering again. A text remembered from the first call would fail the later
    // checks.
    HostBridge::registerString(kHost, "getGameAgeStr", [&answer] { return answer; });
    EXPECT_EQ(PlatformHandler::getGameAgeStr(), "12+");
    answer = "\xe9\x80\x82\xe9\xbe\x84 16+";  // UTF-8 passes through unchanged
    EXPECT_EQ(PlatformHandler::getGameAgeStr(), *answer);
    answer = std::nullopt;
    EXPECT_EQ(PlatformHandler::getGameAgeStr(), "");
}

TEST_F(PlatformHandlerTest, VoidCallsReachTheirMethodOnce) {
    std::vector<std::string> made;
    for (const Action& call : voidCalls()) {
        // The name is copied into the lambda, while made is shared by all of them, so one list
        // shows which methods were reached and in what order.
        HostBridge::registerVoid(kHost, call.method,
                                 [&made, name = std::string(call.method)] { made.push_back(name); });
    }
    std::vector<std::string> expected;
    for (const Action& call : voidCalls()) {
        call.run();
        expected.push_back(call.method);
        // The whole list is compared after each call, so a missing, doubled or misdirected call
        // fails at the step that made it. After the second call it must be showInterstitialAd,
        // rateGame.
        EXPECT_EQ(made, expected);
    }
}

TEST_F(PlatformHandlerTest, BannerVisibilityPassesItsArgument) {
    std::vector<bool> seen;
    HostBridge::registerVoidBool(kHost, "setBannerAdVisible", [&seen](bool visible) { seen.push_back(visible); });
    PlatformHandler::setBannerAdVisible(true);
    PlatformHandler::setBannerAdVisible(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(PlatformHandlerTest, AHostWithoutTheMethodsGivesFalseEmptyAndNothing) {
    // Capture has to begin before the calls, as the last check needs the lines they log. The
    // fixture has left nothing registered, so each lookup here fails.
    stage::LogCapture log;
    for (const Query& query : booleanQueries()) EXPECT_FALSE(query.ask()) << query.method;
    EXPECT_EQ(PlatformHandler::getGameAgeStr(), "");
    for (const Action& call : voidCalls()) call.run();
    PlatformHandler::setBannerAdVisible(true);
    EXPECT_FALSE(log.lines().empty()) << "the bridge reports failed lookups";
}

TEST_F(PlatformHandlerTest, AnswersUnderAnotherSignatureOrClassAreNotUsed) {
    // The same names with the wrong kind, or on another class, must not be mistaken for the host's methods.
    HostBridge::registerString(kHost, "isShowSplashScene", [] { return std::optional<std::string>("true"); });
    // This one has the right name and signature and answers true, so the false expected below can
    // only come from the class not matching.
    HostBridge::registerBoolean("com/other/PlatformHandler", "isShowBanner", [] { return true; });
    HostBridge::registerBoolean(kHost, "getGameAgeStr", [] { return true; });
    int wrongKind = 0;
    // Registered without the bool argument. The counter must stay at 0, which shows that the
    // signature is part of the match for void methods too.
    HostBridge::registerVoid(kHost, "setBannerAdVisible", [&wrongKind] { ++wrongKind; });
    EXPECT_FALSE(PlatformHandler::isShowSplashScene());
    EXPECT_FALSE(PlatformHandler::isShowBanner());
    EXPECT_EQ(PlatformHandler::getGameAgeStr(), "");
    PlatformHandler::setBannerAdVisible(true);
    EXPECT_EQ(wrongKind, 0);
}

// Calls the functions the host calls into, with a null environment and class, and expects no
// effect. Each table method and the banner call count into hostCalls, so a call back to one of
// them would show.
TEST_F(PlatformHandlerTest, HostEntryPointsIgnoreEveryCall) {
    int hostCalls = 0;
    for (const Query& query : booleanQueries()) {
        // Counts the call and answers true in one expression, since a boolean method has to return
        // something.
        HostBridge::registerBoolean(kHost, query.method, [&hostCalls] { return ++hostCalls > 0; });
    }
    for (const Action& call : voidCalls()) HostBridge::registerVoid(kHost, call.method, [&hostCalls] { ++hostCalls; });
    HostBridge::registerVoidBool(kHost, "setBannerAdVisible", [&hostCalls](bool) { ++hostCalls; });
    stage::LogCapture log;
    for (jboolean flag : {JNI_TRUE, JNI_FALSE}) {
        // Three results with two flags make six reward calls, so no pairing of these values is
        // left untried.
        for (jint result : {0, 1, -1}) {
            Java_com_moql_pinebridge_PlatformHandler_rewardAdHandle(nullptr, nullptr, result, flag);
        }
        Java_com_moql_pinebridge_PlatformHandler_interstitialAdReady(nullptr, nullptr, flag);
        Java_com_moql_pinebridge_PlatformHandler_rewardAdReady(nullptr, nullptr, flag);
    }
    EXPECT_EQ(hostCalls, 0);
    // The age text has no registration here, so asking for it would leave the count at 0 but log a
    // failed lookup. The empty log covers that case.
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
