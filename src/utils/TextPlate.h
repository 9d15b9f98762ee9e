// A rounded plate under a text (a label or a line of rich text), so that it keeps its colours and outline yet reads
// on any picture behind it.
#pragma once

#include "stage/base/color.h"
#include "stage/base/ref.h"
#include "stage/scene/node.h"

namespace stage {
class Sprite;
}  // namespace stage

class TextPlate : public stage::Node {
public:
    /// The dark plate of texts over the screens' pictures, and the deep blue one of titles on the light panels.
    static constexpr stage::Color3B kDark{16, 22, 40};
    static constexpr uint8_t kDarkOpacity = 220;
    static constexpr stage::Color3B kTitleBlue{0, 92, 178};
    static constexpr uint8_t kTitleOpacity = 235;

    /// Adds a plate in `color` at `opacity`, then `text` over it, to `parent` at z-order `z`; returns the plate.
    /// The plate follows the text's place, size and scale whenever it is drawn.
    static TextPlate* addUnder(stage::Node* parent, stage::Node* text, stage::Color3B color, uint8_t opacity,
                               int z = 0);

    void visit(stage::Renderer& renderer, const stage::AffineTransform& parentTransform) override;

    TextPlate() = default;

private:
    bool init(stage::Node* text, stage::Color3B color, uint8_t opacity);
    void follow();

    stage::Holder<stage::Node> text_;
    stage::Sprite* pieces_[3] = {};  // left cap, middle, right cap: the caps keep the picture's round ends
};
