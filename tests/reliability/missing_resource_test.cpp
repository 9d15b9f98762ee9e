// One resource file missing at a time. The application starts on a copy of the resources without it, says which
// file it could not find, and a whole four-computer game still runs to its winner: splash, menu, settings (with a
// refused choice, for the alert), the tutorial, the game, the game-over panel and its restart.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "reliability_fixture.h"
#include "screens/HelpPanel.h"
#include "stage/scene/label.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

/// Every file of the committed resources, relative to the folder, in a stable order.
std::vector<std::string> resourceFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(repoResources())) {
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), repoResources()).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// Files the run never asks for, each with the reason; every other missing file must be named in the log.
const char* whyNotAsked(const std::string& file) {
    if (file == "MANIFEST.txt" || file == "preview.png" || file == "fonts/LICENSE-redocn.txt") {
        return "not a game resource";
    }
    if (file.rfind("particles/", 0) == 0 && file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) {
        return "the particle definitions carry their pictures embedded; the file is only a first choice";
    }
    if (file == "sounds/effect_yee.wav") return "played only when a person rolls a six";
    if (file == "strings/gameinfo_zh.plist") return "read only on a Chinese device (see the next test)";
    return nullptr;
}

/// A copy of the committed resources without one file, removed with its contents afterwards.
class ResourcesWithout {
public:
    explicit ResourcesWithout(const std::string& missing) {
        std::string id = missing;
        std::replace(id.begin(), id.end(), '/', '_');
        dir_ = fs::temp_directory_path() / ("ludo-missing-" + std::to_string(getpid()) + "-" + id);
        fs::remove_all(dir_);
        fs::copy(repoResources(), dir_, fs::copy_options::recursive);
        removed_ = fs::remove(dir_ / missing);
    }
    ~ResourcesWithout() { fs::remove_all(dir_); }
    ResourcesWithout(const ResourcesWithout&) = delete;
    ResourcesWithout& operator=(const ResourcesWithout&) = delete;

    bool removed() const { return removed_; }
    /// The folder as a search path.
    std::string searchPath() const { return dir_.string() + "/"; }

private:
    fs::path dir_;
    bool removed_ = false;
};

class MissingResource : public AppFixture, public ::testing::WithParamInterface<std::string> {
protected:
    /// On the settings panel: take-off numbers 1, 3 and 5 off in turn; the last one is refused (alert and
    /// toast) and stays on; then 1 and 3 on again.
    void fiddleWithTheTakeOffNumbers() {
        auto* settings = panel<SettingPanel>();
        ASSERT_NE(settings, nullptr);
        const auto& numbers = settings->getFlyNumberToggles();
        for (int k : {0, 2, 4}) press(numbers[static_cast<std::size_t>(k)].get());
        ASSERT_EQ(numbers[4]->getSelectedIndex(), 0u) << "the last take-off number cannot be switched off";
        for (int k : {0, 2}) press(numbers[static_cast<std::size_t>(k)].get());
    }
};

TEST_P(MissingResource, TheGameStillPlaysToItsWinner) {
    const std::string& missing = GetParam();
    const ResourcesWithout copy(missing);
    ASSERT_TRUE(copy.removed()) << missing;
    resources = copy.searchPath();
    {
        StoreEdit edit(storePath);
        edit.fourComputers();
        edit->setBoolForKey(kGuidedKey, false);  // the tutorial opens over the first game
    }
    registerHost(true);
    stage::LogCapture log;
    boot();
    host->advance(3.6);  // the splash
    ASSERT_NE(layer<MenuLayer>(), nullptr) << "the splash gave way to the menu";

    stage::MenuItem* start = dynamic_cast<stage::MenuItem*>(findNamed(layer<MenuLayer>(), "start"));
    ASSERT_NE(start, nullptr);
    press(start);
    settle();
    fiddleWithTheTakeOffNumbers();
    for (const auto& toggle : panel<SettingPanel>()->getPlayerToggles()) EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    pressOk(panel<SettingPanel>());
    ASSERT_NE(board(), nullptr) << "a game screen";

    host->advance(0.3);
    ASSERT_NE(panel<HelpPanel>(), nullptr) << "the tutorial over the first game";
    host->back();
    settle();
    ASSERT_EQ(panel(), nullptr);

    const Outcome out = play(3600);
    ASSERT_TRUE(out.gameOver) << "no winner within an hour of play: " << out.planeMoves << " plane moves";
    EXPECT_EQ(interstitials, 1);
    settle();
    std::vector<stage::MenuItem*> buttons = menuItemsIn(panel<GameOverPanel>());
    ASSERT_EQ(buttons.size(), 2u);
    press(buttons[0]);  // restart: the first item of the row
    settle();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_GT(play(30).planeMoves, 0) << "the restarted game goes on";

    if (const char* reason = whyNotAsked(missing)) {
        EXPECT_EQ(log.count(missing), 0) << missing << ": " << reason;
    } else {
        EXPECT_TRUE(log.contains(missing)) << "no log line names " << missing;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MissingResource, ::testing::ValuesIn(resourceFiles()),
                         [](const ::testing::TestParamInfo<std::string>& file) {
                             std::string name;
                             for (char c : file.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A Chinese device without the Chinese dictionary: the English one answers, without a word in the log.
using MissingChineseTexts = AppFixture;

TEST_F(MissingChineseTexts, FallBackToEnglish) {
    const ResourcesWithout copy("strings/gameinfo_zh.plist");
    ASSERT_TRUE(copy.removed());
    resources = copy.searchPath();
    registerHost();
    stage::LogCapture log;
    boot(stage::Language::Chinese);
    const std::string start = OroTextManager::getInstance()->getStringByName("str_sound_on");
    const stage::ValueMap english = stage::FileUtils::getInstance()->getValueMapFromFile("strings/gameinfo_en.plist");
    ASSERT_TRUE(english.count("str_sound_on"));
    EXPECT_EQ(start, english.at("str_sound_on").asString());
    EXPECT_FALSE(log.contains("gameinfo"));
}

}  // namespace
}  // namespace reliability
