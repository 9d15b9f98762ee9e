/*
 * Checks which dictionary file the text manager reads, what it returns for a key and how it turns
 * markup in a text into control characters. The tests write small plist files to a scratch folder,
 * make it the only search path and then query the singleton. The singleton keeps the language it
 * found when first fetched, so it must be released before another device language can take effect;
 * the fixture does this around each test and the lookup helper before each query.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "stage/app/application.h"
#include "stage/base/log.h"
#include "stage/system/file_utils.h"
#include "utils/OroTextManager.h"
#include "utils/module_test_support.h"

namespace {

using stage::Language;

// Builds a minimal dictionary file with the entries in key order. Keys and texts go in unescaped,
// so they must not contain XML markup characters such as < or &.
std::string plist(const std::map<std::string, std::string>& texts) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, text] : texts) xml += "  <key>" + key + "</key>\n  <string>" + text + "</string>\n";
    return xml + "</dict>\n</plist>\n";
}

// Dictionary files of the test's own in a scratch folder, the only search path; a fresh manager per test.
class TextManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        stage::FileUtils::getInstance()->setSearchPaths({scratch_.searchPath()});
        OroTextManager::releaseInstance();
    }
    void TearDown() override { OroTextManager::releaseInstance(); }

    void writeEnglish() { scratch_.write("strings/gameinfo_en.plist", plist({{"str_ok", "OK"}, {"only_en", "E"}})); }
    void writeChinese() {
        scratch_.write("strings/gameinfo_zh.plist", plist({{"str_ok", "\xe7\xa1\xae\xe5\xae\x9a"}}));
    }
    // The text of `key` on a device in `language` (none: no application object).
    std::string lookUp(std::optional<Language> language, const std::string& key) {
        // Without this release a second call in the same test would still answer in the language
        // of the first. The application object must exist before the manager is fetched, and it is
        // gone again on return, so the next call can create its own.
        OroTextManager::releaseInstance();
        std::optional<ludo_test::TestApplication> app;
        if (language) app.emplace(*language);
        return OroTextManager::getInstance()->getStringByName(key);
    }

    ludo_test::ScratchDir scratch_;
};

TEST_F(TextManagerTest, ChineseDevicesReadTheChineseFileAndAllOthersTheEnglishOne) {
    writeEnglish();
    writeChinese();
    EXPECT_EQ(lookUp(Language::Chinese, "str_ok"), "\xe7\xa1\xae\xe5\xae\x9a");
    // This key stands only in the English file, so an empty answer shows that the Chinese file is
    // used alone.
    EXPECT_EQ(lookUp(Language::Chinese, "only_en"), "") << "the files are not merged";
    EXPECT_EQ(lookUp(Language::English, "str_ok"), "OK");
    EXPECT_EQ(lookUp(Language::Other, "str_ok"), "OK");
    EXPECT_EQ(lookUp(std::nullopt, "str_ok"), "OK");
}

TEST_F(TextManagerTest, ChineseDeviceWithoutTheChineseFileFallsBackToEnglish) {
    writeEnglish();
    EXPECT_EQ(lookUp(Language::Chinese, "str_ok"), "OK");
}

TEST_F(TextManagerTest, WithoutAnyFileEveryLookupIsEmpty) {
    stage::LogCapture log;
    EXPECT_EQ(lookUp(Language::Chinese, "str_ok"), "");
    // Queries the manager that the line above created, so the failed load must leave a usable
    // object behind.
    EXPECT_EQ(OroTextManager::getInstance()->getStringByName("help_title"), "");
    EXPECT_TRUE(log.contains("gameinfo_en.plist"));
}

TEST_F(TextManagerTest, TheLanguageIsFixedByTheFirstLookup) {
    writeEnglish();
    writeChinese();
    ludo_test::TestApplication app(Language::English);
    OroTextManager* texts = OroTextManager::getInstance();
    // The manager was fetched while the device was English, so this change comes too late: the
    // same object still answers "OK".
    app.setCurrentLanguage(Language::Chinese);
    EXPECT_EQ(OroTextManager::getInstance(), texts);
    EXPECT_EQ(texts->getStringByName("str_ok"), "OK");
}

TEST_F(TextManagerTest, BackslashBecomesALineBreakAndHashATab) {
    // After C++ unescaping the file holds one\two#three and a\\b, so the doubled backslash has to
    // give two line breaks.
    scratch_.write(
        "strings/gameinfo_en.plist",
        plist({{"two_lines", "one\\two#three"}, {"double", "a\\\\b"}, {"plain", "no markup"}, {"edges", "#x\\"}}));
    OroTextManager* texts = OroTextManager::getInstance();
    EXPECT_EQ(texts->getStringByName("two_lines"), "one\ntwo\tthree");
    EXPECT_EQ(texts->getStringByName("double"), "a\n\nb");
    EXPECT_EQ(texts->getStringByName("plain"), "no markup");
    EXPECT_EQ(texts->getStringByName("edges"), "\tx\n");
}

TEST_F(TextManagerTest, UnknownKeysStayUnknown) {
    writeEnglish();
    OroTextManager* texts = OroTextManager::getInstance();
    // Repeated, because a failed lookup must not change what the next one returns.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(texts->getStringByName("no_such_key"), "");
    EXPECT_EQ(texts->getStringByName(""), "");
    EXPECT_EQ(texts->getStringByName("str_ok"), "OK");
}

TEST(TextManagerReplaceAllTest, ReplacesLeftToRightWithoutRescanningInsertedText) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    };
    // Replacement resumes after the inserted text: "aaa" with "aa" to "a" turns the first two
    // letters into one, then finds a single "a" left and ends at "aa". An empty search string
    // leaves the text as it is.
    for (const Case& c : {Case{"banana", "a", "aa", "baanaanaa"}, Case{"aaa", "aa", "a", "aa"},
                          Case{"a-b-c", "-", "", "abc"}, Case{"xyz", "q", "r", "xyz"}, Case{"", "a", "b", ""},
                          Case{"abab", "ab", "abab", "abababab"}, Case{"keep", "", "x", "keep"}}) {
        std::string text = c.text;
        OroTextManager::replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.result) << '"' << c.text << "\": \"" << c.from << "\" -> \"" << c.to << '"';
    }
}

}  // namespace
