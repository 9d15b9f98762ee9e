#include "host/host_answers.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stage/app/director.h"
#include "stage/base/log.h"
#include "stage/scene/scene.h"
#include "stage/system/file_utils.h"
#include "stage/system/host_bridge.h"

namespace host {

namespace {

using stage::HostBridge;

constexpr float kBannerHeightPerWidth = 0.1f;
// Above everything the module lays on a scene (its toasts sit at 999).
constexpr int kBannerZOrder = 1 << 20;
const stage::Color4B kBannerColor(128, 128, 128, 255);

struct Texts {
    const char* exitTitle;
    const char* exitQuestion;
    const char* quit;
    const char* stay;
    const char* aboutTitle;
    const char* tagline;
    const char* fontCredit;
    const char* wholeLicence;
    const char* ok;
    const char* licenceButton;
    const char* licenceTitle;
};

constexpr Texts kEnglish = {
    "ludo-vexal",
    "Quit the game?",
    "Quit",
    "Keep playing",
    "About ludo-vexal",
    "Aeroplane chess, a board game of the Ludo family.",
    "Text is set in Redocn, under the SIL Open Font License 1.1:",
    "The whole licence:",
    "OK",
    "Font licence",
    "Font licence (SIL Open Font License 1.1)",
};

constexpr Texts kChinese = {
    "ludo-vexal",
    "确定要退出游戏吗？",
    "退出",
    "继续游戏",
    "关于 ludo-vexal",
    "飞行棋：Ludo 家族的棋盘游戏。",
    "文字字体 Redocn，依 SIL Open Font License 1.1 授权：",
    "授权全文：",
    "确定",
    "字体授权",
    "字体授权（SIL Open Font License 1.1）",
};

constexpr const char* kFontLicence = "fonts/LICENSE-redocn.txt";

const Texts& textsFor(stage::Language language) { return language == stage::Language::Chinese ? kChinese : kEnglish; }

// A modal box stops the frames: the time it stood open is no game time.
int askModal(Dialogs& dialogs, const std::string& title, const std::string& text,
             const std::vector<std::string>& buttons, int defaultChoice, int cancelChoice) {
    const int choice = dialogs.choose(title, text, buttons, defaultChoice, cancelChoice);
    stage::Director::getInstance()->getClock().resume();
    return choice;
}

}  // namespace

HostAnswers::HostAnswers(HostSettings settings, stage::Language language, Asker asker, Dialogs* dialogs,
                         const char* tag)
    : settings_(std::move(settings)), language_(language), asker_(asker), dialogs_(dialogs), tag_(tag) {}

HostAnswers::HostAnswers(HostSettings settings, stage::Language language, PageDialogs* page, const char* tag)
    : settings_(std::move(settings)),
      language_(language),
      asker_(Asker::Page),
      dialogs_(nullptr),
      page_(page),
      tag_(tag) {}

HostAnswers::~HostAnswers() {
    HostBridge::clearRegistrations();
    if (strip_) strip_->removeFromParent();
}

void HostAnswers::registerAnswers() {
    const HostSettings s = settings_;
    auto flag = [](const char* name, bool value) {
        HostBridge::registerBoolean(kHostClass, name, [value] { return value; });
    };
    flag("isShowSplashScene", s.splash);
    flag("isBangsScreen", s.notch);
    flag("isShowBanner", s.banner);
    flag("isCanHoldBanner", s.holdBanner);
    flag("isShowRateGameBtn", s.rate);
    flag("isShowAboutBtn", s.about);
    flag("isShowMoreGameBtn", s.more);
    HostBridge::registerString(kHostClass, "getGameAgeStr",
                               [age = s.age]() -> std::optional<std::string> { return age; });
    HostBridge::registerVoidBool(kHostClass, "setBannerAdVisible", [this](bool visible) { setBannerVisible(visible); });
    // The desktop's log keeps its wording; the page says where it runs.
    const char* place = std::string_view(tag_) == "web" ? "the page" : "the desktop";
    HostBridge::registerVoid(kHostClass, "showInterstitialAd", [tag = tag_, place] {
        stage::logTagged(tag, "showInterstitialAd: no advertisements on %s", place);
    });
    HostBridge::registerVoid(kHostClass, "rateGame",
                             [tag = tag_, place] { stage::logTagged(tag, "rateGame: no store page on %s", place); });
    HostBridge::registerVoid(kHostClass, "showMoreGame", [tag = tag_, place] {
        stage::logTagged(tag, "showMoreGame: no games page on %s", place);
    });
    HostBridge::registerVoid(kHostClass, "showAbout", [this] { showAbout(); });
    HostBridge::registerVoid(kHostClass, "showExitView", [this] { showExitView(); });
}

void HostAnswers::setBannerVisible(bool visible) {
    stage::logTagged(tag_, "setBannerAdVisible(%s)", visible ? "true" : "false");
    bannerShown_ = visible;
    syncBanner();
}

void HostAnswers::syncBanner() {
    stage::Scene* scene = stage::Director::getInstance()->getRunningScene();
    if (!bannerShown_ || scene == nullptr) {
        if (strip_) {
            strip_->removeFromParent();
            strip_.reset();
        }
        return;
    }
    const stage::Size visible = stage::Director::getInstance()->getVisibleSize();
    const stage::Size size(visible.width, visible.width * kBannerHeightPerWidth);
    // A resized window changes the visible width: the strip is made again at the new size.
    if (strip_ && strip_->getParent() == scene && strip_->getContentSize() == size) return;
    if (strip_) strip_->removeFromParent();
    strip_.reset(stage::ColorLayer::create(kBannerColor, size.width, size.height));
    strip_->setName(kBannerName);
    strip_->setPosition(stage::Director::getInstance()->getVisibleOrigin());
    scene->addChild(strip_.get(), kBannerZOrder);
}

std::string HostAnswers::aboutTitle() const { return textsFor(language_).aboutTitle; }

AboutBox HostAnswers::aboutBox(bool withPath) const {
    const Texts& t = textsFor(language_);
    AboutBox box;
    box.title = aboutTitle();
    box.text = aboutText();
    if (!withPath) {
        // The page shows the whole licence itself: the line that says where the file lies goes.
        if (const auto last = box.text.rfind("\n\n"); last != std::string::npos) box.text.resize(last);
    }
    box.licenceTitle = t.licenceTitle;
    box.licence = stage::FileUtils::getInstance()->getStringFromFile(kFontLicence, stage::FileKind::Text);
    if (box.licence.empty()) box.licence = std::string(kFontLicence) + " is missing";
    box.ok = t.ok;
    box.licenceButton = t.licenceButton;
    return box;
}

ExitQuestion HostAnswers::exitQuestion() const {
    const Texts& t = textsFor(language_);
    return ExitQuestion{t.exitTitle, t.exitQuestion, t.stay, t.quit};
}

std::string HostAnswers::aboutText() const {
    const Texts& t = textsFor(language_);
    stage::FileUtils* files = stage::FileUtils::getInstance();
    // The licence's opening paragraph names the font, its origin and its copyright; the whole text is a button
    // away, so that the box stays smaller than the screen.
    std::string notice = files->getStringFromFile(kFontLicence, stage::FileKind::Text);
    if (const auto end = notice.find("\n\n"); end != std::string::npos) notice.resize(end);
    if (notice.empty()) notice = std::string(kFontLicence) + " is missing";
    return std::string("ludo-vexal ") + LUDO_VERSION + "\n" + t.tagline + "\n\n" + t.fontCredit + "\n" + notice +
           "\n\n" + t.wholeLicence + " " + files->fullPathForFilename(kFontLicence);
}

void HostAnswers::showAbout() {
    stage::logTagged(tag_, "showAbout: %s %s", aboutTitle().c_str(), LUDO_VERSION);
    if (asker_ == Asker::Page) {
        if (page_ != nullptr) page_->showAbout(aboutBox(false));
        return;
    }
    if (dialogs_ == nullptr || asker_ != Asker::Dialogs) return;
    const AboutBox box = aboutBox();
    enum : int { kOk = 0, kLicence = 1 };
    if (askModal(*dialogs_, box.title, box.text, {box.ok, box.licenceButton}, kOk, kOk) != kLicence) return;
    askModal(*dialogs_, box.licenceTitle, box.licence, {box.ok}, 0, 0);
}

void HostAnswers::showExitView() {
    const Texts& t = textsFor(language_);
    enum : int { kStay = 0, kQuit = 1 };
    switch (asker_) {
        case Asker::Dialogs:
            stage::logTagged(tag_, "showExitView: asking \"%s\"", t.exitQuestion);
            if (dialogs_ != nullptr &&
                askModal(*dialogs_, t.exitTitle, t.exitQuestion, {t.stay, t.quit}, kQuit, kStay) == kQuit) {
                stage::logTagged(tag_, "showExitView: quit");
                quitRequested_ = true;
            } else {
                stage::logTagged(tag_, "showExitView: keep playing");
            }
            break;
        case Asker::Driver:
            stage::logTagged(tag_, "showExitView: \"%s\" waits for exit-view yes|no", t.exitQuestion);
            exitViewPending_ = true;
            break;
        case Asker::Page:
            stage::logTagged(tag_, "showExitView: asking \"%s\" in the page", t.exitQuestion);
            exitViewPending_ = true;
            if (page_ != nullptr) page_->askExitView(exitQuestion());
            break;
        case Asker::Nobody:
            stage::logTagged(tag_, "showExitView: nobody to ask \"%s\" without a window; playing on", t.exitQuestion);
            break;
    }
}

bool HostAnswers::answerExitView(bool yes) {
    if (!exitViewPending_) return false;
    exitViewPending_ = false;
    if (page_ != nullptr) page_->closeExitView();
    stage::logTagged(tag_, "showExitView: %s", yes ? "quit" : "keep playing");
    if (yes) quitRequested_ = true;
    return true;
}

}  // namespace host
