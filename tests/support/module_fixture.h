// What the module's fixtures share (game, screens, reliability): each test starts and ends on an engine in its
// first state with the module's singletons released, keeps a store file of its own whose name carries the process
// id (two checkouts testing at once never share one), and finds its way around the running scene.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ModuleEntry.h"
#include "data/GameData.h"
#include "data/OroSoundEngine.h"
#include "screens/BasePanel.h"
#include "stage/app/director.h"
#include "stage/app/engine.h"
#include "stage/app/headless_host.h"
#include "stage/scene/scene.h"
#include "stage/system/audio_engine.h"
#include "stage/system/user_store.h"
#include "stage/ui/menu.h"
#include "utils/OroTextManager.h"

namespace ludo_test {

/// The committed resources folder, with the trailing '/' the search path takes.
inline std::string repoResources() { return std::string(LUDO_SOURCE_DIR) + "/resources/"; }

/// Depth-first search of `root` and its descendants for the first node that `match` accepts.
inline stage::Node* findNode(stage::Node* root, const std::function<bool(stage::Node*)>& match) {
    if (root == nullptr) return nullptr;
    if (match(root)) return root;
    for (stage::Node* child : root->getChildren()) {
        if (stage::Node* found = findNode(child, match)) return found;
    }
    return nullptr;
}

inline stage::Node* findNamed(stage::Node* root, const std::string& name) {
    return findNode(root, [&name](stage::Node* n) { return n->getName() == name; });
}

/// The world point at the centre of a node's content (where a finger on the widget lands).
inline stage::Vec2 centreOf(const stage::Node* node) {
    const stage::Size s = node->getContentSize();
    return node->convertToWorldSpace(stage::Vec2(s.width / 2, s.height / 2));
}

/// The items that menus under `root` hold directly (not the sub-items of toggles), in tree order.
inline std::vector<stage::MenuItem*> menuItemsIn(stage::Node* root) {
    std::vector<stage::MenuItem*> items;
    std::function<void(stage::Node*)> walk = [&](stage::Node* n) {
        auto* item = dynamic_cast<stage::MenuItem*>(n);
        if (item && dynamic_cast<stage::Menu*>(n->getParent())) items.push_back(item);
        for (stage::Node* child : n->getChildren()) walk(child);
    };
    walk(root);
    return items;
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetAll();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string file =
            "ludo_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name() + ".sqlite";
        for (char& c : file) {
            if (c == '/') c = '_';  // parameterised names
        }
        storePath = (std::filesystem::path(::testing::TempDir()) / file).string();
        removeStoreFiles();
    }

    void TearDown() override {
        host.reset();
        ludoModuleExit();
        resetAll();
        removeStoreFiles();
    }

    /// The engine in its first state (the process store closed, unopened until openStore) and the module's
    /// singletons released.
    static void resetAll() {
        releaseModule();
        stage::resetEngine();
    }

    /// The module's singletons read the store and the files when first asked: the next ask reads them afresh.
    static void releaseModule() {
        GameData::releaseInstance();
        OroSoundEngine::releaseInstance();
        OroTextManager::releaseInstance();
    }

    /// The process-wide store on this test's own file.
    void openStore() { stage::UserStore::getInstance()->openFile(storePath); }

    /// The silent audio device on the director's virtual clock.
    static void openSilentAudio() {
        stage::AudioEngine::open(stage::AudioEngine::Device::Silent);
        stage::AudioEngine::setTimeSource([] { return stage::Director::getInstance()->getTotalTime(); });
    }

    void removeStoreFiles() {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(storePath + suffix, ignored);
    }

    stage::Scene* scene() const { return stage::Director::getInstance()->getRunningScene(); }

    /// The screen layer of the running scene (its first child not tagged PANEL_TAG), as T, or null.
    template <class T>
    T* layer() const {
        stage::Scene* s = scene();
        if (s == nullptr) return nullptr;
        for (stage::Node* child : s->getChildren()) {
            if (child->getTag() != PANEL_TAG) return dynamic_cast<T*>(child);
        }
        return nullptr;
    }

    /// The open panel (the running scene's first child tagged PANEL_TAG), as T, or null.
    template <class T = BasePanel>
    T* panel() const {
        stage::Scene* s = scene();
        return s ? dynamic_cast<T*>(s->getChildByTag(PANEL_TAG)) : nullptr;
    }

    std::unique_ptr<stage::HeadlessHost> host;
    std::string storePath;
};

}  // namespace ludo_test
