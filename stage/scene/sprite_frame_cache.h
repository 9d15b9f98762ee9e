// Sprite frames by name, loaded from sprite sheets.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "stage/base/ref.h"
#include "stage/base/value.h"
#include "stage/scene/sprite_frame.h"

namespace stage {

/// The process-wide table of sprite frames. Sheets are property lists as the common sprite-sheet packers
/// export them (format 2 or 3: "frames" keyed by frame name, "metadata" with "format", "textureFileName",
/// "size"); a frame name is found whatever sheet it came from, the last sheet loaded winning a clash.
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    /// Loads a sheet and its texture (the "textureFileName" of its metadata, relative to the sheet's folder;
    /// else the sheet's name with ".png"). A sheet loaded before is left as it is. A missing or broken sheet
    /// or picture logs one line naming the file; frames of a sheet whose picture is missing are not added.
    /// Returns whether the sheet's frames are in the cache.
    bool addSpriteFramesWithFile(const std::string& plist);
    /// The same with the texture named by the caller (a resource name).
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    /// Adds the frames of an already-read sheet dictionary over `texture`; returns how many were added.
    int addSpriteFramesWithDictionary(const ValueMap& sheet, Texture* texture, const std::string& nameForLog);
    /// Adds or replaces one frame (retained).
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);

    /// The frame, or null: a missing name logs one line (once per name until the cache is emptied).
    SpriteFrame* getSpriteFrameByName(const std::string& name);
    /// Whether a frame of this name exists (never logs).
    bool hasSpriteFrame(const std::string& name) const;
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    void removeSpriteFrameByName(const std::string& name);
    /// Removes the frames that the sheet added (and forgets that it was loaded).
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeAllSpriteFrames();
    std::size_t size() const { return frames_.size(); }

    SpriteFrameCache(const SpriteFrameCache&) = delete;
    SpriteFrameCache& operator=(const SpriteFrameCache&) = delete;

private:
    SpriteFrameCache() = default;

    std::map<std::string, Holder<SpriteFrame>> frames_;
    // What each sheet added, held so that removing a sheet leaves alone a name another sheet took over.
    std::map<std::string, std::vector<std::pair<std::string, Holder<SpriteFrame>>>> framesOfSheet_;
    std::vector<std::pair<std::string, Holder<SpriteFrame>>>* currentSheet_ = nullptr;  // while one loads
    std::set<std::string> reportedMissing_;
};

}  // namespace stage
