/*
 * Checks how HostBridge answers calls from its table of registered callbacks when no Java VM is
 * set, and how UTF-16 text is turned into UTF-8. A test registers a callback under a class path
 * and a method name, looks it up with a JNI signature, and calls the StaticMethod it gets back. A
 * lookup or call that fails must give a plain failure value, false, nullopt or nothing at all, and
 * leave a line in the log. The table is static and shared by the process, so the fixture empties
 * it around each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "stage/base/log.h"
#include "stage/system/host_bridge.h"
#include "stage/system/host_bridge_utf.h"

namespace stage {
namespace {

const std::string kHost = "com/moql/pinebridge/PlatformHandler";

// Puts the bridge into the state these tests need: no VM, so lookups go to the table, and a table
// without answers.
class HostBridgeTable : public ::testing::Test {
protected:
    void SetUp() override {
        // With a VM set, lookups would no longer depend on the registered answers alone.
        HostBridge::setJavaVM(nullptr);
        HostBridge::clearRegistrations();
    }
    // Many callbacks hold references to local variables of the test, which are gone by now, so
    // they must not stay registered.
    void TearDown() override { HostBridge::clearRegistrations(); }
};

TEST_F(HostBridgeTable, EachCallKindReturnsTheRegisteredAnswer) {
    bool banner = true;
    // Captured by reference, so changing banner between two calls shows that the callback is run
    // for each call and its answer is not remembered.
    HostBridge::registerBoolean(kHost, "isShowBanner", [&] { return banner; });
    std::vector<std::string> calls;
    HostBridge::registerVoid(kHost, "showInterstitialAd", [&] { calls.push_back("showInterstitialAd"); });
    HostBridge::registerVoidBool(kHost, "setBannerAdVisible", [&](bool visible) {
        calls.push_back(visible ? "setBannerAdVisible(true)" : "setBannerAdVisible(false)");
    });

    // In a JNI signature the arguments stand in brackets before the result: "()Z" takes nothing
    // and returns a boolean, "(Z)V" takes a boolean and returns nothing.
    EXPECT_TRUE(HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z").callBoolean());
    banner = false;
    EXPECT_FALSE(HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z").callBoolean());

    HostBridge::findStaticMethod(kHost, "showInterstitialAd", "()V").callVoid();
    HostBridge::findStaticMethod(kHost, "setBannerAdVisible", "(Z)V").callVoid(true);
    HostBridge::findStaticMethod(kHost, "setBannerAdVisible", "(Z)V").callVoid(false);
    // Comparing the whole list checks the order, the argument passed on and that each call ran its
    // callback once.
    EXPECT_EQ(calls, (std::vector<std::string>{"showInterstitialAd", "setBannerAdVisible(true)",
                                               "setBannerAdVisible(false)"}));
}

TEST_F(HostBridgeTable, StringAnswersArriveAsTheyWereGiven) {
    // The empty string and nullopt are both in the list because they must stay different answers.
    // The emoji lies outside the 16-bit range and takes two UTF-16 units, so it would show a
    // conversion that handles units one by one.
    const std::vector<std::optional<std::string>> answers = {"8+", "", "适龄提示：8岁以上",
                                                             "smile \xF0\x9F\x98\x80 end", std::nullopt};
    for (const auto& answer : answers) {
        // Each round registers the same method again, which replaces the answer of the round
        // before.
        HostBridge::registerString(kHost, "getGameAgeStr", [answer] { return answer; });
        HostBridge::StaticMethod method = HostBridge::findStaticMethod(kHost, "getGameAgeStr", "()Ljava/lang/String;");
        ASSERT_TRUE(method);
        EXPECT_EQ(method.callString(), answer);
    }
}

TEST_F(HostBridgeTable, FailedLookupsYieldFailureValuesAndAreLoggedOncePerMethod) {
    HostBridge::registerBoolean(kHost, "isShowBanner", [] { return true; });
    HostBridge::registerString(kHost, "getGameAgeStr", [] { return std::optional<std::string>("12+"); });
    HostBridge::registerVoid(kHost, "rateGame", [] {});

    struct Case {
        std::string classPath, name, signature, logged;
    };
    // The rows cover an unknown method, two known methods with the wrong signature and an unknown
    // class. For a wrong signature the log names the one that is registered.
    const std::vector<Case> cases = {
        {kHost, "isShowAboutBtn", "()Z", "no registered answer"},
        {kHost, "isShowBanner", "()V", "registered only as ()Z"},
        {kHost, "rateGame", "(Z)V", "registered only as ()V"},
        {"com/moql/pinebridge/Missing", "isShowBanner", "()Z", "no registered answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classPath + "." + c.name + c.signature);
        // A new capture for each row, so the count below belongs to that row alone.
        LogCapture capture;
        // Three lookups with four calls each must still leave a single line, so calls on an empty
        // method add nothing to the log.
        for (int attempt = 0; attempt < 3; ++attempt) {
            HostBridge::StaticMethod method = HostBridge::findStaticMethod(c.classPath, c.name, c.signature);
            EXPECT_FALSE(method);
            EXPECT_FALSE(method.callBoolean());
            EXPECT_EQ(method.callString(), std::nullopt);
            method.callVoid();
            method.callVoid(true);
        }
        ASSERT_EQ(capture.lines().size(), 1u) << "a failed lookup is logged once, not on every call";
        EXPECT_NE(capture.lines()[0].find(c.classPath + "." + c.name + c.signature), std::string::npos);
        EXPECT_NE(capture.lines()[0].find(c.logged), std::string::npos) << capture.lines()[0];
    }

    LogCapture afterClear;
    HostBridge::clearRegistrations();
    // This lookup already failed and was logged in the first row above. It gives a line again only
    // because clearing the table also forgets which failures were logged.
    EXPECT_FALSE(HostBridge::findStaticMethod(kHost, "isShowAboutBtn", "()Z"));
    EXPECT_EQ(afterClear.lines().size(), 1u) << "a new host configuration logs its failures afresh";
}

TEST_F(HostBridgeTable, AThrowingAnswerYieldsTheFailureValueAndLaterCallsWork) {
    bool fail = true;
    HostBridge::registerBoolean(kHost, "isShowBanner", [&] {
        if (fail) throw std::runtime_error("no network");
        return true;
    });
    HostBridge::registerString(kHost, "getGameAgeStr", [&]() -> std::optional<std::string> {
        // An int is not a std::exception, so a handler for that type alone would let it through to
        // the caller.
        if (fail) throw 42;
        return "3+";
    });
    int exits = 0;
    HostBridge::registerVoid(kHost, "showExitView", [&] {
        // Counted before the throw, so the failed run and the later good one together make two.
        ++exits;
        if (fail) throw std::logic_error("no view");
    });

    LogCapture capture;
    EXPECT_FALSE(HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z").callBoolean());
    EXPECT_EQ(HostBridge::findStaticMethod(kHost, "getGameAgeStr", "()Ljava/lang/String;").callString(), std::nullopt);
    HostBridge::findStaticMethod(kHost, "showExitView", "()V").callVoid();
    // One line for each of the three failed calls; the next check shows that the text of a
    // std::exception is part of it.
    EXPECT_EQ(capture.count("threw"), 3);
    EXPECT_TRUE(capture.contains("isShowBanner()Z threw no network"));

    fail = false;
    EXPECT_TRUE(HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z").callBoolean());
    EXPECT_EQ(HostBridge::findStaticMethod(kHost, "getGameAgeStr", "()Ljava/lang/String;").callString(), "3+");
    HostBridge::findStaticMethod(kHost, "showExitView", "()V").callVoid();
    EXPECT_EQ(exits, 2);
}

// The method found is valid, but each call must match its signature. Calling "()V" as a boolean,
// as a string or with a bool argument gives the failure value, leaves the callback alone and logs
// a line.
TEST_F(HostBridgeTable, ACallOfAnotherKindThanTheSignatureIsRefused) {
    int calls = 0;
    HostBridge::registerVoid(kHost, "showAbout", [&] { ++calls; });
    HostBridge::StaticMethod method = HostBridge::findStaticMethod(kHost, "showAbout", "()V");
    ASSERT_TRUE(method);

    LogCapture capture;
    EXPECT_FALSE(method.callBoolean());
    EXPECT_EQ(method.callString(), std::nullopt);
    method.callVoid(true);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(capture.count("showAbout()V called as"), 3);

    // The refused calls do not use the method up: the matching call still reaches the callback.
    method.callVoid();
    EXPECT_EQ(calls, 1);
}

TEST_F(HostBridgeTable, MethodsAreMovableAndEmptyOnceReleased) {
    int calls = 0;
    HostBridge::registerVoid(kHost, "showMoreGame", [&] { ++calls; });

    HostBridge::StaticMethod first = HostBridge::findStaticMethod(kHost, "showMoreGame", "()V");
    HostBridge::StaticMethod second = std::move(first);
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from method is defined to be empty
    // Calling an empty method does nothing, so the count comes from the second one alone.
    first.callVoid();
    ASSERT_TRUE(second);
    second.callVoid();
    EXPECT_EQ(calls, 1);

    // Covers move assignment into a method that was empty from the start, next to the move
    // construction above.
    HostBridge::StaticMethod assigned;
    assigned = std::move(second);
    assigned.callVoid();
    EXPECT_EQ(calls, 2);

    assigned.releaseClass();
    EXPECT_FALSE(assigned);
    assigned.callVoid();
    // Releasing a second time, when the method is already empty, must have no effect.
    assigned.releaseClass();
    EXPECT_EQ(calls, 2);
}

TEST_F(HostBridgeTable, RegisteringAgainReplacesTheAnswerButNotAHeldOne) {
    HostBridge::registerString(kHost, "getGameAgeStr", [] { return std::optional<std::string>("8+"); });
    // Looked up before the answer is replaced, so it must go on giving "8+" while new lookups give
    // "16+".
    HostBridge::StaticMethod held = HostBridge::findStaticMethod(kHost, "getGameAgeStr", "()Ljava/lang/String;");
    HostBridge::registerString(kHost, "getGameAgeStr", [] { return std::optional<std::string>("16+"); });
    EXPECT_EQ(HostBridge::findStaticMethod(kHost, "getGameAgeStr", "()Ljava/lang/String;").callString(), "16+");

    HostBridge::clearRegistrations();
    EXPECT_EQ(held.callString(), "8+") << "a found method keeps the answer it was found with";
    EXPECT_FALSE(HostBridge::findStaticMethod(kHost, "getGameAgeStr", "()Ljava/lang/String;"));
}

// Needs no fixture, because the conversion works on its arguments alone and does not touch the
// table.
TEST(HostBridgeUtf, Utf16BecomesUtf8WithLoneSurrogatesReplaced) {
    struct Case {
        const char* what;
        std::u16string utf16;
        std::string utf8;
    };
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give the unit D83D and its lower
    // ten, 0x200, give DE00. A unit without its partner becomes EF BF BD, the replacement
    // character. In the last row only the first high unit is replaced, as the second one pairs
    // with the low one. The literal before "a" is split because the hex escape would otherwise
    // take in the letter.
    const std::vector<Case> cases = {
        {"empty", u"", ""},
        {"ASCII", u"8+", "8+"},
        {"NUL stays a byte", std::u16string(1, u'\0'), std::string(1, '\0')},
        {"two-byte range ends", u"\u0080\u07ff", "\xC2\x80\xDF\xBF"},
        {"three-byte range ends and Chinese", u"\u0800\u4e2d\u6587\uffff",
         "\xE0\xA0\x80\xE4\xB8\xAD\xE6\x96\x87\xEF\xBF\xBF"},
        {"a surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"four-byte range ends", u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"high surrogate at the end", std::u16string(1, u'\xD83D'), "\xEF\xBF\xBD"},
        {"high surrogate before a letter", std::u16string{u'\xD83D', u'a'},
         "\xEF\xBF\xBD"
         "a"},
        {"pair in the wrong order", std::u16string{u'\xDE00', u'\xD83D'}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs, then a low", std::u16string{u'\xD83D', u'\xD83D', u'\xDE00'}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        // Units and length are passed on separately, so the NUL row is not cut short at its first
        // unit.
        std::vector<std::uint16_t> units(c.utf16.begin(), c.utf16.end());
        EXPECT_EQ(utf16ToUtf8(units.data(), units.size()), c.utf8) << c.what;
    }
}

}  // namespace
}  // namespace stage
