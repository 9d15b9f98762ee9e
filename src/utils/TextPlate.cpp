#include "utils/TextPlate.h"

#include <new>

#include "stage/scene/sprite.h"
#include "stage/scene/sprite_frame.h"

namespace {
constexpr const char* kFrame = "text_plate.png";  // of the game's sheet, res/ludo.plist
}  // namespace

TextPlate* TextPlate::addUnder(stage::Node* parent, stage::Node* text, stage::Color3B color, uint8_t opacity, int z) {
    auto* plate = new (std::nothrow) TextPlate();
    if (plate == nullptr || !plate->init(text, color, opacity)) {
        delete plate;
        parent->addChild(text, z);
        return nullptr;
    }
    plate->autorelease();
    // Arriving first at the same z-order draws it under the text and over whatever came before.
    parent->addChild(plate, z);
    parent->addChild(text, z);
    return plate;
}

bool TextPlate::init(stage::Node* text, stage::Color3B color, uint8_t opacity) {
    if (!Node::init() || text == nullptr) return false;
    text_ = text;
    // Three pieces of the one frame, so that they batch with the sheet's other pictures.
    stage::Sprite* first = stage::Sprite::createWithSpriteFrameName(kFrame);
    if (first->getSpriteFrame() == nullptr) return true;  // logged once; the text still shows, bare
    pieces_[0] = first;
    pieces_[1] = stage::Sprite::createWithSpriteFrameName(kFrame);
    pieces_[2] = stage::Sprite::createWithSpriteFrameName(kFrame);
    const stage::Rect frame = first->getSpriteFrame()->getRect();
    const float cap = frame.size.height / 2;
    const float x[] = {frame.origin.x, frame.origin.x + cap, frame.maxX() - cap, frame.maxX()};
    for (int i = 0; i < 3; ++i) {
        pieces_[i]->setTextureRect(stage::Rect(x[i], frame.origin.y, x[i + 1] - x[i], frame.size.height));
        pieces_[i]->setAnchorPoint(stage::Vec2(0, 0));
        pieces_[i]->setColor(color);
        pieces_[i]->setOpacity(opacity);
        addChild(pieces_[i]);
    }
    follow();
    return true;
}

void TextPlate::visit(stage::Renderer& renderer, const stage::AffineTransform& parentTransform) {
    follow();
    Node::visit(renderer, parentTransform);
}

void TextPlate::follow() {
    if (pieces_[0] == nullptr) return;
    const stage::Rect box = text_->getBoundingBox();
    // As tall as the text (its lines and outline); the round ends stand out beside the text.
    const float height = box.size.height;
    const float cap = pieces_[0]->getContentSize().width;
    const float middle = pieces_[1]->getContentSize().width;
    const float scale = height / pieces_[0]->getContentSize().height;
    setPosition(box.origin.x - cap * scale, box.origin.y);
    pieces_[0]->setScale(scale);
    pieces_[1]->setPosition(cap * scale, 0);
    pieces_[1]->setScale(box.size.width / middle, scale);
    pieces_[2]->setPosition(cap * scale + box.size.width, 0);
    pieces_[2]->setScale(scale);
}
