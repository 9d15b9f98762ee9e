/*
 * Checks the property list reader and writer: values must survive being written and read back,
 * text as other tools write it must be understood, and broken text must give a null Value with a
 * reason in the error string. Small helpers build the input, adding the root element or repeating
 * tags to a wanted depth, and pass it to parsePropertyList. Numbers have tests of their own for
 * range, strict syntax and independence from the C locale. The locale test changes state of the
 * whole process, which its helper class resets when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "stage/system/property_list.h"

namespace stage {
namespace {

// Passes the length along, so text with NUL bytes in it reaches the parser whole.
Value parse(const std::string& text, std::string* error = nullptr) {
    return parsePropertyList(text.data(), text.size(), error);
}

// Puts the body on the second line, after the XML header. Tests that check line numbers write out
// their own text instead.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// nested(2, "<array>", "</array>", "x") gives <array><array>x</array></array>. An empty close
// string leaves all the elements open.
std::string nested(int depth, const char* open, const char* close, const char* innermost = "") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += innermost;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

TEST(PropertyList, RoundTripsEveryType) {
    // Holds each byte value once. 256 is 85 groups of three and one byte over, so the base64 text
    // also has to end in padding.
    ValueData bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(255 - i));
    const ValueMap inner{{"标题", Value("飞行棋：起飞！")},
                         {"levels", Value(ValueVector{Value(1), Value(2.5), Value(false)})}};
    // The "lines" entry is a hard one: an XML parser turns a bare carriage return into a line
    // feed, and XML 1.0 does not allow the character 0x01 at all, yet both must come back
    // unchanged.
    const ValueMap root{
        {"string", Value("plain")},
        {"chinese", Value("红色方获胜，请再来一局")},
        {"markup", Value("a < b && c > d \"quoted\" 'single'")},
        {"spaces", Value("   ")},
        {"lines", Value("one\ntwo\r\nthree\ttab\x01")},
        {"empty string", Value("")},
        {"", Value("the empty key")},
        {"zero", Value(0)},
        {"negative", Value(-42)},
        {"max", Value(std::numeric_limits<int64_t>::max())},
        {"min", Value(std::numeric_limits<int64_t>::min())},
        {"real", Value(0.1)},
        {"whole real", Value(3.0)},
        {"tiny", Value(-2.5e-300)},
        {"huge", Value(1.7976931348623157e308)},
        {"infinite", Value(-std::numeric_limits<double>::infinity())},
        {"yes", Value(true)},
        {"no", Value(false)},
        {"data", Value(bytes)},
        {"no data", Value(ValueData{})},
        {"empty array", Value(ValueVector{})},
        {"empty dict", Value(ValueMap{})},
        {"nested", Value(ValueVector{Value(inner), Value(ValueVector{Value(ValueVector{Value("deep")})})})},
        {"dict in dict", Value(ValueMap{{"inner", Value(inner)}})},
    };
    const std::string text = writePropertyList(Value(root));
    // Starts out filled, so the check below also shows that a successful parse clears the old
    // message.
    std::string error = "stale";
    const Value back = parse(text, &error);
    EXPECT_EQ(error, "") << text;
    EXPECT_EQ(back, Value(root)) << text;
    // Writing the value that was read back must give the very same text, so nothing may depend on
    // how the map was built.
    EXPECT_EQ(writePropertyList(back), text) << "writing is deterministic";

    for (const Value& top : {Value("just a string"), Value(7), Value(ValueVector{Value(1), Value("两")})}) {
        EXPECT_EQ(parse(writePropertyList(top)), top) << "a root that is not a dictionary";
    }
}

TEST(PropertyList, WriterLeavesOutNullValues) {
    // Null has no element of its own in a property list. A null entry takes its key with it, and
    // in an array the later items move up: null, 1 becomes 1.
    const ValueMap withNull{{"gone", Value()}, {"kept", Value(ValueVector{Value(), Value(1)})}};
    const Value back = parse(writePropertyList(Value(withNull)));
    EXPECT_EQ(back, Value(ValueMap{{"kept", Value(ValueVector{Value(1)})}}));

    std::string error;
    // A root that is null is left out as well, which makes a list without a value, and reading
    // that is an error.
    EXPECT_TRUE(parse(writePropertyList(Value()), &error).isNull());
    EXPECT_NE(error, "");
}

TEST(PropertyList, ReadsWhatPackersAndDesignersWrite) {
    // BOM, DOCTYPE, comments, CDATA, entities, wrapped base64, padded numbers, a date.
    const std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<!-- made by hand -->\n"
        "<dict>\n"
        "    <key>frames</key>\n"
        "    <dict>\n"
        "        <key>plane_red.png</key>\n"
        "        <dict>\n"
        "            <key>frame</key><string>{{2,2},{64,64}}</string>\n"
        "            <key>rotated</key><true/>\n"
        "        </dict>\n"
        "    </dict>\n"
        "    <key>count</key> <integer> 42 </integer>\n"
        "    <key>hex</key><integer>0x1F</integer>\n"
        "    <key>speed</key><real>\n  -1.5e2\n</real>\n"
        "    <key>note</key><string>fish &amp; chips &#x98DE;&#26426; <![CDATA[<raw> & ]]>end</string>\n"
        "    <key>blob</key>\n"
        "    <data>\n\tAAEC\n\tAwQF\n\t</data>\n"
        "    <key>when</key><date>2024-05-01T08:30:00Z</date>\n"
        "    <key>count</key><integer>43</integer>\n"
        "</dict>\n"
        "</plist>\n";
    std::string error;
    const Value v = parse(text, &error);
    // An ASSERT, since the lookups below only make sense on a value that was parsed.
    ASSERT_EQ(error, "");
    EXPECT_EQ(v["frames"]["plane_red.png"]["frame"].asString(), "{{2,2},{64,64}}");
    EXPECT_EQ(v["frames"]["plane_red.png"]["rotated"], Value(true));
    EXPECT_EQ(v["count"], Value(43)) << "of duplicate keys the last wins";
    // 0x1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(v["hex"], Value(31));
    EXPECT_EQ(v["speed"], Value(-150.0));
    EXPECT_EQ(v["note"].asString(), "fish & chips 飞机 <raw> & end");
    // The line breaks and tabs inside the element are skipped: AAEC gives the bytes 0, 1, 2 and
    // AwQF gives 3, 4, 5.
    EXPECT_EQ(v["blob"], Value(ValueData{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(v["when"], Value("2024-05-01T08:30:00Z")) << "a date stays its text";
    // There are eight <key> elements directly in the outer dictionary, but count appears twice,
    // which leaves seven entries.
    EXPECT_EQ(v.asDict().size(), 7u);
}

TEST(PropertyList, IntegersSaturateAndMustBeWhole) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    // 9223372036854775807 is the largest 64-bit signed value; one more is held at that value
    // instead of wrapping to a negative one, and the same goes for the lower end. "007" is read as
    // decimal, without the octal meaning a leading zero has in C++.
    const struct {
        const char* text;
        int64_t value;
    } good[] = {{"0", 0},
                {"+5", 5},
                {"-0", 0},
                {"9223372036854775807", kMax},
                {"9223372036854775808", kMax},
                {"-9223372036854775808", kMin},
                {"-9223372036854775809", kMin},
                {"99999999999999999999999999999999999999", kMax},
                {"-99999999999999999999999999999999999999", kMin},
                {"0xFFFFFFFFFFFFFFFFFF", kMax},
                {"-0x10", -16},
                {"007", 7}};
    for (const auto& c : good) {
        std::string error;
        EXPECT_EQ(parse(plist(std::string("<integer>") + c.text + "</integer>"), &error), Value(c.value))
            << c.text << ": " << error;
    }
    // Text is refused unless all of it is a number, so "12abc" does not become 12 and "1.5" does
    // not become 1. The last entry holds digits from outside ASCII.
    for (const char* bad : {"", " ", "12abc", "1.5", "1e3", "--1", "+-1", "0x", "0xg", "١٢"}) {
        std::string error;
        EXPECT_TRUE(parse(plist(std::string("<integer>") + bad + "</integer>"), &error).isNull()) << bad;
        // The message must name the type, so that a reader knows which kind of element to look
        // for.
        EXPECT_NE(error.find("integer"), std::string::npos) << error;
    }
}

TEST(PropertyList, RealsReadInFullAndSaturate) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Values too large become infinity and values too small become zero, while 4.9e-324, the
    // smallest positive double, must still be kept.
    const struct {
        const char* text;
        double value;
    } good[] = {{"1.5", 1.5},    {" -0.25 ", -0.25}, {"+1e3", 1000.0}, {"7", 7.0},      {".5", 0.5},
                {"1e999", kInf}, {"-1e999", -kInf},  {"1e-999", 0.0},  {"-inf", -kInf}, {"4.9e-324", 4.9e-324}};
    for (const auto& c : good) {
        std::string error;
        EXPECT_EQ(parse(plist(std::string("<real>") + c.text + "</real>"), &error), Value(c.value))
            << c.text << ": " << error;
    }
    // Not a row in the table because NaN is not equal even to itself.
    EXPECT_TRUE(std::isnan(parse(plist("<real>nan</real>")).asDouble()));
    // Out of range without an exponent: the size comes from the digits alone.
    EXPECT_EQ(parse(plist("<real>0." + std::string(400, '0') + "1</real>")), Value(0.0));
    // 10 to the power of 400 is far above the largest double, about 1.8e308, so the result is
    // minus infinity.
    EXPECT_EQ(parse(plist("<real>-1" + std::string(400, '0') + "</real>")), Value(-kInf));
    // strtod would take "0x1p3" as 8 and the start of "1e" as 1, so these rows require stricter
    // rules than the C function has.
    for (const char* bad : {"", "1,5", "1.5x", "abc", "--1", "+-1", "0x1p3", "1e"}) {
        std::string error;
        EXPECT_TRUE(parse(plist(std::string("<real>") + bad + "</real>"), &error).isNull()) << bad;
        EXPECT_NE(error.find("real"), std::string::npos) << error;
    }
}

// Sets LC_NUMERIC to a locale whose decimal point is ',' for its lifetime: an installed one, or one compiled
// into a temporary folder. `active()` is false when neither is possible.
class CommaLocale {
public:
    // Tries the installed locales first and compiles one only when none of them fits. dir_ stays
    // empty until then, which tells the destructor whether there is a folder and a variable to
    // undo.
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
            if (set(name)) return;
        }
        // The process id keeps test programs that run side by side out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("ludo-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const std::string target = (dir_ / "de_DE.UTF-8").string();
        const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
        // Leaves active_ false, as the last failed attempt above set it.
        if (std::system(command.c_str()) != 0) return;
        // The C library looks for locales in this folder, so the variable must be set before the
        // locale is asked for.
        setenv("LOCPATH", dir_.c_str(), 1);
        set("de_DE.UTF-8");
    }
    // Goes back to the "C" locale before the compiled files are deleted, so the process no longer
    // uses a locale whose files are gone.
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (!dir_.empty()) {
            unsetenv("LOCPATH");
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    bool active() const { return active_; }

private:
    // Finding the locale is not enough: an installed one may still use a point, so the decimal
    // point in force is checked too. The order matters, as localeconv describes the locale that
    // was just set.
    bool set(const char* name) {
        active_ = std::setlocale(LC_NUMERIC, name) != nullptr && std::string(std::localeconv()->decimal_point) == ",";
        return active_;
    }
    std::filesystem::path dir_;
    bool active_ = false;
};

TEST(PropertyList, RealsIgnoreACommaDecimalLocale) {
    CommaLocale comma;
    // Skipped and not failed, because the outcome would depend on what the machine has installed.
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be set up (localedef missing?)";
    // Under this locale strtod stops at the point and returns 1.0. Without this check the test
    // could pass with no comma locale in force.
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale is in force: strtod would misread";
    EXPECT_EQ(parse(plist("<real>1.5</real>")), Value(1.5));
    // The comma stays an error even where the locale would accept it, so a file means the same on
    // each machine.
    EXPECT_TRUE(parse(plist("<real>1,5</real>")).isNull());
    const std::string text = writePropertyList(Value(ValueVector{Value(0.75), Value(-1e-7)}));
    // The writer, too, must use a point; with "0,75" the text could not be read back.
    EXPECT_NE(text.find("<real>0.75</real>"), std::string::npos) << text;
    EXPECT_EQ(parse(text), Value(ValueVector{Value(0.75), Value(-1e-7)}));
}

TEST(PropertyList, RefusesMalformedInputCleanly) {
    // Each row pairs a broken text with a piece of the message it must cause. The binary row gives
    // its length, 13, so that the two NUL bytes at the end are kept. The last row is both too deep
    // and unclosed and must be reported as not XML, so a broken document counts before its depth
    // does.
    const struct {
        const char* what;
        std::string text;
        const char* message;  // a fragment of the error
    } cases[] = {
        {"empty", "", "not XML"},
        {"not XML", "hello, world", "not XML"},
        {"binary", std::string("bplist00\xd1\x01\x02\0\0", 13), "not XML"},
        {"unclosed dict", "<plist><dict><key>a</key><string>b</string></plist>", "not XML"},
        {"unclosed plist", "<plist><dict/>", "not XML"},
        {"wrong root", "<html><dict/></html>", "<plist>"},
        {"bare dict", "<dict><key>a</key><true/></dict>", "<plist>"},
        {"empty plist", "<plist version=\"1.0\"/>", "no value"},
        {"two values", plist("<dict/><dict/>"), "more than one"},
        {"key without value at the end", plist("<dict><key>a</key></dict>"), "key 'a' has no value"},
        {"key followed by a key", plist("<dict><key>a</key><key>b</key><true/></dict>"), "key 'a' has no value"},
        {"value without key", plist("<dict><string>x</string></dict>"), "without a <key>"},
        {"value after a pair", plist("<dict><key>a</key><true/><false/></dict>"), "without a <key>"},
        {"key outside a dict", plist("<array><key>a</key></array>"), "outside"},
        {"element in a key", plist("<dict><key>a<b/></key><true/></dict>"), "inside <key>"},
        {"element in a string", plist("<string>a<i>b</i></string>"), "inside <string>"},
        {"unknown element", plist("<array><float>1</float></array>"), "unknown element <float>"},
        {"bad base64", plist("<data>AAE!</data>"), "base64"},
        {"dangling base64", plist("<data>AAECA</data>"), "base64"},
        {"deep arrays", plist(nested(10000, "<array>", "</array>")), "nesting"},
        {"deep dicts", plist(nested(10000, "<dict><key>k</key>", "</dict>", "<true/>")), "nesting"},
        {"deep and unclosed", plist(nested(10000, "<array>", "")), "not XML"},
    };
    for (const auto& c : cases) {
        std::string error;
        const Value v = parse(c.text, &error);
        EXPECT_TRUE(v.isNull()) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // Both the text and the error argument may be left out: null data of length 0 is an ordinary
    // failure and gives a null value.
    EXPECT_TRUE(parsePropertyList(nullptr, 0).isNull()) << "no error pointer, no data";
}

// A seeded stand-in for the fuzzer: damaged copies of a real list either parse or fail with a reason.
TEST(PropertyList, SurvivesDamagedCopies) {
    const ValueMap frame{{"rotated", Value(true)}, {"size", Value(ValueVector{Value(64), Value(0.5)})}};
    const ValueMap sample{{"frames", Value(ValueMap{{"a.png", Value(frame)}})},
                          {"blob", Value(ValueData{1, 2, 3, 4, 5})},
                          {"name", Value("飞行棋 & more")}};
    const std::string original = writePropertyList(Value(sample));
    // Mostly characters with a meaning in XML, so that edits hit the structure. The bytes 0xff and
    // 0xe9 on their own are not valid UTF-8.
    const char alphabet[] = "<>/&;=\"'!?[]-x0\n\xff\xe9";
    uint32_t seed = 2024;
    // A small generator with a fixed seed, so each run makes the same edits and a failing round
    // can be repeated. The result lies between 0 and range - 1. The low eight bits are shifted out
    // because they repeat after a short cycle, and range must not be 0 because of the remainder.
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = original;
        // One to four edits a round, each of which overwrites a byte, removes up to 8 or copies in
        // up to 16 from elsewhere in the text. At most 32 bytes can go, fewer than the list has,
        // so the text never becomes empty and next is not called with 0.
        for (uint32_t edits = 1 + next(4); edits > 0; --edits) {
            const std::size_t at = next(static_cast<uint32_t>(text.size()));
            switch (next(3)) {
                // sizeof counts the closing NUL of the literal, so one is taken off to leave it
                // out of the choice.
                case 0: text[at] = alphabet[next(sizeof alphabet - 1)]; break;
                case 1: text.erase(at, 1 + next(8)); break;
                default: text.insert(at, text.substr(next(static_cast<uint32_t>(text.size())), 1 + next(16)));
            }
        }
        std::string error;
        const Value v = parse(text, &error);
        // Exactly one of the two must hold: a value without an error, or an error without a value.
        // The message prints the round and the damaged text to make a failure easy to replay.
        EXPECT_EQ(v.isNull(), !error.empty()) << "round " << round << ": " << error << "\n" << text;
    }
}

TEST(PropertyList, NestingLimitIsExact) {
    const int limit = kPropertyListMaxDepth;
    const Value atLimit = parse(plist(nested(limit, "<array>", "</array>", "<integer>1</integer>")));
    ASSERT_FALSE(atLimit.isNull());
    const Value* inner = &atLimit;
    // From the outermost array it takes limit - 1 steps to reach the innermost one. With a limit
    // of 3, [[[1]]] needs two steps to get to [1].
    for (int i = 0; i < limit - 1; ++i) inner = &inner->asArray().at(0);
    EXPECT_EQ(*inner, Value(ValueVector{Value(1)}));
    // One level more is refused, even though the arrays hold nothing.
    EXPECT_TRUE(parse(plist(nested(limit + 1, "<array>", "</array>"))).isNull());
}

TEST(PropertyList, ErrorsNameTheLine) {
    std::string error;
    parse("<plist>\n<dict>\n<key>lonely</key>\n</dict>\n</plist>", &error);
    EXPECT_EQ(error, "line 3: key 'lonely' has no value");
    parse("<plist>\n<array>\n\n<integer>x</integer></array></plist>", &error);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the message begins with the line number.
    EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
}

}  // namespace
}  // namespace stage
