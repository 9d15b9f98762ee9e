/*
 * Keeps a row of entries, each pairing an element as given with the child node that shows it, and
 * places those children side by side. Insertion and removal both end in formatText(), which
 * measures the children, moves them and records their sizes. visit() compares the recorded sizes
 * with the current ones before drawing, so a child that was rescaled in between causes a new
 * layout. makeChild() just builds or tints a node; insertElement() gives it its parent.
 */
#include "stage/scene/rich_text.h"

#include <algorithm>

#include "stage/scene/label.h"

namespace stage {

RichElement RichElement::text(int tag, Color3B color, uint8_t opacity, std::string text, std::string fontFile,
                              float fontSize) {
    RichElement element;
    element.kind = Kind::Text;
    element.tag = tag;
    element.color = color;
    element.opacity = opacity;
    element.content = std::move(text);
    element.fontFile = std::move(fontFile);
    element.fontSize = fontSize;
    return element;
}

RichElement RichElement::node(int tag, Color3B color, uint8_t opacity, Node* node) {
    RichElement element;
    element.kind = Kind::Node;
    element.tag = tag;
    element.color = color;
    element.opacity = opacity;
    element.customNode = node;
    return element;
}

RichElement& RichElement::withOutline(Color4B strokeColor, int strokeSize) {
    outlineColor = strokeColor;
    outlineSize = strokeSize;
    return *this;
}

RichText::RichText() = default;

RichText::~RichText() = default;

RichText* RichText::create() { return stage::create<RichText>(); }

bool RichText::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void RichText::pushBackElement(RichElement element) { insertElement(std::move(element), elements_.size()); }

void RichText::insertElement(RichElement element, std::size_t index) {
    Entry entry{std::move(element), {}, Size()};
    entry.shown = makeChild(entry.element);
    if (Node* child = entry.shown.get()) {
        // A node can have one parent: one taken from elsewhere moves here with its actions.
        if (child->getParent() != nullptr) child->removeFromParentAndCleanup(false);
        addChild(child);
    }
    // Clamped so that the iterator below stays in range: with three elements, index 10 becomes 3,
    // which is the end, and the element is appended.
    index = std::min(index, elements_.size());
    elements_.insert(elements_.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    formatText();
}

void RichText::removeElement(std::size_t index) {
    if (index >= elements_.size()) return;
    // The element's own node may have been given to another parent since it was added. It is then
    // left there, and the entry alone goes.
    if (Node* child = elements_[index].shown.get(); child != nullptr && child->getParent() == this) {
        removeChild(child);
    }
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(index));
    formatText();
}

void RichText::removeElementsByTag(int tag) {
    // Walks from the back, because removeElement() shifts later entries down and a forward walk
    // would skip the one after each removal. Testing before decrementing lets the unsigned index
    // stop after 0.
    for (std::size_t i = elements_.size(); i-- > 0;) {
        if (elements_[i].element.tag == tag) removeElement(i);
    }
}

void RichText::removeAllElements() {
    while (!elements_.empty()) removeElement(elements_.size() - 1);
}

const RichElement& RichText::getElement(std::size_t index) const {
    // The function returns a reference, so the fallback has to outlive the call.
    static const RichElement none;
    return index < elements_.size() ? elements_[index].element : none;
}

Node* RichText::getElementNode(std::size_t index) const {
    return index < elements_.size() ? elements_[index].shown.get() : nullptr;
}

Holder<Node> RichText::makeChild(const RichElement& element) const {
    if (element.kind == RichElement::Kind::Node) {
        Node* node = element.customNode.get();
        if (node != nullptr) {
            node->setColor(element.color);
            node->setOpacity(element.opacity);
        }
        return node;
    }
    Label* label = Label::createWithTTF(element.content, element.fontFile, element.fontSize);
    // Without a label the entry stays in the list with no child: indexes still match, and it takes
    // no width.
    if (label == nullptr) return {};
    // The run's colour goes to the glyphs, not to the node, so that an outline keeps its own colour.
    label->setTextColor(Color4B(element.color, element.opacity));
    if (element.outlineSize > 0) label->enableOutline(element.outlineColor, element.outlineSize);
    return label;
}

void RichText::formatText() {
    // The first pass needs all the heights before anything can be centred. Children of 40x20 and
    // 60x30 give a line of 100x30: the boxes start at x = 0 and x = 40, and both are centred on y
    // = 15.
    float width = 0, height = 0;
    for (Entry& entry : elements_) {
        entry.laidOutSize = entry.shown ? entry.shown->getBoundingBox().size : Size();
        width += entry.laidOutSize.width;
        height = std::max(height, entry.laidOutSize.height);
    }
    // Each child moves so that its box (scale and rotation included) starts where the previous one ended.
    float x = 0;
    for (Entry& entry : elements_) {
        if (!entry.shown) continue;
        Node* child = entry.shown.get();
        const Rect box = child->getBoundingBox();
        const Vec2 at = child->getPosition();
        // Moves the child by the gap between its box and its place, so the anchor, scale and
        // rotation need no separate handling. A box with minX -20 that belongs at x = 40 shifts
        // right by 60.
        child->setPosition(at.x + (x - box.minX()), at.y + (height / 2 - box.midY()));
        x += box.size.width;
    }
    setContentSize(Size(width, height));
}

bool RichText::sizesChanged() const {
    return std::any_of(elements_.begin(), elements_.end(), [](const Entry& entry) {
        const Size now = entry.shown ? entry.shown->getBoundingBox().size : Size();
        return !(now == entry.laidOutSize);
    });
}

void RichText::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    // This runs before Node::visit() so that the children are in place for this frame. A hidden
    // line is not measured; its new sizes are noticed at the first visit after it is shown.
    if (isVisible() && sizesChanged()) formatText();
    Node::visit(renderer, parentTransform);
}

}  // namespace stage
