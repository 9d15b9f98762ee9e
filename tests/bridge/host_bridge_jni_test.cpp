// The bridge against a real Java VM running the host class. The VM checks every JNI call (-Xcheck:jni); each
// test fails on any warning it prints, such as a call made with an exception pending or leaked local references.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "java_host.h"
#include "stage/base/log.h"
#include "stage/system/host_bridge.h"

// The VM's own allocations live on in memory that the leak checker does not scan (its heap and metaspace are
// mapped, not allocated): only leaks from our code count.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjava.so\n"; }

namespace stage {
namespace {

using bridge_test::JavaHost;
using bridge_test::kHost;
using bridge_test::startVm;
using bridge_test::takeVmOutput;

// The JNI descriptor of a method without parameters that returns a String. JNI matches name and
// descriptor together, so the same name with another return type is a different, possibly absent,
// method.
const std::string kStringSignature = "()Ljava/lang/String;";

// The VM, the bridge's VM pointer and the host class outlive each test, so the fixture puts all
// three into a known state before a test and checks and undoes what the test left behind.
class HostBridgeJni : public ::testing::Test {
protected:
    // Starts the VM once, ahead of the tests. startVm keeps its result in a function static, so a
    // failed start stays null for the whole process and is not tried again.
    static void SetUpTestSuite() { ASSERT_NE(startVm(), nullptr) << "the Java VM did not start"; }

    // Fetches the JNIEnv of the test's own thread. GetEnv only answers for a thread that is
    // already attached, and the pointer is valid on that thread alone, so a worker thread must
    // never use env_.
    void SetUp() override {
        vm_ = startVm();
        ASSERT_NE(vm_, nullptr);
        ASSERT_EQ(vm_->GetEnv(reinterpret_cast<void**>(&env_), JNI_VERSION_1_6), JNI_OK);
        HostBridge::setJavaVM(vm_);
        host_ = std::make_unique<JavaHost>(env_);
        host_->reset();
        // Throws away whatever the VM printed up to here, the host's reset included, so that
        // TearDown judges only the output of the test itself.
        takeVmOutput();
    }

    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, in which case env_ may still be null
        // and there is nothing to check.
        if (!env_) return;
        // The check must come before ExceptionClear, which would hide the fault. The clear is
        // needed all the same: the VM is shared, and a pending exception would carry over into the
        // next test.
        EXPECT_FALSE(env_->ExceptionCheck()) << "the bridge left a Java exception pending";
        env_->ExceptionClear();
        EXPECT_EQ(takeVmOutput(), "") << "the VM's JNI checks complained";
        // The bridge's state is static, so the VM pointer and any answers registered by a test are
        // taken back here and do not reach later tests in the process.
        HostBridge::setJavaVM(nullptr);
        HostBridge::clearRegistrations();
    }

    JavaVM* vm_ = nullptr;
    JNIEnv* env_ = nullptr;
    std::unique_ptr<JavaHost> host_;
};

// Only looks the methods up and calls none. A renamed method or a changed parameter or return type
// on the Java side fails here with its name and descriptor.
TEST_F(HostBridgeJni, TheHostClassHasEveryMethodTheGameCalls) {
    const std::vector<std::pair<std::string, std::string>> methods = {
        {"isShowSplashScene", "()Z"},  {"getGameAgeStr", kStringSignature},
        {"isBangsScreen", "()Z"},      {"isShowBanner", "()Z"},
        {"isCanHoldBanner", "()Z"},    {"setBannerAdVisible", "(Z)V"},
        {"showInterstitialAd", "()V"}, {"isShowRateGameBtn", "()Z"},
        {"rateGame", "()V"},           {"isShowAboutBtn", "()Z"},
        {"showAbout", "()V"},          {"isShowMoreGameBtn", "()Z"},
        {"showMoreGame", "()V"},       {"showExitView", "()V"},
    };
    LogCapture capture;
    for (const auto& [name, signature] : methods) {
        EXPECT_TRUE(HostBridge::findStaticMethod(kHost, name, signature)) << name << signature;
    }
    // A failed lookup writes a log line, so an empty log confirms from a second side that all the
    // lookups succeeded.
    EXPECT_EQ(capture.lines().size(), 0u);
}

TEST_F(HostBridgeJni, BooleanQueriesReturnWhatTheHostAnswers) {
    const std::vector<std::string> queries = {"isShowSplashScene", "isBangsScreen",     "isShowBanner",
                                              "isCanHoldBanner",   "isShowRateGameBtn", "isShowAboutBtn",
                                              "isShowMoreGameBtn"};
    // Two alternating patterns, so that each query must read its own answer.
    for (bool firstValue : {true, false}) {
        // All seven answers are set before any is read. The first pass sets true, false, true and
        // so on, the second the reverse, so neighbours always differ and each query is seen giving
        // both values.
        bool value = firstValue;
        for (const std::string& query : queries) {
            host_->answer(query, value);
            value = !value;
        }
        // Restarts the alternation at the same value, so that the expected answers line up with
        // the ones just set.
        value = firstValue;
        for (const std::string& query : queries) {
            HostBridge::StaticMethod method = HostBridge::findStaticMethod(kHost, query, "()Z");
            ASSERT_TRUE(method) << query;
            EXPECT_EQ(method.callBoolean(), value) << query;
            value = !value;
        }
    }
}

// The result has to be standard UTF-8, not the modified form that JNI's own UTF functions use.
// There U+1F600 would be two three-byte surrogates instead of F0 9F 98 80, and a NUL would be the
// bytes C0 80 instead of a single zero. A surrogate without its partner has no UTF-8 form and
// arrives as U+FFFD, the bytes EF BF BD.
TEST_F(HostBridgeJni, TextArrivesAsUtf8) {
    struct Case {
        const char* what;
        std::u16string java;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {"ASCII", u"8+", "8+"},
        {"empty", u"", ""},
        {"Chinese", u"适龄提示：本游戏适合8岁以上", "适龄提示：本游戏适合8岁以上"},
        {"outside the basic plane", u"smile \U0001F600!", "smile \xF0\x9F\x98\x80!"},
        {"NUL inside", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"lone surrogate", std::u16string{u'x', u'\xD83D'}, "x\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        host_->answer("getGameAgeStr", &c.java);
        HostBridge::StaticMethod method = HostBridge::findStaticMethod(kHost, "getGameAgeStr", kStringSignature);
        ASSERT_TRUE(method);
        EXPECT_EQ(method.callString(), c.utf8) << c.what;
    }

    // A plain nullptr converts to the string pointer but not to bool, so this picks the text
    // overload and makes the host return a null reference.
    host_->answer("getGameAgeStr", nullptr);
    EXPECT_EQ(HostBridge::findStaticMethod(kHost, "getGameAgeStr", kStringSignature).callString(), std::nullopt)
        << "a null reference is no text, not an empty one";
}

// Void calls give nothing back, so the list the host records is the only evidence that they
// arrived, in this order and with these arguments.
TEST_F(HostBridgeJni, VoidCallsReachTheHost) {
    for (const char* action : {"showInterstitialAd", "rateGame", "showAbout", "showMoreGame", "showExitView"}) {
        HostBridge::findStaticMethod(kHost, action, "()V").callVoid();
    }
    HostBridge::findStaticMethod(kHost, "setBannerAdVisible", "(Z)V").callVoid(true);
    HostBridge::findStaticMethod(kHost, "setBannerAdVisible", "(Z)V").callVoid(false);
    EXPECT_EQ(host_->takeCalls(),
              (std::vector<std::string>{"showInterstitialAd", "rateGame", "showAbout", "showMoreGame", "showExitView",
                                        "setBannerAdVisible(true)", "setBannerAdVisible(false)"}));
}

TEST_F(HostBridgeJni, FailedLookupsFailQuietlyAndAreLoggedOnce) {
    // With a VM the registered answers are not consulted: the lookup is JNI's alone.
    HostBridge::registerBoolean(kHost, "isShowNothing", [] { return true; });
    struct Case {
        // The text in logged is the Java error that the log line has to name.
        std::string classPath, name, signature, logged;
    };
    // The first three cases miss by name, by return type and by parameters. JNI reports all three
    // as NoSuchMethodError, since the descriptor is part of the lookup. The last fails earlier, at
    // the class.
    const std::vector<Case> cases = {
        {kHost, "isShowNothing", "()Z", "NoSuchMethodError"},
        {kHost, "isShowBanner", "()Ljava/lang/String;", "NoSuchMethodError"},
        {kHost, "setBannerAdVisible", "()V", "NoSuchMethodError"},
        {"com/moql/pinebridge/NoSuchHandler", "isShowBanner", "()Z", "NoClassDefFoundError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classPath + "." + c.name + c.signature);
        // A fresh capture for each case: three attempts must add up to one line, while a different
        // method, descriptor or class still gets a line of its own.
        LogCapture capture;
        for (int attempt = 0; attempt < 3; ++attempt) {
            HostBridge::StaticMethod method = HostBridge::findStaticMethod(c.classPath, c.name, c.signature);
            EXPECT_FALSE(method);
            EXPECT_FALSE(env_->ExceptionCheck()) << "the lookup's exception must be cleared";
            // An empty handle may be called without a test first: it answers false or no text, and
            // void calls do nothing. Callers rely on this when the host lacks a method.
            EXPECT_FALSE(method.callBoolean());
            EXPECT_EQ(method.callString(), std::nullopt);
            method.callVoid();
            method.callVoid(false);
        }
        // Fatal on purpose, because the next two checks index the first line.
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_NE(capture.lines()[0].find(c.classPath + "." + c.name + c.signature), std::string::npos);
        EXPECT_NE(capture.lines()[0].find(c.logged), std::string::npos) << capture.lines()[0];
    }
    EXPECT_EQ(host_->takeCalls(), std::vector<std::string>{});
}

TEST_F(HostBridgeJni, AThrowingHostMethodYieldsTheFailureValueAndTheNextCallWorks) {
    // Both answers differ from the failure values false and nullopt, so the checks can tell a
    // thrown call from one that really returned.
    host_->answer("isShowBanner", true);
    const std::u16string age = u"12+";
    host_->answer("getGameAgeStr", &age);
    // One method for each shape of call: boolean, text, void, and void with an argument.
    for (const char* method : {"isShowBanner", "getGameAgeStr", "showAbout", "setBannerAdVisible"}) {
        host_->setFailing(method, true);
    }

    LogCapture capture;
    EXPECT_FALSE(HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z").callBoolean());
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_TRUE(HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z")) << "the lookup after a throw still works";
    EXPECT_EQ(HostBridge::findStaticMethod(kHost, "getGameAgeStr", kStringSignature).callString(), std::nullopt);
    HostBridge::findStaticMethod(kHost, "showAbout", "()V").callVoid();
    HostBridge::findStaticMethod(kHost, "setBannerAdVisible", "(Z)V").callVoid(true);
    // This method is not set to fail; it shows that a call made right after a throw still reaches
    // the host.
    HostBridge::findStaticMethod(kHost, "rateGame", "()V").callVoid();
    EXPECT_FALSE(env_->ExceptionCheck());
    // One line for each of the four throwing calls. The bare lookup of isShowBanner calls nothing
    // and so adds none.
    EXPECT_EQ(capture.count("java.lang.IllegalStateException"), 4);
    EXPECT_TRUE(capture.contains("isShowBanner()Z threw java.lang.IllegalStateException: isShowBanner failed"));
    // The two void methods are recorded although they threw, so the host notes a call before it
    // fails.
    EXPECT_EQ(host_->takeCalls(), (std::vector<std::string>{"showAbout", "setBannerAdVisible(true)", "rateGame"}));

    for (const char* method : {"isShowBanner", "getGameAgeStr", "showAbout", "setBannerAdVisible"}) {
        host_->setFailing(method, false);
    }
    EXPECT_TRUE(HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z").callBoolean());
    EXPECT_EQ(HostBridge::findStaticMethod(kHost, "getGameAgeStr", kStringSignature).callString(), "12+");
}

TEST_F(HostBridgeJni, AnExceptionLeftPendingByOtherCodeIsClearedBeforeTheLookup) {
    host_->answer("isShowBanner", true);
    jclass error = env_->FindClass("java/lang/IllegalArgumentException");
    // From here an exception is pending, and only a few JNI functions may be called,
    // DeleteLocalRef among them. FindClass is not, so the bridge has to clear the exception before
    // its own lookup.
    ASSERT_EQ(env_->ThrowNew(error, "left behind"), 0);
    env_->DeleteLocalRef(error);

    LogCapture capture;
    EXPECT_TRUE(HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z").callBoolean());
    EXPECT_TRUE(capture.contains("cleared java.lang.IllegalArgumentException: left behind left pending"));
}

TEST_F(HostBridgeJni, ManyCallsLeaveNoLocalReferencesBehind) {
    const std::u16string age = u"8+";
    host_->answer("getGameAgeStr", &age);
    host_->setFailing("showExitView", true);
    // Each pass would leak a class, a string or an exception reference if one were not released; -Xcheck:jni
    // warns once a frame holds some 50 local references more than it asked for.
    ASSERT_EQ(env_->PushLocalFrame(16), 0);
    setLogToStderr(false);  // a hundred lines of the same throw say nothing
    for (int i = 0; i < 100; ++i) {
        HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z").callBoolean();
        HostBridge::findStaticMethod(kHost, "getGameAgeStr", kStringSignature).callString();
        HostBridge::findStaticMethod(kHost, "showExitView", "()V").callVoid();
        HostBridge::findStaticMethod(kHost, "noSuchMethod", "()V").callVoid();
    }
    // The switch is global, so it is turned back on before anything below can fail.
    setLogToStderr(true);
    // Frees whatever is left in the frame. This hides no leak, since the VM has already printed
    // its warning during the loop.
    env_->PopLocalFrame(nullptr);
    EXPECT_EQ(takeVmOutput(), "");
}

TEST_F(HostBridgeJni, AnotherThreadIsAttachedForItsCallsAndDetachedWhenItEnds) {
    host_->answer("isShowBanner", true);
    bool answered = false;
    jobject javaThread = nullptr;
    std::thread worker([&] {
        // This call has to come first, since it is what attaches the thread.
        answered = HostBridge::findStaticMethod(kHost, "isShowBanner", "()Z").callBoolean();
        JNIEnv* env = nullptr;
        // GetEnv reports a detached thread but does not attach it. On failure javaThread stays
        // null, which the test thread reports after the join.
        if (vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return;
        jclass threadClass = env->FindClass("java/lang/Thread");
        jmethodID current = env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
        jobject self = env->CallStaticObjectMethod(threadClass, current);
        if (env->ExceptionCheck()) return;
        // A local reference is valid only on the thread that made it, so the Thread object crosses
        // over as a global one.
        javaThread = env->NewGlobalRef(self);
        env->DeleteLocalRef(self);
        env->DeleteLocalRef(threadClass);
    });
    // The join makes the worker's writes to answered and javaThread visible here, and it waits for
    // the thread to end, which is when the bridge must detach it.
    worker.join();
    EXPECT_TRUE(answered);
    ASSERT_NE(javaThread, nullptr) << "the bridge did not attach the thread";

    jclass threadClass = env_->FindClass("java/lang/Thread");
    jmethodID isAlive = env_->GetMethodID(threadClass, "isAlive", "()Z");
    // Java counts an attached native thread as alive until it detaches, so false here proves the
    // detach.
    EXPECT_FALSE(env_->CallBooleanMethod(javaThread, isAlive)) << "a thread that ended must have been detached";
    env_->DeleteGlobalRef(javaThread);
    env_->DeleteLocalRef(threadClass);
}

TEST_F(HostBridgeJni, LoadingTheModuleHandsItTheVm) {
    // SetUp has already set the VM. Without this reset the check below would pass even if
    // JNI_OnLoad did nothing.
    HostBridge::setJavaVM(nullptr);
    // The return value is the JNI version the module needs; System.loadLibrary fails if the VM
    // does not support it.
    EXPECT_EQ(JNI_OnLoad(vm_, nullptr), JNI_VERSION_1_6);
    EXPECT_EQ(HostBridge::getJavaVM(), vm_);
    EXPECT_TRUE(HostBridge::findStaticMethod(kHost, "showAbout", "()V"));
}

}  // namespace
}  // namespace stage
