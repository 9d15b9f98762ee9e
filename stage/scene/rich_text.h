// A rich-text line: runs of styled text and whole nodes side by side.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "stage/base/color.h"
#include "stage/base/geometry.h"
#include "stage/base/ref.h"
#include "stage/scene/node.h"

namespace stage {

/// One element of a rich-text line: a run of text in one style, or a node (a picture, any node). A value type:
/// build it with text() or node(), then add the options.
struct RichElement {
    enum class Kind { Text, Node };

    /// A run of `text` in `fontFile` at `fontSize` design units, in `color` at `opacity`.
    static RichElement text(int tag, Color3B color, uint8_t opacity, std::string text, std::string fontFile,
                            float fontSize);
    /// `node` shown whole, tinted by `color` at `opacity`; the element retains it. A null node takes no room.
    static RichElement node(int tag, Color3B color, uint8_t opacity, Node* node);
    /// Text only: a stroke of `strokeSize` pixels in `strokeColor` around the glyphs.
    RichElement& withOutline(Color4B strokeColor, int strokeSize);

    Kind kind = Kind::Text;
    int tag = kInvalidTag;
    Color3B color;
    uint8_t opacity = 255;
    std::string content;
    std::string fontFile;
    float fontSize = 0;
    Color4B outlineColor = Color4B::white();
    int outlineSize = 0;
    Holder<Node> customNode;
};

/// Lays its elements out on one line, left to right in the order given, each vertically centred on the line's
/// middle (runs of different sizes share a centre line rather than a baseline). The content size is the line's:
/// the elements' widths added up by the tallest element's height. Anchor (0.5, 0.5). Each element becomes a child
/// (a text run is a Label); the line is laid out again whenever the elements change, and before drawing when an
/// element's size has changed. The line does not wrap.
class RichText : public Node {
public:
    /// An empty line. Autoreleased; never null.
    static RichText* create();
    bool init() override;
    ~RichText() override;

    /// Appends an element at the end of the line.
    void pushBackElement(RichElement element);
    /// Inserts an element before the one at `index` (past the end: appends).
    void insertElement(RichElement element, std::size_t index);
    /// Removes the element at `index` (ignored when there is none) and its child.
    void removeElement(std::size_t index);
    /// Removes every element with `tag`.
    void removeElementsByTag(int tag);
    void removeAllElements();

    std::size_t getElementCount() const { return elements_.size(); }
    /// Element `index` as given; past the end, an empty text element.
    const RichElement& getElement(std::size_t index) const;
    /// The child that shows element `index`: the Label of a text run or the element's own node; null past the end.
    Node* getElementNode(std::size_t index) const;

    /// Lays the line out now.
    void formatText();

    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

    RichText();

private:
    struct Entry {
        RichElement element;
        Holder<Node> shown;  // the child on the line
        Size laidOutSize;
    };

    Holder<Node> makeChild(const RichElement& element) const;
    bool sizesChanged() const;

    std::vector<Entry> elements_;
};

}  // namespace stage
