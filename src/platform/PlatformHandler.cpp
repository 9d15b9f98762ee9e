/*
 * Forwards the game's queries and actions to static Java methods of the host class through JNI.
 * Four local helpers do the work, chosen by method shape: boolean result, text result, no result,
 * and no result with one boolean argument. Each finds its method, calls it, then releases the
 * class, and a failed lookup ends in a neutral answer. The exported entry points at the end take
 * the host's advertisement events and do nothing.
 */
#include "platform/PlatformHandler.h"

namespace {

using stage::HostBridge;

// "()Z" is the JNI signature for no arguments and a boolean result; a host method declared
// otherwise is not found and reads as false.
bool queryBoolean(const char* name) {
    HostBridge::StaticMethod method = HostBridge::findStaticMethod(PlatformHandler::kHostClass, name, "()Z");
    if (!method) return false;
    const bool answer = method.callBoolean();
    method.releaseClass();
    return answer;
}

std::string queryString(const char* name) {
    HostBridge::StaticMethod method =
        HostBridge::findStaticMethod(PlatformHandler::kHostClass, name, "()Ljava/lang/String;");
    if (!method) return std::string();
    // An empty optional stands for a missing text, so callers cannot tell it from a text that is
    // really empty.
    std::optional<std::string> answer = method.callString();
    method.releaseClass();
    return answer.value_or(std::string());  // a null reference reads as the empty text
}

void callVoid(const char* name) {
    HostBridge::StaticMethod method = HostBridge::findStaticMethod(PlatformHandler::kHostClass, name, "()V");
    if (!method) return;
    method.callVoid();
    method.releaseClass();
}

void callVoid(const char* name, bool argument) {
    HostBridge::StaticMethod method = HostBridge::findStaticMethod(PlatformHandler::kHostClass, name, "(Z)V");
    if (!method) return;
    method.callVoid(argument);
    method.releaseClass();
}

}  // namespace

bool PlatformHandler::isShowSplashScene() { return queryBoolean("isShowSplashScene"); }
std::string PlatformHandler::getGameAgeStr() { return queryString("getGameAgeStr"); }
bool PlatformHandler::isBangsScreen() { return queryBoolean("isBangsScreen"); }
bool PlatformHandler::isShowBanner() { return queryBoolean("isShowBanner"); }
bool PlatformHandler::isCanHoldBanner() { return queryBoolean("isCanHoldBanner"); }
void PlatformHandler::setBannerAdVisible(bool visible) { callVoid("setBannerAdVisible", visible); }
void PlatformHandler::showInterstitialAd() { callVoid("showInterstitialAd"); }
bool PlatformHandler::isShowRateGameBtn() { return queryBoolean("isShowRateGameBtn"); }
void PlatformHandler::rateGame() { callVoid("rateGame"); }
bool PlatformHandler::isShowAboutBtn() { return queryBoolean("isShowAboutBtn"); }
void PlatformHandler::showAbout() { callVoid("showAbout"); }
bool PlatformHandler::isShowMoreGameBtn() { return queryBoolean("isShowMoreGameBtn"); }
void PlatformHandler::showMoreGame() { callVoid("showMoreGame"); }
void PlatformHandler::showExitView() { callVoid("showExitView"); }

// Kept in this file so that linking any bridge call also brings the host's entry points into the program.
extern "C" {
// The Java virtual machine binds these by name, built from package, class and method, so renaming
// either side breaks the link.
JNIEXPORT void JNICALL Java_com_moql_pinebridge_PlatformHandler_rewardAdHandle(JNIEnv*, jclass, jint, jboolean) {}
JNIEXPORT void JNICALL Java_com_moql_pinebridge_PlatformHandler_interstitialAdReady(JNIEnv*, jclass, jboolean) {}
JNIEXPORT void JNICALL Java_com_moql_pinebridge_PlatformHandler_rewardAdReady(JNIEnv*, jclass, jboolean) {}
}
