/*
 * Answers what the game asks of its host, and shows what those answers need on the screen: a grey
 * banner strip, the about box and the quit question. registerAnswers() hands HostBridge callbacks,
 * several of which hold this object. Strip and box are children of the running scene, so
 * syncOverlays() has to run again after a change of scene or size to move or remake them. A quit
 * question lasts from showExitView() until answerExitView() or dismissBoxes(), and
 * exitViewPending_ keeps it to one at a time.
 */
#include "host/host_answers.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// Above the banner strip: the boxes dim it too, as the system's boxes would.
constexpr int kBoxZOrder = kBannerZOrder + 1;

// Both tables below fill these fields by position, so a field added or moved here must be added or
// moved in each of them.
struct Texts {
    const char* exitQuestion;
    const char* quit;
    const char* stay;
    const char* aboutTitle;
    const char* tagline;
    const char* fontCredit;
    const char* ok;
    const char* licenceButton;
    const char* licenceTitle;
    const char* licenceNote;
    const char* back;
};

constexpr Texts kEnglish = {
    "Quit the game?",
    "Quit",
    "Keep playing",
    "About ludo-vexal",
    "Aeroplane chess, a board game of the Ludo family.",
    "Text is set in Redocn, under the SIL Open Font License 1.1:",
    "OK",
    "Font licence",
    "Font licence",
    "The licence's whole text (drag it to scroll):",
    "Back",
};

constexpr Texts kChinese = {
    "确定要退出游戏吗？",
    "退出",
    "继续游戏",
    "关于 ludo-vexal",
    "飞行棋：Ludo 家族的棋盘游戏。",
    "文字使用 Redocn 字体。它是 Noto Sans CJK SC Regular 的子集（改名为 Redocn），依 SIL Open Font License 1.1 "
    "授权使用：",
    "确定",
    "字体授权",
    "字体授权",
    "以下是授权书的英文原文全文（拖动可滚动）：",
    "返回",
};

constexpr const char* kFontLicence = "fonts/LICENSE-redocn.txt";

// Every language but Chinese gets the English texts.
const Texts& textsFor(stage::Language language) { return language == stage::Language::Chinese ? kChinese : kEnglish; }

// The licence's opening paragraph: the font, its origin and its copyright, in English.
std::string licenceNotice(const std::string& licence) {
    // The paragraph ends at the first blank line; without one, find() gives npos and the whole
    // text is taken.
    std::string notice = licence.substr(0, licence.find("\n\n"));
    while (!notice.empty() && notice.back() == '\n') notice.pop_back();
    return notice;
}

// The lines of the notice that read alike in every language: the copyright and where the font comes from.
std::string neutralLines(const std::string& notice) {
    std::string out;
    std::size_t start = 0;
    while (start < notice.size()) {
        std::size_t end = notice.find('\n', start);
        // A last line without a break runs to the end of the text; start then passes the size and
        // the loop ends.
        if (end == std::string::npos) end = notice.size();
        const std::string line = notice.substr(start, end - start);
        if (line.find("\u00a9") != std::string::npos || line.find("Copyright") != std::string::npos ||
            line.find("://") != std::string::npos) {
            // The break goes in front of each line but the first, so the result does not end in
            // one.
            out += (out.empty() ? "" : "\n") + line;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

HostAnswers::HostAnswers(HostSettings settings, stage::Language language, Asker asker, const char* tag)
    : settings_(std::move(settings)), language_(language), asker_(asker), tag_(tag) {}

// page may be null: it is tested before each call to it.
HostAnswers::HostAnswers(HostSettings settings, stage::Language language, ExitViewWatcher* page, const char* tag)
    : settings_(std::move(settings)), language_(language), asker_(Asker::Page), page_(page), tag_(tag) {}

HostAnswers::~HostAnswers() {
    // The registrations go first, since their callbacks would otherwise reach a destroyed object.
    // The scene holds the strip and the box as well, so they have to be taken out of it; dropping
    // our own references would leave them on the screen.
    HostBridge::clearRegistrations();
    if (strip_) strip_->removeFromParent();
    if (box_) box_->removeFromParent();
}

void HostAnswers::registerAnswers() {
    // flag() stores a copy of each value, so a later change of settings_ does not reach those
    // answers. "isBangsScreen" reads the members at each call instead.
    const HostSettings s = settings_;
    auto flag = [](const char* name, bool value) {
        HostBridge::registerBoolean(kHostClass, name, [value] { return value; });
    };
    flag("isShowSplashScene", s.splash);
    // Asked again at each layout: a page's notch comes and goes as the phone turns.
    HostBridge::registerBoolean(kHostClass, "isBangsScreen", [this] { return settings_.notch || screenNotch_; });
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
    // The wish is kept even while no scene runs; a later syncOverlays() then puts the strip up.
    bannerShown_ = visible;
    syncOverlays();
}

void HostAnswers::syncOverlays() {
    // Lets go of the box that closeBox() set aside. This must not run inside a callback of that
    // box.
    closedBox_.reset();
    stage::Scene* scene = stage::Director::getInstance()->getRunningScene();
    if (box_ && scene != nullptr) {
        // The scene has changed under an open box: it moves over to the new one, and box_ keeps it
        // alive between the two calls.
        if (box_->getParent() != scene) {
            box_->removeFromParent();
            scene->addChild(box_.get(), kBoxZOrder);
        }
        if (box_->laidOutFor() != stage::Director::getInstance()->getVisibleSize()) box_->layout();
    }
    if (!bannerShown_ || scene == nullptr) {
        if (strip_) {
            strip_->removeFromParent();
            strip_.reset();
        }
        return;
    }
    const stage::Size visible = stage::Director::getInstance()->getVisibleSize();
    // A visible width of 750 gives a strip 75 high.
    const stage::Size size(visible.width, visible.width * kBannerHeightPerWidth);
    // A resized window changes the visible width: the strip is made again at the new size.
    if (strip_ && strip_->getParent() == scene && strip_->getContentSize() == size) return;
    if (strip_) strip_->removeFromParent();
    strip_.reset(stage::ColorLayer::create(kBannerColor, size.width, size.height));
    strip_->setName(kBannerName);
    strip_->setPosition(stage::Director::getInstance()->getVisibleOrigin());
    scene->addChild(strip_.get(), kBannerZOrder);
}

AboutBox HostAnswers::aboutBox() const {
    const Texts& t = textsFor(language_);
    AboutBox box;
    box.title = t.aboutTitle;
    box.version = std::string("ludo-vexal ") + LUDO_VERSION;
    box.tagline = t.tagline;
    box.licence = stage::FileUtils::getInstance()->getStringFromFile(kFontLicence, stage::FileKind::Text);
    // This message then serves as the licence. Having no blank line it is also the whole notice,
    // so the English credits show it, while neutralLines() finds nothing in it to keep for the
    // Chinese ones.
    if (box.licence.empty()) box.licence = std::string(kFontLicence) + " is missing";
    const std::string notice = licenceNotice(box.licence);
    // The notice is English: under Chinese our own sentence says what it says, and its copyright stays as it is.
    box.credits =
        std::string(t.fontCredit) + "\n" + (language_ == stage::Language::Chinese ? neutralLines(notice) : notice);
    box.ok = t.ok;
    box.licenceButton = t.licenceButton;
    box.licenceTitle = t.licenceTitle;
    box.licenceNote = t.licenceNote;
    box.back = t.back;
    return box;
}

ExitQuestion HostAnswers::exitQuestion() const {
    const Texts& t = textsFor(language_);
    // Filled by position: ExitQuestion has stay before quit, Texts the other way round. Swapping
    // them would put each label on the wrong button.
    return ExitQuestion{t.exitQuestion, t.stay, t.quit};
}

void HostAnswers::showBox(HostBox* box) {
    closeBox();
    stage::Scene* scene = stage::Director::getInstance()->getRunningScene();
    // Without a scene nothing is shown, but a quit question stays pending and can still be
    // answered.
    if (box == nullptr || scene == nullptr) return;
    box_.reset(box);
    scene->addChild(box, kBoxZOrder);
}

void HostAnswers::closeBox() {
    if (!box_) return;
    // The box's own button may have led here, with its callback still running, so the box is only
    // taken off the scene and kept in closedBox_ until the next syncOverlays().
    closedBox_ = std::move(box_);
    closedBox_->removeFromParent();
}

void HostAnswers::showAbout() {
    stage::logTagged(tag_, "showAbout: %s %s", textsFor(language_).aboutTitle, LUDO_VERSION);
    // The open box may be the quit question; showBox() would close it and leave it pending with
    // nothing to tap.
    if (asker_ == Asker::Nobody || box_) return;  // an open box has the player's attention already
    showBox(HostBox::createAbout(aboutBox(), [this] {
        stage::logTagged(tag_, "showAbout: closed");
        closeBox();
    }));
}

void HostAnswers::showExitView() {
    const Texts& t = textsFor(language_);
    switch (asker_) {
        case Asker::Window: stage::logTagged(tag_, "showExitView: asking \"%s\"", t.exitQuestion); break;
        case Asker::Driver:
            stage::logTagged(tag_, "showExitView: \"%s\" waits for exit-view yes|no", t.exitQuestion);
            break;
        case Asker::Page: stage::logTagged(tag_, "showExitView: asking \"%s\" in the page", t.exitQuestion); break;
        // Returns before anything is marked pending, so a later answerExitView() finds no
        // question.
        case Asker::Nobody:
            stage::logTagged(tag_, "showExitView: nobody to ask \"%s\" without a window; playing on", t.exitQuestion);
            return;
    }
    if (exitViewPending_) return;  // asked already: the box is open
    exitViewPending_ = true;
    // An open about box gives way here, as showBox() closes it first.
    showBox(HostBox::createQuestion(exitQuestion(), [this](bool quit) { answerExitView(quit); }));
    if (page_ != nullptr) page_->exitViewAsked();
}

// Takes the boxes away without an answer: quitRequested_ stays as it is, but the page still hears
// that the question is over.
void HostAnswers::dismissBoxes() {
    closeBox();
    if (!exitViewPending_) return;
    exitViewPending_ = false;
    if (page_ != nullptr) page_->exitViewClosed();
}

bool HostAnswers::answerExitView(bool yes) {
    if (!exitViewPending_) return false;
    // Cleared before the box closes and the page is told, so a second answer coming from there is
    // refused.
    exitViewPending_ = false;
    closeBox();
    if (page_ != nullptr) page_->exitViewClosed();
    stage::logTagged(tag_, "showExitView: %s", yes ? "quit" : "keep playing");
    // Only notes the wish to quit. A "no" does not take back an earlier "yes".
    if (yes) quitRequested_ = true;
    return true;
}

}  // namespace host
