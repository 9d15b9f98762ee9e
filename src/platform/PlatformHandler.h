// The calls into the host application, and the entry points through which it reports advertisement events.
#pragma once

#include <string>

#include "stage/system/host_bridge.h"

/// Each call looks up one static method of the host class "com/moql/pinebridge/PlatformHandler" afresh. A host
/// without the class or method never stops the game: queries answer false or the empty text, actions do nothing.
class PlatformHandler {
public:
    static constexpr const char* kHostClass = "com/moql/pinebridge/PlatformHandler";

    /// Whether the first scene is the splash.
    static bool isShowSplashScene();
    /// The age-rating text of the splash (empty: the splash shows its own).
    static std::string getGameAgeStr();
    /// Whether the screen has a notch at the top.
    static bool isBangsScreen();
    static bool isShowBanner();
    static bool isCanHoldBanner();
    static void setBannerAdVisible(bool visible);
    static void showInterstitialAd();
    static bool isShowRateGameBtn();
    static void rateGame();
    static bool isShowAboutBtn();
    static void showAbout();
    static bool isShowMoreGameBtn();
    static void showMoreGame();
    /// The back key on the menu with no panel open.
    static void showExitView();
};

// Native methods of the host class, as it declares them; the game ignores these events. Any thread.
extern "C" {
JNIEXPORT void JNICALL Java_com_moql_pinebridge_PlatformHandler_rewardAdHandle(JNIEnv* env, jclass cls, jint result,
                                                                               jboolean rewarded);
JNIEXPORT void JNICALL Java_com_moql_pinebridge_PlatformHandler_interstitialAdReady(JNIEnv* env, jclass cls,
                                                                                    jboolean ready);
JNIEXPORT void JNICALL Java_com_moql_pinebridge_PlatformHandler_rewardAdReady(JNIEnv* env, jclass cls, jboolean ready);
}
