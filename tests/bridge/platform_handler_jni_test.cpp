// The game's own bridge both ways against a real Java VM: PlatformHandler's calls reach the Java host class, and
// the host's three native methods reach the module's exported entry points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java_host.h"
#include "platform/PlatformHandler.h"
#include "stage/system/host_bridge.h"

namespace {

using stage::HostBridge;
using stage::bridge_test::JavaHost;
using stage::bridge_test::kHost;
using stage::bridge_test::startVm;
using stage::bridge_test::takeVmOutput;

// PlatformHandler's functions are static and take no VM, so the fixture gives the VM to HostBridge
// before each test and takes it away afterwards. The Java host class is reset too, as it keeps its
// answers and recorded calls between tests.
class PlatformHandlerJni : public ::testing::Test {
protected:
    void SetUp() override {
        JavaVM* vm = startVm();
        ASSERT_NE(vm, nullptr) << "the Java VM did not start";
        ASSERT_EQ(vm->GetEnv(reinterpret_cast<void**>(&env_), JNI_VERSION_1_6), JNI_OK);
        HostBridge::setJavaVM(vm);
        host_ = std::make_unique<JavaHost>(env_);
        host_->reset();
        // Drops earlier output, including any from the reset, so that TearDown sees only what this
        // test caused.
        takeVmOutput();
    }
    void TearDown() override {
        // Runs before the check, so that the bridge is left without a VM whatever the check finds.
        HostBridge::setJavaVM(nullptr);
        EXPECT_EQ(takeVmOutput(), "") << "the VM's JNI checks complained";
    }

    JNIEnv* env_ = nullptr;
    std::unique_ptr<JavaHost> host_;
};

TEST_F(PlatformHandlerJni, QueriesReturnWhatTheHostAnswers) {
    // Pairs a Java method name with the C++ function that should call it, so that a function wired
    // to the wrong host method can show up.
    struct Query {
        const char* method;
        bool (*call)();
    };
    const Query queries[] = {
        {"isShowSplashScene", &PlatformHandler::isShowSplashScene},
        {"isBangsScreen", &PlatformHandler::isBangsScreen},
        {"isShowBanner", &PlatformHandler::isShowBanner},
        {"isCanHoldBanner", &PlatformHandler::isCanHoldBanner},
        {"isShowRateGameBtn", &PlatformHandler::isShowRateGameBtn},
        {"isShowAboutBtn", &PlatformHandler::isShowAboutBtn},
        {"isShowMoreGameBtn", &PlatformHandler::isShowMoreGameBtn},
    };
    // Both values are needed: false is also what a failed call returns, so only true proves that
    // the host was asked, and only false rules out a constant true.
    for (bool answer : {true, false}) {
        for (const Query& q : queries) {
            host_->answer(q.method, answer);
            EXPECT_EQ(q.call(), answer) << q.method;
        }
    }
    const std::u16string age = u"12+ \u9002\u9f84";  // "12+ 适龄"
    host_->answer("getGameAgeStr", &age);
    EXPECT_EQ(PlatformHandler::getGameAgeStr(), "12+ 适龄");
    // The text set just before is replaced by a null reference. HostBridge keeps null apart from
    // empty text, but PlatformHandler returns a plain string and folds the two together.
    host_->answer("getGameAgeStr", nullptr);
    EXPECT_EQ(PlatformHandler::getGameAgeStr(), "") << "a null string from the host is the empty text";
}

// The two banner calls differ only in their argument, which the host records as part of the call,
// so a lost or inverted flag changes the list.
TEST_F(PlatformHandlerJni, ActionsAreMadeOnTheHostInOrder) {
    PlatformHandler::setBannerAdVisible(true);
    PlatformHandler::setBannerAdVisible(false);
    PlatformHandler::showInterstitialAd();
    PlatformHandler::rateGame();
    PlatformHandler::showAbout();
    PlatformHandler::showMoreGame();
    PlatformHandler::showExitView();
    EXPECT_EQ(host_->takeCalls(),
              (std::vector<std::string>{"setBannerAdVisible(true)", "setBannerAdVisible(false)", "showInterstitialAd",
                                        "rateGame", "showAbout", "showMoreGame", "showExitView"}));
}

TEST_F(PlatformHandlerJni, TheHostsNativeCallsReachTheModuleAndChangeNothing) {
    jclass cls = env_->FindClass(kHost.c_str());
    ASSERT_NE(cls, nullptr);
    // What System.loadLibrary would bind by name: the module's exported symbols, with the declared signatures.
    const JNINativeMethod natives[] = {
        {const_cast<char*>("rewardAdHandle"), const_cast<char*>("(IZ)V"),
         reinterpret_cast<void*>(&Java_com_moql_pinebridge_PlatformHandler_rewardAdHandle)},
        {const_cast<char*>("interstitialAdReady"), const_cast<char*>("(Z)V"),
         reinterpret_cast<void*>(&Java_com_moql_pinebridge_PlatformHandler_interstitialAdReady)},
        {const_cast<char*>("rewardAdReady"), const_cast<char*>("(Z)V"),
         reinterpret_cast<void*>(&Java_com_moql_pinebridge_PlatformHandler_rewardAdReady)},
    };
    // Binds the functions explicitly, as the test program is not loaded through
    // System.loadLibrary. RegisterNatives fails if the class declares no native method with that
    // name and descriptor. It cannot check the C++ parameter list, which must be kept in step by
    // hand.
    ASSERT_EQ(env_->RegisterNatives(cls, natives, 3), JNI_OK) << "a native declaration and its entry point disagree";
    // Set ahead of the native calls and read after them. The answer is true because false would
    // look the same as a broken bridge.
    host_->answer("isShowSplashScene", true);
    jmethodID reward = env_->GetStaticMethodID(cls, "rewardAdHandle", "(IZ)V");
    jmethodID interstitial = env_->GetStaticMethodID(cls, "interstitialAdReady", "(Z)V");
    jmethodID rewardReady = env_->GetStaticMethodID(cls, "rewardAdReady", "(Z)V");
    ASSERT_TRUE(reward && interstitial && rewardReady);
    for (jboolean flag : {JNI_TRUE, JNI_FALSE}) {
        env_->CallStaticVoidMethod(cls, reward, jint(3), flag);
        // Checked after each call, since making the next JNI call with an exception pending would
        // itself draw a warning from the VM.
        ASSERT_FALSE(env_->ExceptionCheck());
        env_->CallStaticVoidMethod(cls, interstitial, flag);
        ASSERT_FALSE(env_->ExceptionCheck());
        env_->CallStaticVoidMethod(cls, rewardReady, flag);
        ASSERT_FALSE(env_->ExceptionCheck());
    }
    EXPECT_TRUE(host_->takeCalls().empty()) << "the entry points call nothing back";
    EXPECT_TRUE(PlatformHandler::isShowSplashScene()) << "and leave the bridge working";
    // The class lives as long as the VM, so the bindings are removed to leave it as other tests
    // expect it.
    env_->UnregisterNatives(cls);
    env_->DeleteLocalRef(cls);
}

}  // namespace
