#include "host/host_boxes.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <sstream>
#include <string>
#include <utility>

#include "stage/action/basic_actions.h"
#include "stage/app/director.h"
#include "stage/app/view.h"
#include "stage/event/event_dispatcher.h"
#include "stage/scene/clipping_node.h"
#include "stage/scene/label.h"
#include "stage/scene/scene.h"
#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame_cache.h"
#include "stage/ui/menu.h"
#include "utils/TextPlate.h"

namespace host {

namespace {

// The game's own look: its font, the panels' pictures, backdrop, colours and pop-in.
constexpr const char* kFont = "fonts/redocn.ttf";
constexpr const char* kBoxPicture = "imgs/prompt_bg.png";
constexpr const char* kInnerPicture = "imgs/prompt_inner_bg.png";
constexpr const char* kButtonFrame = "btn_prompt.png";
constexpr const char* kButtonLightFrame = "btn_prompt_light.png";
constexpr const char* kButtonSheet = "res/ludo.plist";
constexpr stage::Color4B kBackdrop{0, 0, 0, 180};
constexpr stage::Color4B kTitleOutline{0, 192, 255, 255};
constexpr stage::Color4B kButtonOutline{138, 204, 0, 255};
constexpr stage::Color4B kMessageColor{93, 62, 50, 255};
constexpr stage::Color4B kTextColor{60, 36, 28, 255};  // a deeper brown: white would not read on the inner blue
constexpr stage::Color4B kBarColor{255, 255, 255, 150};
constexpr float kPopSeconds = 0.15f;
constexpr float kPopSmall = 0.1f;

// Corners of the pictures that stretching keeps whole (their rounded rims).
constexpr float kBoxCorner = 44;
constexpr float kInnerCorner = 26;

// The about box: as wide as the tall panels, its inner area as wide as theirs.
constexpr float kWideBox = 690;
constexpr float kWideInner = 630;
constexpr float kTextWidth = 570;
constexpr float kTitleSize = 56;
constexpr float kTitleBand = 124;   // from the box's top to the inner area
constexpr float kButtonBand = 150;  // from the box's bottom to the inner area
constexpr float kButtonY = 78;
constexpr float kInnerPadding = 30;
constexpr float kNoteSize = 26;
constexpr float kLicenceSize = 24;
constexpr float kParagraphGap = 16;
constexpr float kRuleHeight = 2;
constexpr float kBarWidth = 6;
// A box keeps this much of the window free around it; a taller one is shrunk to fit.
constexpr float kWindowMargin = 40;
constexpr float kLicenceBoxMost = 1240;

// The question: the small prompt box as the game's own question panel lays it out.
constexpr float kMessageSize = 0.06f;  // of the box's width
constexpr float kMessageY = 0.6f;      // of its height
constexpr float kQuestionButtonsY = 0.25f;
constexpr float kButtonGap = 0.08f;     // of the box's width, between buttons
constexpr float kCaptionSize = 0.4f;    // of the button's height
constexpr float kCaptionWidth = 0.82f;  // of the button's width, at most
constexpr int kCaptionOutline = 2;
constexpr int kTitleOutlineSize = 4;

stage::Label* makeLabel(const std::string& text, float size, stage::Color4B color, float maxWidth) {
    stage::Label* label = stage::Label::createWithTTF(text, kFont, size);
    label->setTextColor(color);
    label->setAlignment(stage::TextHAlignment::Center, stage::TextVAlignment::Top);
    if (maxWidth > 0) label->setMaxLineWidth(maxWidth);
    return label;
}

// Shrinks a one-line text that would be wider than `width`.
void fitWidth(stage::Node* node, float width) {
    const float w = node->getContentSize().width;
    if (w > width && w > 0) node->setScale(width / w);
}

// The panels' title: white with their blue outline, centred in the band at the top of `body`.
void addTitle(stage::Node* body, const std::string& text) {
    const stage::Size box = body->getContentSize();
    stage::Label* title = makeLabel(text, kTitleSize, stage::Color4B::white(), 0);
    title->enableOutline(kTitleOutline, kTitleOutlineSize);
    fitWidth(title, kWideInner);
    title->setPosition(0.5f * box.width, box.height - 0.5f * kTitleBand);
    title->setName("title");
    TextPlate::addUnder(body, title, TextPlate::kTitleBlue, TextPlate::kTitleOpacity);
}

// `file` stretched to `size` with its corners kept: nine pieces of the one picture.
stage::Node* stretched(const std::string& file, stage::Size size, float corner) {
    stage::Node* node = stage::Node::create();
    node->setContentSize(size);
    node->setAnchorPoint(stage::Vec2(0.5f, 0.5f));
    stage::Sprite* whole = stage::Sprite::create(file);
    stage::Texture* texture = whole->getTexture();
    if (texture == nullptr) return node;  // the picture's absence is logged once; the box's texts still show
    const stage::Size picture = texture->getContentSize();
    const float c = std::min({corner, picture.width / 2, picture.height / 2, size.width / 2, size.height / 2});
    const float srcX[] = {0, c, picture.width - c, picture.width};
    const float srcY[] = {0, c, picture.height - c, picture.height};  // from the picture's top
    const float dstX[] = {0, c, size.width - c, size.width};
    const float dstY[] = {size.height, size.height - c, c, 0};  // from the node's bottom, top row first
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const stage::Rect source(srcX[col], srcY[row], srcX[col + 1] - srcX[col], srcY[row + 1] - srcY[row]);
            const float w = dstX[col + 1] - dstX[col];
            const float h = dstY[row] - dstY[row + 1];
            if (source.size.width <= 0 || source.size.height <= 0 || w <= 0 || h <= 0) continue;
            stage::Sprite* piece = stage::Sprite::createWithTexture(texture, source);
            piece->setAnchorPoint(stage::Vec2(0, 0));
            piece->setPosition(dstX[col], dstY[row + 1]);
            piece->setScale(w / source.size.width, h / source.size.height);
            node->addChild(piece);
        }
    }
    return node;
}

// The licence's paragraphs: its hard line breaks joined (the text flows to the view's width) and its rules of
// dashes apart, drawn as lines. An empty entry is a rule.
std::vector<std::string> paragraphsOf(const std::string& text) {
    std::vector<std::string> out;
    std::string paragraph;
    auto flush = [&] {
        if (!paragraph.empty()) out.push_back(paragraph);
        paragraph.clear();
    };
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) {
            flush();
        } else if (line.find_first_not_of('-') == std::string::npos) {
            flush();
            out.emplace_back();
        } else {
            if (!paragraph.empty()) paragraph += ' ';
            paragraph += line;
        }
    }
    flush();
    return out;
}

stage::Size visibleWindow() { return stage::Director::getInstance()->getVisibleSize(); }

// What the device leaves clear of the visible window (all of it on a screen without insets).
stage::Rect safeArea() {
    const stage::View* view = stage::Director::getInstance()->getView();
    return view != nullptr ? view->getSafeArea() : stage::Rect(stage::Vec2(), visibleWindow());
}

}  // namespace

HostBox* HostBox::createAbout(AboutBox texts, std::function<void()> closed) {
    auto* box = new (std::nothrow) HostBox();
    if (box == nullptr) return nullptr;
    box->closed_ = std::move(closed);
    if (!box->init(Kind::About, std::move(texts), ExitQuestion{})) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

HostBox* HostBox::createQuestion(ExitQuestion texts, std::function<void(bool)> answered) {
    auto* box = new (std::nothrow) HostBox();
    if (box == nullptr) return nullptr;
    box->answered_ = std::move(answered);
    if (!box->init(Kind::Question, AboutBox{}, std::move(texts))) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

bool HostBox::init(Kind kind, AboutBox about, ExitQuestion question) {
    if (!Node::init()) return false;
    kind_ = kind;
    about_ = std::move(about);
    question_ = std::move(question);
    setName(kind == Kind::About ? kAboutName : kQuestionName);
    // The buttons are frames of the game's sheet, which the menu has loaded; a box opened before it loads it.
    stage::SpriteFrameCache* frames = stage::SpriteFrameCache::getInstance();
    if (!frames->hasSpriteFrame(kButtonFrame)) frames->addSpriteFramesWithFile(kButtonSheet);
    layout();
    // The panels' pop-in.
    const float scale = body_->getScale();
    body_->setScale(kPopSmall * scale);
    body_->runAction(stage::ScaleTo::create(kPopSeconds, scale));
    return true;
}

void HostBox::onEnter() {
    Node::onEnter();
    stage::addTouchListener(this,
                            stage::touchHandlersOf(this, &HostBox::touchBegan, &HostBox::touchMoved,
                                                   &HostBox::touchEnded, &HostBox::touchEnded),
                            true);
    auto* keys = stage::EventListenerKeyboard::create();
    // The back key is the box's alone: the screen under it must not hear it.
    keys->onKeyPressed = [](stage::KeyCode code, stage::Event* event) {
        if (code == stage::KeyCode::Back) event->stopPropagation();
    };
    keys->onKeyReleased = [this](stage::KeyCode code, stage::Event* event) {
        if (code != stage::KeyCode::Back) return;
        event->stopPropagation();
        stage::Holder<HostBox> keep(this);  // its owner may take it away
        back();
    };
    stage::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, this);
}

void HostBox::onExit() {
    stage::removeListenersOf(this);
    dragging_ = false;
    Node::onExit();
}

void HostBox::onVisibleSizeChanged() { layout(); }

void HostBox::back() {
    if (kind_ == Kind::About && showingLicence_) {
        showLicence(false);
    } else {
        finish(false);
    }
}

void HostBox::finish(bool quit) {
    // One answer per box: a second tap while its owner takes it away does nothing.
    if (finished_) return;
    finished_ = true;
    if (kind_ == Kind::Question) {
        if (answered_) answered_(quit);
    } else if (closed_) {
        closed_();
    }
}

void HostBox::showLicence(bool show) {
    if (kind_ != Kind::About || show == showingLicence_) return;
    showingLicence_ = show;
    scroll_ = 0;
    layout();
}

void HostBox::layout() {
    const stage::Size window = visibleWindow();
    laidOutFor_ = window;
    setContentSize(window);
    setPosition(stage::Director::getInstance()->getVisibleOrigin());
    // The previous build may be the one whose button is running now: it goes with the next one.
    std::vector<stage::Holder<stage::Node>> older;
    older.swap(retired_);
    for (stage::Node* child : std::vector<stage::Node*>(getChildren().begin(), getChildren().end())) {
        retired_.emplace_back(child);
        child->removeFromParent();
    }
    clip_ = nullptr;
    text_ = nullptr;
    bar_ = nullptr;
    stage::ColorLayer* backdrop = stage::ColorLayer::create(kBackdrop, window.width, window.height);
    assert(backdrop != nullptr && "a colour layer is never null");
    addChild(backdrop);
    if (kind_ == Kind::Question) {
        buildQuestion();
    } else if (showingLicence_) {
        buildLicence();
    } else {
        buildCredits();
    }
}

stage::Node* HostBox::addBody(float width, float height) {
    const stage::Rect safe = safeArea();
    stage::Node* body = stretched(kBoxPicture, stage::Size(width, height), kBoxCorner);
    body->setName("box");
    body->setPosition(safe.origin.x + safe.size.width / 2, safe.origin.y + safe.size.height / 2);
    // A window too small for the box (narrow or short) shows it smaller.
    const float fit =
        std::min({1.0f, (safe.size.width - kWindowMargin) / width, (safe.size.height - kWindowMargin) / height});
    body->setScale(fit);
    addChild(body);
    body_ = body;
    return body;
}

void HostBox::addButtons(stage::Node* body, float y,
                         const std::vector<std::pair<std::string, std::function<void()>>>& buttons) {
    const stage::Size box = body->getContentSize();
    stage::Menu* menu = stage::Menu::create();
    menu->setPosition(0.5f * box.width, y);
    menu->setName("buttons");
    body->addChild(menu);
    for (const auto& [caption, pressed] : buttons) {
        stage::Sprite* normal = stage::Sprite::createWithSpriteFrameName(kButtonFrame);
        stage::Sprite* held = stage::Sprite::createWithSpriteFrameName(kButtonFrame);
        stage::Sprite* light = stage::Sprite::createWithSpriteFrameName(kButtonLightFrame);
        const stage::Size size = normal->getContentSize();
        const stage::Vec2 centre(0.5f * size.width, 0.5f * size.height);
        for (stage::Sprite* picture : {normal, held}) {
            stage::Label* label = makeLabel(caption, kCaptionSize * size.height, stage::Color4B::white(), 0);
            label->enableOutline(kButtonOutline, kCaptionOutline);
            fitWidth(label, kCaptionWidth * size.width);
            label->setPosition(centre);
            picture->addChild(label);
        }
        light->setPosition(centre);
        held->addChild(light);
        stage::MenuItemSprite* item = stage::MenuItemSprite::create(normal, held);
        assert(item != nullptr && "sprites are never null, so neither is an item of them");
        item->setName(caption);
        item->setCallback([this, pressed = pressed](stage::Ref*) {
            stage::Holder<HostBox> keep(this);  // the answer may take the box away
            pressed();
        });
        menu->addChild(item);
    }
    menu->alignItemsHorizontallyWithPadding(kButtonGap * box.width);
}

void HostBox::buildCredits() {
    // The texts first: the box is as tall as they need.
    std::vector<stage::Label*> lines = {
        makeLabel(about_.version, 40, kTextColor, kTextWidth),
        makeLabel(about_.tagline, 28, kTextColor, kTextWidth),
        makeLabel(about_.credits, 24, kTextColor, kTextWidth),
    };
    const float gaps[] = {10, 34};  // after the version, after the tagline
    float textHeight = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        textHeight += lines[i]->getContentSize().height + (i < 2 ? gaps[i] : 0);
    }
    const float innerHeight = textHeight + 2 * kInnerPadding;
    stage::Node* body = addBody(kWideBox, kTitleBand + innerHeight + kButtonBand);
    const stage::Size box = body->getContentSize();

    addTitle(body, about_.title);

    stage::Node* inner = stretched(kInnerPicture, stage::Size(kWideInner, innerHeight), kInnerCorner);
    inner->setName("inner");
    inner->setPosition(0.5f * box.width, kButtonBand + 0.5f * innerHeight);
    body->addChild(inner);
    float top = innerHeight - kInnerPadding;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const float h = lines[i]->getContentSize().height;
        lines[i]->setPosition(0.5f * kWideInner, top - 0.5f * h);
        inner->addChild(lines[i]);
        top -= h + (i < 2 ? gaps[i] : 0);
    }
    addButtons(body, kButtonY,
               {{about_.licenceButton, [this] { showLicence(true); }}, {about_.ok, [this] { finish(false); }}});
}

void HostBox::buildLicence() {
    const float boxHeight = std::min(kLicenceBoxMost, safeArea().size.height - 2 * kWindowMargin);
    stage::Node* body = addBody(kWideBox, boxHeight);
    const stage::Size box = body->getContentSize();

    addTitle(body, about_.licenceTitle);

    // What the text is, under the title; then the text in a view of its own that a drag scrolls.
    stage::Label* note = makeLabel(about_.licenceNote, kNoteSize, kMessageColor, kWideInner);
    const float noteHeight = note->getContentSize().height;
    note->setPosition(0.5f * box.width, box.height - kTitleBand - 0.5f * noteHeight);
    note->setName("note");
    body->addChild(note);
    const float innerTop = box.height - kTitleBand - noteHeight - 12;
    const float innerHeight = std::max(100.0f, innerTop - kButtonBand);
    stage::Node* inner = stretched(kInnerPicture, stage::Size(kWideInner, innerHeight), kInnerCorner);
    inner->setName("inner");
    inner->setPosition(0.5f * box.width, kButtonBand + 0.5f * innerHeight);
    body->addChild(inner);

    viewSize_ = stage::Size(kWideInner - 2 * 20, innerHeight - 2 * 16);
    stage::ColorLayer* stencil = stage::ColorLayer::create(stage::Color4B::white(), viewSize_.width, viewSize_.height);
    clip_ = stage::ClippingNode::create(stencil);
    clip_->setName("licence-view");
    clip_->setContentSize(viewSize_);
    clip_->setPosition(20, 16);
    inner->addChild(clip_);

    stage::Node* text = stage::Node::create();
    text->setName("licence-text");
    const float lineWidth = viewSize_.width - 2 * kBarWidth - 8;
    std::vector<stage::Node*> pieces;
    for (const std::string& paragraph : paragraphsOf(about_.licence)) {
        if (paragraph.empty()) {
            pieces.push_back(stage::ColorLayer::create(kBarColor, lineWidth, kRuleHeight));
            continue;
        }
        stage::Label* label = makeLabel(paragraph, kLicenceSize, kTextColor, 0);
        label->setAlignment(stage::TextHAlignment::Left, stage::TextVAlignment::Top);
        label->setDimensions(lineWidth, 0);
        pieces.push_back(label);
    }
    float height = 0;
    for (stage::Node* piece : pieces) height += piece->getContentSize().height + kParagraphGap;
    textHeight_ = std::max(0.0f, height - kParagraphGap);
    float top = textHeight_;
    for (stage::Node* piece : pieces) {
        const stage::Size size = piece->getContentSize();
        if (dynamic_cast<stage::Label*>(piece) != nullptr) {
            piece->setPosition(0.5f * size.width, top - 0.5f * size.height);  // labels are centred on their position
        } else {
            piece->setPosition(0, top - size.height);
        }
        text->addChild(piece);
        top -= size.height + kParagraphGap;
    }
    text->setContentSize(stage::Size(lineWidth, textHeight_));
    clip_->addChild(text);
    text_ = text;
    if (textHeight_ > viewSize_.height) {
        const float barHeight = std::max(40.0f, viewSize_.height * viewSize_.height / textHeight_);
        stage::ColorLayer* bar = stage::ColorLayer::create(kBarColor, kBarWidth, barHeight);
        bar->setName("scroll-bar");
        clip_->addChild(bar);
        bar_ = bar;
    }
    // A window of another height shows another share of the text: the scroll stays within it.
    scroll_ = std::clamp(scroll_, 0.0f, maxLicenceScroll());
    placeLicenceText();
    addButtons(body, kButtonY, {{about_.back, [this] { showLicence(false); }}, {about_.ok, [this] { finish(false); }}});
}

void HostBox::buildQuestion() {
    stage::Sprite* picture = stage::Sprite::create(kBoxPicture);
    const stage::Size size = picture->getContentSize();
    stage::Node* body = addBody(size.width, size.height);
    const stage::Size box = body->getContentSize();
    stage::Sprite* inner = stage::Sprite::create(kInnerPicture);
    inner->setPosition(0.5f * box.width, kMessageY * box.height);
    inner->setName("inner");
    body->addChild(inner);
    stage::Label* message = makeLabel(question_.question, kMessageSize * box.width, kMessageColor, 0.8f * box.width);
    message->setPosition(0.5f * box.width, kMessageY * box.height);
    message->setName("question");
    body->addChild(message);
    addButtons(body, kQuestionButtonsY * box.height,
               {{question_.stay, [this] { finish(false); }}, {question_.quit, [this] { finish(true); }}});
}

float HostBox::maxLicenceScroll() const {
    return text_ != nullptr ? std::max(0.0f, textHeight_ - viewSize_.height) : 0.0f;
}

void HostBox::scrollLicenceBy(float dy) {
    scroll_ = std::clamp(scroll_ + dy, 0.0f, maxLicenceScroll());
    placeLicenceText();
}

void HostBox::placeLicenceText() {
    if (text_ == nullptr) return;
    text_->setPosition(kBarWidth, viewSize_.height - textHeight_ + scroll_);
    if (bar_ != nullptr) {
        const float room = viewSize_.height - bar_->getContentSize().height;
        const float most = maxLicenceScroll();
        bar_->setPosition(viewSize_.width - kBarWidth, room - (most > 0 ? scroll_ / most : 0) * room);
    }
}

bool HostBox::touchBegan(stage::Touch* touch) {
    // Every touch stops here; one that begins on the licence's view scrolls it.
    dragging_ = false;
    if (clip_ != nullptr) {
        const stage::Vec2 at = clip_->convertTouchToNodeSpace(touch);
        dragging_ = at.x >= 0 && at.y >= 0 && at.x <= viewSize_.width && at.y <= viewSize_.height;
    }
    return true;
}

void HostBox::touchMoved(stage::Touch* touch) {
    if (!dragging_ || clip_ == nullptr) return;
    const stage::Vec2 now = clip_->convertToNodeSpace(touch->getLocation());
    const stage::Vec2 before = clip_->convertToNodeSpace(touch->getPreviousLocation());
    scrollLicenceBy(now.y - before.y);
}

void HostBox::touchEnded(stage::Touch*) { dragging_ = false; }

}  // namespace host
