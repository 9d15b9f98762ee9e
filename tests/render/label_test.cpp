/*
 * Follows text from line breaking through label sizes to pixels on the screen. The line-breaking
 * tests use an invented measure and need no font; the label tests load a real one and compare
 * sizes, line lists and texture revisions without drawing a scene; the frame tests draw off screen
 * and count coloured pixels, and are skipped where that is impossible. Because either of two fonts
 * may be in use, expected sizes are taken from the font or from other labels and not written as
 * fixed numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/render_support.h"
#include "stage/app/director.h"
#include "stage/app/headless_host.h"
#include "stage/base/log.h"
#include "stage/render/image.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/render/texture_atlas.h"
#include "stage/scene/font_cache.h"
#include "stage/scene/font_layout.h"
#include "stage/scene/label.h"
#include "stage/scene/scene.h"

namespace stage {
namespace {

// The game's font when it has been generated, else a Debian font with Latin and Chinese (face 2: Simplified).
std::string labelFont() {
    // Built from this source file's own path, so the result does not hang on the directory the
    // tests are started in.
    const auto shipped = std::filesystem::path(__FILE__).parent_path() / "../../resources/fonts/redocn.ttf";
    if (std::filesystem::exists(shipped)) return std::filesystem::weakly_canonical(shipped).string();
    return "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc#2";
}

// The splash notice's sentences in one paragraph: every glyph is in the shipped font.
constexpr const char* kChineseNotice =
    "抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。";

// ---- line breaking, with a made-up font in which every character is 10 pixels wide ----

int tenPerCharacter(std::string_view s) {
    // Every byte that does not continue a UTF-8 sequence starts a character.
    return 10 * static_cast<int>(std::count_if(s.begin(), s.end(),
                                               [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Turns the breaker's byte ranges, end excluded, into strings that can be compared. A maxLines of
// 0 sets no bound.
std::vector<std::string> lines(std::string_view text, int maxWidth, std::size_t maxLines = 0) {
    std::vector<std::string> out;
    for (const TextLineRange& r : breakTextLines(text, maxWidth, tenPerCharacter, maxLines)) {
        out.emplace_back(text.substr(r.begin, r.end - r.begin));
    }
    return out;
}

TEST(TextLineBreaking, BreaksAtNewlinesWordsAndBetweenChineseCharacters) {
    struct Case {
        const char* what;
        const char* text;
        int width;
        std::vector<std::string> expected;
        std::size_t maxLines = 0;
    };
    // Widths are in tens per character. "ab cd" is exactly 50 and still fits a line of 50. At
    // width 20 the comma would open the second line after "你好", so "好" goes down with it; in the
    // same way "（" may not end a line and moves to the next one with "注".
    const Case cases[] = {
        {"empty text has no line", "", 100, {}},
        {"no limit keeps a paragraph whole", "hello world", 0, {"hello world"}},
        {"newlines always break", "a\nb", 0, {"a", "b"}},
        {"CR LF is one break", "a\r\nb", 0, {"a", "b"}},
        {"blank lines count", "a\n\nb", 0, {"a", "", "b"}},
        {"a trailing newline opens an empty line", "x\n", 0, {"x", ""}},
        {"words wrap at spaces, which go", "hello world", 60, {"hello", "world"}},
        {"several words per line", "ab cd ef gh", 50, {"ab cd", "ef gh"}},
        {"a word wider than the line breaks inside", "abcdefgh", 30, {"abc", "def", "gh"}},
        {"narrower than one character: one each", "ab", 5, {"a", "b"}},
        {"Chinese breaks between characters", "中文测试文字", 35, {"中文测", "试文字"}},
        {"closing punctuation stays on its line", "你好，世界", 20, {"你", "好，", "世界"}},
        {"opening punctuation goes with what follows", "好（注意）", 20, {"好", "（注", "意）"}},
        {"Latin next to Chinese breaks at either", "Hi中文", 20, {"Hi", "中文"}},
        {"fitting text keeps its trailing spaces", "ab  ", 100, {"ab  "}},
        {"each paragraph wraps on its own", "abc def\nghi", 30, {"abc", "def", "ghi"}},
        {"a line bound stops inside a paragraph", "abc def\nghi", 30, {"abc", "def"}, 2},
        {"and across paragraphs", "a\nb\nc", 0, {"a", "b"}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines(c.text, c.width, c.maxLines), c.expected) << c.what;
    }
}

TEST(TextLineBreaking, EveryWrappedLineFitsAndNoTextIsLost) {
    const std::string text = "Roll a six to take off, 抵制不良游戏，拒绝盗版游戏。 then race home!";
    // Width 10 holds one character, so there the punctuation rule has to give way: keeping a comma
    // with the character before it would make a line of 20 and fail the check.
    for (int width : {10, 25, 40, 75, 130}) {
        std::string rejoined;
        for (const std::string& line : lines(text, width)) {
            // A single character is allowed to overflow a width narrower than itself.
            if (tenPerCharacter(line) > 10) {
                EXPECT_LE(tenPerCharacter(line), width) << line;
            }
            rejoined += line;
        }
        std::string withoutSpaces = text;
        // Spaces at a break are dropped, so both sides are compared without any. Removing the
        // space byte cannot damage the Chinese text, as it does not occur inside a longer UTF-8
        // sequence.
        std::erase(withoutSpaces, ' ');
        std::erase(rejoined, ' ');
        EXPECT_EQ(rejoined, withoutSpaces) << "width " << width;
    }
}

// ---- labels: metrics ----

class LabelTest : public ::testing::Test {
protected:
    // Labels come out of their create calls without an owner; this pool keeps them until the
    // fixture goes, so plain pointers stay usable for the whole test.
    AutoreleasePool pool_;
    std::string font_ = labelFont();

    Label* make(const std::string& text, float size = 40) { return Label::createWithTTF(text, font_, size); }
    // The height one line should take, asked of the font directly so that labels are checked
    // against something other than themselves.
    int lineSkip(float size) { return FontCache::getInstance()->get(font_, size)->lineSkip(); }
};

TEST_F(LabelTest, ContentSizeComesFromTheFontMetrics) {
    const int skip = lineSkip(40);
    ASSERT_GT(skip, 30);
    const Size shortText = make("Ludo")->getContentSize();
    const Size longText = make("Ludo Ludo Ludo")->getContentSize();
    const Size twoLines = make("Ludo\nLudo Ludo Ludo")->getContentSize();
    const Size bigger = Label::createWithTTF("Ludo", font_, 80)->getContentSize();

    EXPECT_GT(shortText.width, 40);
    // Three words and two spaces must exceed three times the single word.
    EXPECT_GT(longText.width, 3 * shortText.width);
    EXPECT_FLOAT_EQ(shortText.height, static_cast<float>(skip));
    EXPECT_FLOAT_EQ(longText.height, static_cast<float>(skip));
    EXPECT_FLOAT_EQ(twoLines.height, 2.0f * static_cast<float>(skip));
    EXPECT_FLOAT_EQ(twoLines.width, longText.width) << "the widest line sets the width";
    // Metrics are rounded to pixels at each size, so doubling the size only nearly doubles the
    // box.
    EXPECT_NEAR(bigger.width, 2 * shortText.width, 4);
    EXPECT_NEAR(bigger.height, 2 * shortText.height, 2);

    // An empty text has no line at all, hence no height either.
    EXPECT_EQ(make("")->getContentSize(), Size(0, 0));
    EXPECT_EQ(make("")->getLineCount(), 0u);
    EXPECT_EQ(make("Ludo")->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(make("Ludo")->className(), "Label");
}

TEST_F(LabelTest, OutlineWidensTheBoxOnEverySide) {
    Label* plain = make("Ludo\nLudo");
    Label* outlined = make("Ludo\nLudo");
    outlined->enableOutline(Color4B::white(), 4);
    // 4 pixels on each side add 8 to the width and 8 to the height. The height grows once for the
    // block, not once for each of its two lines.
    EXPECT_FLOAT_EQ(outlined->getContentSize().width, plain->getContentSize().width + 8);
    EXPECT_FLOAT_EQ(outlined->getContentSize().height, plain->getContentSize().height + 8);
    EXPECT_EQ(outlined->getOutlineSize(), 4);

    // A size of 0 takes the outline away again and must return the box to its plain size.
    outlined->enableOutline(Color4B::white(), 0);
    EXPECT_EQ(outlined->getContentSize(), plain->getContentSize());
}

TEST_F(LabelTest, NewlinesBreakTheSplashNotice) {
    const std::string notice =
        "抵制不良游戏，拒绝盗版游戏。\n\n注意自我保护，谨防受骗上当。\n\n"
        "适度游戏益脑，沉迷游戏伤身。\n\n合理安排时间，享受健康生活。";
    Label* label = Label::createWithTTF(notice, font_, 32.25f);
    Label* sentence = Label::createWithTTF("抵制不良游戏，拒绝盗版游戏。", font_, 32.25f);
    ASSERT_EQ(label->getLineCount(), 7u);  // four sentences and the three blank lines between them
    EXPECT_EQ(label->getLines()[1], "");
    EXPECT_EQ(label->getLines()[2], "注意自我保护，谨防受骗上当。");
    // The blank lines count at full height, so seven lines are seven times one sentence.
    EXPECT_FLOAT_EQ(label->getContentSize().height, 7 * sentence->getContentSize().height);
    // Each sentence has 14 full-width characters, so none is wider than the one measured here.
    EXPECT_FLOAT_EQ(label->getContentSize().width, sentence->getContentSize().width);
}

TEST_F(LabelTest, LongChineseTextWrapsWithinItsWidth) {
    const float size = 32.25f;
    const float limit = 375;  // half the design width, as the settings panel's rule text
    Label* label = Label::createWithTTF(kChineseNotice, font_, size);
    const Size natural = label->getContentSize();
    ASSERT_GT(natural.width, 2 * limit) << "the text must be long enough to need three lines";

    label->setMaxLineWidth(limit);
    const Size wrapped = label->getContentSize();
    EXPECT_GE(label->getLineCount(), 3u);
    EXPECT_LE(wrapped.width, limit);
    // Guards against breaking too early, which would pass the upper bound: lines must reach beyond
    // 300 of the 375.
    EXPECT_GT(wrapped.width, 0.8f * limit) << "lines fill the width before breaking";
    EXPECT_FLOAT_EQ(wrapped.height, static_cast<float>(label->getLineCount()) * natural.height);
    const auto font = FontCache::getInstance()->get(font_, size);
    for (const std::string& line : label->getLines()) {
        EXPECT_LE(font->measure(line), limit) << line;
        // A reverse search from position 0 can only match at the very start, so a result of 0
        // means that the line begins with the mark.
        EXPECT_NE(line.rfind("，", 0), 0u) << "a line starts with a comma: " << line;
        EXPECT_NE(line.rfind("。", 0), 0u) << "a line starts with a full stop: " << line;
    }

    // A box of the same width wraps the same way but is exactly as wide as the box.
    Label* boxed = Label::createWithTTF(kChineseNotice, font_, size, Size(limit, 0));
    EXPECT_EQ(boxed->getLines(), label->getLines());
    EXPECT_FLOAT_EQ(boxed->getContentSize().width, limit);
    EXPECT_FLOAT_EQ(boxed->getContentSize().height, wrapped.height);

    // The toast's sequence: measure, then limit the width and measure again; no limit gives the line back.
    label->setMaxLineWidth(0);
    // The earlier wrapping must leave no trace: lines are broken afresh from the text, not from
    // the wrapped result.
    EXPECT_EQ(label->getContentSize(), natural);
}

TEST_F(LabelTest, OutlinedWrappedLinesKeepTheOutlineInsideTheLimit) {
    Label* label = Label::createWithTTF(kChineseNotice, font_, 40);
    label->enableOutline(Color4B::white(), 4);
    label->setMaxLineWidth(450);
    // The limit covers the outline too: with 4 pixels on each side the glyphs have at most 442 of
    // the 450.
    EXPECT_LE(label->getContentSize().width, 450);
    EXPECT_GE(label->getLineCount(), 3u);
}

TEST_F(LabelTest, AWidthNarrowerThanAGlyphKeepsEveryCharacterAndIsNoCut) {
    LogCapture capture;
    Label* label = make("ab", 40);
    // Narrower than either letter, so each gets a line and overflows it. No text is dropped, which
    // is why nothing may be logged.
    label->setMaxLineWidth(3);
    EXPECT_EQ(label->getLines(), (std::vector<std::string>{"a", "b"}));
    // The message is evaluated only on failure, when there is at least one line for front() to
    // return.
    EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();
}

TEST_F(LabelTest, FixedBoxKeepsItsSizeAndCentresTheText) {
    Label* label = Label::createWithTTF("Ludo\nLudo Ludo", font_, 40, Size(400, 100));
    EXPECT_EQ(label->getContentSize(), Size(400, 100));
    label->setAlignment(TextHAlignment::Center, TextVAlignment::Center);
    Texture* texture = label->getTexture();
    ASSERT_NE(texture, nullptr);
    // The picture may lie on a page shared with other labels, so pixels have to be found through
    // this rectangle and the full texture's row length.
    const PixelRect area = label->getTextureRect();
    ASSERT_EQ(area.width, 400);
    ASSERT_EQ(area.height, 100);
    // Centred text leaves the same empty margin on both sides of the box.
    const auto& px = texture->getPixels();
    const auto stride = static_cast<std::size_t>(texture->getPixelsWide());
    // The start values are crossed on purpose: if no pixel is found they stay at 400 and -1, and
    // the assertion after the loop fails.
    int leftmost = 400, rightmost = -1;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 400; ++x) {
            // Reads the alpha byte, the fourth of each pixel; the threshold leaves out the soft
            // edges of the glyphs.
            if (px[(static_cast<std::size_t>(area.y + y) * stride + static_cast<std::size_t>(area.x + x)) * 4 + 3] >
                128) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    ASSERT_LT(leftmost, rightmost);
    // With columns 0 to 399, the right margin is 399 - rightmost. The tolerance allows for the
    // space a font leaves beside its first and last glyph.
    EXPECT_NEAR(leftmost, 399 - rightmost, 6);
}

// ---- labels: failures ----

TEST_F(LabelTest, MissingFontGivesAnEmptyLabelAndOneLogLine) {
    LogCapture capture;
    Label* label = Label::createWithTTF("hello", "fonts/no_such_font.ttf", 40);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->hasFont());
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    EXPECT_EQ(label->getTexture(), nullptr);

    // Setters on a label without a font must still remember the text, keep the size at zero and
    // add no log line; the total at the end covers these calls.
    label->setString("more text");
    label->setMaxLineWidth(100);
    label->enableOutline(Color4B::black(), 2);
    EXPECT_EQ(label->getString(), "more text");
    EXPECT_EQ(label->getContentSize(), Size(0, 0));

    // The file is reported once, not again for every label that names it.
    Label* again = Label::createWithTTF("x", "fonts/no_such_font.ttf", 20);
    EXPECT_EQ(again->getContentSize(), Size(0, 0));
    EXPECT_EQ(capture.count("fonts/no_such_font.ttf"), 1);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(LabelTest, AFileThatIsNotAFontIsReportedOnce) {
    // Supplies the resource directory in which the relative path below is found, so it must live
    // as long as the labels are being made.
    test::ResourceDir dir;
    dir.writeText("fonts/broken.ttf", "this is not a font");
    LogCapture capture;
    Label* label = Label::createWithTTF("hello", "fonts/broken.ttf", 40);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize(), Size(0, 0));
    // The different size asks for a font that was not tried before, so the silence must come from
    // remembering the file.
    Label::createWithTTF("hello", "fonts/broken.ttf", 41);
    EXPECT_EQ(capture.count("fonts/broken.ttf"), 1);
}

TEST_F(LabelTest, ChangesRenderOncePerDrawNotOncePerCall) {
    Label* label = make("Ludo");
    Texture* texture = label->getTexture();
    ASSERT_NE(texture, nullptr);
    // The revision rises when the texture gets new pixels, which makes it a counter of renderings.
    const uint64_t first = texture->getRevision();
    EXPECT_EQ(label->getTexture()->getRevision(), first) << "nothing changed, nothing rendered";

    label->setString("Ludo Ludo");
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->setString("Ludo Ludo!");
    // Asking for the size brings the layout up to date but must not render; the revision check
    // below would otherwise see two steps.
    const float width = label->getContentSize().width;
    EXPECT_GT(width, make("Ludo Ludo")->getContentSize().width) << "the size is current before any drawing";
    ASSERT_EQ(label->getTexture(), texture) << "the texture is reused";
    // Three changes, one rendering, done when the texture was asked for.
    EXPECT_EQ(texture->getRevision(), first + 1);
    EXPECT_EQ(label->getTextureRect().width, static_cast<int>(width));

    // Setting values that are already in place must not mark the label as changed.
    label->setTextColor(Color4B(255, 0, 0, 255));  // the same colour again
    label->setString("Ludo Ludo!");
    EXPECT_EQ(label->getTexture()->getRevision(), first + 1);
}

// ---- labels: real frames ----

class LabelFrameTest : public ::testing::Test {
protected:
    // Design size and window size are the same, so one design unit is one pixel. Only the
    // direction of y differs: design coordinates count from the bottom, image rows from the top.
    static constexpr int kWidth = 480, kHeight = 320;
    HeadlessHost host_{Size(kWidth, kHeight), kWidth, kHeight, HeadlessDrawing::Offscreen};
    std::string font_ = labelFont();
    Scene* scene_ = nullptr;

    void SetUp() override {
        // The skip leaves SetUp at once and keeps the test body from running, so no test meets the
        // null scene.
        if (host_.renderer() == nullptr || !host_.renderer()->drawsPixels()) GTEST_SKIP() << "no GL off screen";
        scene_ = Scene::create();
        scene_->addChild(ColorLayer::create(Color4B(128, 128, 128, 255)));
        Director::getInstance()->runWithScene(scene_);
        // Runs one frame so that the scene is in place before a test adds labels to it.
        host_.frame();
    }

    Image capture() {
        Image frame;
        // An ASSERT cannot be used in a function that returns a value; on failure the test goes on
        // with whatever the image holds.
        EXPECT_TRUE(host_.capture(frame));
        return frame;
    }

    /// Pixels within `tolerance` of `color` in the design rectangle `area`.
    static int countNear(const Image& frame, const Rect& area, Color3B color, int tolerance) {
        int n = 0;
        // Edges are cut down to whole pixels and the upper ones are excluded. The point is in
        // design coordinates, unlike frame.at(), which takes an image row.
        for (int y = static_cast<int>(area.minY()); y < static_cast<int>(area.maxY()); ++y) {
            for (int x = static_cast<int>(area.minX()); x < static_cast<int>(area.maxX()); ++x) {
                if (test::colorNear(test::pixelAt(frame, Vec2(static_cast<float>(x), static_cast<float>(y))), color,
                                    tolerance)) {
                    ++n;
                }
            }
        }
        return n;
    }
};

// The background of SetUp and three text colours. Any two differ by more than 60 in some channel,
// the widest tolerance used with them, so no pixel counts for two colours.
constexpr Color3B kGrey{128, 128, 128};
constexpr Color3B kRed{230, 20, 20};
constexpr Color3B kBlue{20, 40, 230};
constexpr Color3B kGreen{20, 200, 40};

TEST_F(LabelFrameTest, OutlinedTextShowsTheTextColourInsideTheOutlineColour) {
    Label* label = Label::createWithTTF("HIL", font_, 120);
    label->setTextColor(Color4B(kRed));
    label->enableOutline(Color4B(kBlue), 6);
    label->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    scene_->addChild(label);
    const Image frame = capture();
    const Rect box = label->getBoundingBox();

    // Tolerance 24 per channel: the glyph middles and the stroke's inside are flat colour; edges are blended.
    const int text = countNear(frame, box, kRed, 24);
    const int stroke = countNear(frame, box, kBlue, 24);
    EXPECT_GT(text, 1500) << "glyph middles in the text colour";
    EXPECT_GT(stroke, 1500) << "a stroke in the outline colour";
    // Looks at the strip left of the box. The tolerance is wider here than above so that faint,
    // blended red would be found as well.
    EXPECT_EQ(countNear(frame, Rect(0, 0, box.minX() - 1, kHeight), kRed, 60), 0) << "nothing outside the box";

    // Along every row, the first mark met from either side is outline, never text: the stroke encloses it.
    const int y0 = kHeight - static_cast<int>(box.maxY()), y1 = kHeight - static_cast<int>(box.minY());
    int rowsWithText = 0;
    for (int y = y0; y < y1; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < kWidth; ++x) {
            // Whatever is clearly not background counts as a mark, blended edges included; the
            // outermost ones may be a mix of blue and grey but not red.
            if (!test::colorNear(frame.at(x, y), kGrey, 40)) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) continue;
        ++rowsWithText;
        EXPECT_FALSE(test::colorNear(frame.at(first, y), kRed, 60)) << "row " << y;
        EXPECT_FALSE(test::colorNear(frame.at(last, y), kRed, 60)) << "row " << y;
    }
    // Without this bound a picture with no text would pass, since empty rows are skipped.
    EXPECT_GT(rowsWithText, 60);
}

TEST_F(LabelFrameTest, NewTextAndColourShowInTheNextFrame) {
    Label* label = Label::createWithTTF("HI", font_, 100);
    label->setTextColor(Color4B(kRed));
    label->setAnchorPoint(Vec2(0, 0.5f));  // grows to the right, like the turn label
    label->setPosition(20, kHeight / 2.0f);
    scene_->addChild(label);
    Rect before = label->getBoundingBox();
    Image frame = capture();
    EXPECT_GT(countNear(frame, before, kRed, 24), 500);

    label->setTextColor(Color4B(kGreen));
    label->setString("HIHIHI");
    const Rect after = label->getBoundingBox();
    EXPECT_FLOAT_EQ(after.minX(), before.minX());
    // Three times the letters; the factor leaves room for the space around the glyphs.
    EXPECT_GT(after.size.width, 2.5f * before.size.width);
    frame = capture();
    EXPECT_EQ(countNear(frame, after, kRed, 60), 0) << "the old colour is gone";
    EXPECT_GT(countNear(frame, before, kGreen, 24), 500);
    // Starts 2 pixels past the old box, so green found here can only come from the added letters.
    const Rect grown(before.maxX() + 2, after.minY(), after.maxX() - before.maxX() - 2, after.size.height);
    EXPECT_GT(countNear(frame, grown, kGreen, 24), 1000) << "the new text fills the wider box";

    // Half-transparent text over grey: the glyph middles blend halfway (tolerance 6 for rounding).
    label->setTextColor(Color4B(0, 0, 0, 128));
    frame = capture();
    // Black at alpha 128 over grey 128 leaves 128 x (1 - 128 / 255), about 64. Colour lost or
    // alpha applied twice would move the result outside the tolerance.
    EXPECT_GT(countNear(frame, after, Color3B{64, 64, 64}, 6), 1000);
    EXPECT_EQ(countNear(frame, after, Color3B{0, 0, 0}, 20), 0);
}

// The same labels drawn from a shared page and, once the pages are full, each from a texture of its own: the same
// pixels, also where filtering reads past the picture's edges (text cut by its box, moved by fractions of a pixel,
// scaled and turned).
TEST_F(LabelFrameTest, ALabelOnASharedPageLooksAsOnATextureOfItsOwn) {
    // Where one copy of the label stands. The first place is on whole pixels and unscaled; the
    // others add fractions, scaling and a turn, which make the filter read between pixels.
    struct Place {
        Vec2 at;
        float scale;
        float rotation;
    };
    const Place places[] = {{{120, 60}, 1, 0},
                            {{250.5f, 60.5f}, 1, 0},
                            {{380.25f, 70.7f}, 1.7f, 0},
                            {{110.3f, 200.6f}, 0.6f, 0},
                            {{300, 220}, 1.2f, 25}};
    // Draws the five labels and returns the frame. The flag states where their pictures are
    // expected to lie, so that neither shot can silently take the other path and compare a thing
    // with itself.
    auto shoot = [&](bool expectPage) {
        std::vector<Label*> labels;
        for (const Place& p : places) {
            // Lines wider and a block higher than the box, centred in it: the glyphs are cut on all four sides.
            Label* label = Label::createWithTTF("W抵", font_, 48, Size(30, 40));
            label->setAlignment(TextHAlignment::Center, TextVAlignment::Center);
            label->setTextColor(Color4B(kRed));
            label->enableOutline(Color4B(kBlue), 3);
            label->setPosition(p.at);
            label->setScale(p.scale);
            label->setRotation(p.rotation);
            scene_->addChild(label);
            const PixelRect area = label->getTextureRect();
            EXPECT_EQ(area.width, 30);
            // A texture of its own is exactly as wide as the picture, a shared page is wider.
            const bool onPage = label->getTexture()->getPixelsWide() > area.width;
            EXPECT_EQ(onPage, expectPage);
            labels.push_back(label);
        }
        const Image frame = capture();
        // The next shot must not show these labels underneath its own.
        for (Label* label : labels) label->removeFromParent();
        return frame;
    };
    // This shot has to come first, while the pages still have room.
    const Image fromPages = shoot(true);

    // Fill every page, whatever other labels left free on them, down to the smallest picture.
    std::vector<std::unique_ptr<AtlasSlot>> fillers;
    // Each side length is placed until it no longer fits, then halved, down to single pixels;
    // after that no gap is left for a label. The slots must stay alive, since they hold the space.
    for (int side = TextureAtlas::forLabels().pageSide(); side >= 1; side /= 2) {
        while (auto slot = TextureAtlas::forLabels().place(side, side)) fillers.push_back(std::move(slot));
    }
    const Image ownTextures = shoot(false);
    // The atlas is shared by the whole process, so the space is given back for the tests that
    // follow.
    fillers.clear();

    ASSERT_EQ(fromPages.rgba.size(), ownTextures.rgba.size());
    int worst = 0;
    for (std::size_t i = 0; i < fromPages.rgba.size(); ++i) {
        // The bytes are widened to int before the subtraction, so a negative difference does not
        // wrap around.
        worst = std::max(worst, std::abs(fromPages.rgba[i] - ownTextures.rgba[i]));
    }
    EXPECT_LE(worst, 1) << "largest channel difference";
    // Two frames without labels would match as well, so the drawing itself is checked too.
    EXPECT_GT(countNear(fromPages, Rect(0, 0, kWidth, kHeight), kRed, 24), 500) << "the labels were drawn";
}

}  // namespace
}  // namespace stage
