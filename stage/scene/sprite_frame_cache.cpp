/*
 * Reads sprite sheets into frames and keeps the frames by name. addSpriteFramesWithFile() finds
 * the sheet and its picture, then hands the parsed dictionary to addSpriteFramesWithDictionary(),
 * which checks each entry against the texture and stores the good ones through addSpriteFrame().
 * During that call currentSheet_ points to the sheet's own list, so addSpriteFrame() also records
 * what the sheet brought, and removeSpriteFramesFromFile() later works from that list.
 */
#include "stage/scene/sprite_frame_cache.h"

#include <charconv>
#include <optional>

#include "stage/base/log.h"
#include "stage/base/real_chars.h"
#include "stage/scene/texture_cache.h"
#include "stage/system/file_utils.h"

namespace stage {

namespace {

// The numbers of a packer's geometry string ("{{1,2},{3,4}}", "{5,6}"), read locale-independently.
std::vector<float> numbersIn(const std::string& text) {
    // Characters that cannot start a number are skipped, so braces and commas are not checked:
    // "{{1,2},{3,4}}" and "1 2 3 4" both give four numbers. Callers rely on the count to tell a
    // good string.
    std::vector<float> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            if (*p == '+') ++p;
            float value = 0;
            const auto [next, ec] = fromChars(p, end, value);
            // One unreadable number voids the whole string; the empty list then fails the caller's
            // count check.
            if (ec != std::errc() || next == p) return {};
            out.push_back(value);
            p = next;
        } else {
            ++p;
        }
    }
    return out;
}

std::optional<Vec2> pointFrom(const Value& v) {
    const std::vector<float> n = numbersIn(v.asString());
    if (n.size() != 2) return std::nullopt;
    return Vec2(n[0], n[1]);
}

std::optional<Size> sizeFrom(const Value& v) {
    const std::optional<Vec2> p = pointFrom(v);
    // Negative values are refused here and not in pointFrom(), because an offset may well be
    // negative.
    if (!p || p->x < 0 || p->y < 0) return std::nullopt;
    return Size(p->x, p->y);
}

std::optional<Rect> rectFrom(const Value& v) {
    const std::vector<float> n = numbersIn(v.asString());
    // A negative origin passes this test and is caught later by fitsIn().
    if (n.size() != 4 || n[2] < 0 || n[3] < 0) return std::nullopt;
    return Rect(n[0], n[1], n[2], n[3]);
}

struct FrameGeometry {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

// Format 2 ("frame", "offset", "rotated", "sourceSize") or 3 ("textureRect", "spriteOffset", "textureRotated",
// "spriteSourceSize"); format 1 is format 2 without rotation.
std::optional<FrameGeometry> geometryOf(const ValueMap& frame, int format) {
    // Formats 0, 1 and 2 share the older key names.
    const bool v3 = format == 3;
    const std::optional<Rect> rect =
        rectFrom(frame.count(v3 ? "textureRect" : "frame") ? frame.at(v3 ? "textureRect" : "frame") : Value());
    if (!rect) return std::nullopt;
    FrameGeometry g;
    g.rect = *rect;
    auto get = [&](const char* key) -> const Value& {
        // Static, because the lambda returns a reference that must stay valid after it returns.
        static const Value none;
        auto it = frame.find(key);
        return it == frame.end() ? none : it->second;
    };
    g.rotated = get(v3 ? "textureRotated" : "rotated").asBool();
    const Value& offset = get(v3 ? "spriteOffset" : "offset");
    // A missing offset means zero, but one that is present and malformed rejects the frame. The
    // source size below is treated the same way.
    if (!offset.isNull()) {
        const std::optional<Vec2> o = pointFrom(offset);
        if (!o) return std::nullopt;
        g.offset = *o;
    }
    const Value& source = get(v3 ? "spriteSourceSize" : "sourceSize");
    // Without a source size the picture counts as untrimmed.
    g.originalSize = g.rect.size;
    if (!source.isNull()) {
        const std::optional<Size> s = sizeFrom(source);
        if (!s) return std::nullopt;
        g.originalSize = *s;
    }
    return g;
}

bool fitsIn(const FrameGeometry& g, const Texture& texture) {
    // A rotated frame covers its height across the texture. A 30x40 picture at x = 70 in a texture
    // 100 wide fits upright, ending at 100, but not rotated, ending at 110.
    const float w = g.rotated ? g.rect.size.height : g.rect.size.width;
    const float h = g.rotated ? g.rect.size.width : g.rect.size.height;
    return g.rect.origin.x >= 0 && g.rect.origin.y >= 0 && g.rect.origin.x + w <= texture.getPixelsWide() &&
           g.rect.origin.y + h <= texture.getPixelsHigh();
}

std::string folderOf(const std::string& name) {
    const auto slash = name.rfind('/');
    // The slash is kept so that a file name can be appended directly: "sheets/ui.plist" gives
    // "sheets/".
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string withPngExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // A dot counts only after the last slash, so "v1.2/ui" becomes "v1.2/ui.png" and the folder
    // name is not cut.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? name.substr(0, dot) : name) + ".png";
}

const ValueMap* framesOf(const ValueMap& sheet) {
    auto it = sheet.find("frames");
    if (it == sheet.end() || it->second.type() != Value::Type::Dictionary) return nullptr;
    return &it->second.asDict();
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    // Created at the first call and not deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static SpriteFrameCache* cache = new SpriteFrameCache();
    return cache;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) { return addSpriteFramesWithFile(plist, ""); }

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    // The key is the path exactly as passed. A second call for a loaded sheet returns here even if
    // it names a different picture.
    if (isSpriteFramesWithFileLoaded(plist)) return true;
    FileUtils* files = FileUtils::getInstance();
    if (files->fullPathForFilename(plist).empty()) {
        log("SpriteFrameCache: cannot find sprite sheet \"%s\"", plist.c_str());
        return false;
    }
    const ValueMap sheet = files->getValueMapFromFile(plist);
    if (sheet.empty()) return false;  // the reader logged why
    if (framesOf(sheet) == nullptr) {
        log("SpriteFrameCache: \"%s\" is not a sprite sheet: no \"frames\" dictionary", plist.c_str());
        return false;
    }
    std::string picture = textureFile;
    if (picture.empty()) {
        // The conditional yields a temporary, which the const reference keeps alive to the end of
        // the block.
        const Value& metadata = sheet.count("metadata") ? sheet.at("metadata") : Value();
        const std::string named = metadata["textureFileName"].asString();
        // A picture named by the sheet is looked up beside it: "sheets/ui.plist" naming "a.png"
        // gives "sheets/a.png". With no name it falls back to "sheets/ui.png".
        picture = named.empty() ? withPngExtension(plist) : folderOf(plist) + named;
    }
    Texture* texture = TextureCache::getInstance()->addImage(picture);  // logs a missing picture
    // Returns before the sheet is marked as loaded, so a later call tries again.
    if (texture == nullptr) return false;

    // Marks the sheet loaded even when it holds no valid frame, so it is not read again.
    currentSheet_ = &framesOfSheet_[plist];
    addSpriteFramesWithDictionary(sheet, texture, plist);
    // Left set, it would make frames added by hand later count as this sheet's and be removed with
    // it.
    currentSheet_ = nullptr;
    return true;
}

int SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& sheet, Texture* texture,
                                                    const std::string& nameForLog) {
    const ValueMap* frames = framesOf(sheet);
    if (frames == nullptr || texture == nullptr) return 0;
    const Value& metadata = sheet.count("metadata") ? sheet.at("metadata") : Value();
    // A sheet without metadata is read as format 0.
    const int format = metadata.isNull() ? 0 : metadata["format"].asInt();
    if (format < 0 || format > 3) {
        log("SpriteFrameCache: \"%s\": sprite-sheet format %d is not one we read (0 to 3)", nameForLog.c_str(), format);
        return 0;
    }
    int added = 0;
    int skipped = 0;
    for (const auto& [name, entry] : *frames) {
        const std::optional<FrameGeometry> g =
            entry.type() == Value::Type::Dictionary ? geometryOf(entry.asDict(), format) : std::nullopt;
        // A bad entry costs only itself; the others are still added.
        if (!g || !fitsIn(*g, *texture)) {
            ++skipped;
            continue;
        }
        SpriteFrame* frame = SpriteFrame::create(texture, g->rect, g->rotated, g->offset, g->originalSize);
        // The main name goes in before the aliases, since the first name stored becomes the
        // frame's own.
        addSpriteFrame(frame, name);
        ++added;
        if (format == 3) {
            for (const Value& alias : entry["aliases"].asArray()) {
                // An alias is another key for the same frame object, not a copy.
                if (!alias.asString().empty()) addSpriteFrame(frame, alias.asString());
            }
        }
    }
    if (skipped > 0) {
        // The total counts entries, not aliases: 2 skipped and 8 added reads "2 of 10".
        log("SpriteFrameCache: \"%s\": %d of %d frames skipped (bad or out-of-picture geometry)", nameForLog.c_str(),
            skipped, skipped + added);
    }
    return added;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame == nullptr) return;
    if (frame->getName().empty()) frame->setName(name);  // an alias keeps the frame's first name
    // A frame already stored under this name is replaced.
    frames_[name] = frame;
    // Lets the name be reported again if it goes missing later.
    reportedMissing_.erase(name);
    if (currentSheet_ != nullptr) currentSheet_->emplace_back(name, frame);
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) {
    if (auto it = frames_.find(name); it != frames_.end()) return it->second.get();
    // insert() reports true only for a name not yet in the set, so repeated lookups of a missing
    // frame log once.
    if (reportedMissing_.insert(name).second) log("SpriteFrameCache: no sprite frame \"%s\"", name.c_str());
    return nullptr;
}

bool SpriteFrameCache::hasSpriteFrame(const std::string& name) const { return frames_.count(name) != 0; }

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return framesOfSheet_.count(plist) != 0;
}

// The sheet that brought the frame still counts as loaded, so adding its file again does not bring
// the frame back until removeSpriteFramesFromFile() has run.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto sheet = framesOfSheet_.find(plist);
    if (sheet == framesOfSheet_.end()) return;
    for (const auto& [name, frame] : sheet->second) {
        auto it = frames_.find(name);
        // The frame is compared as well as the name: if another sheet has since stored its own
        // frame under that name, the newer one stays.
        if (it != frames_.end() && it->second == frame) frames_.erase(it);
    }
    framesOfSheet_.erase(sheet);
}

void SpriteFrameCache::removeAllSpriteFrames() {
    frames_.clear();
    // Forgetting the sheets too lets their files be read again.
    framesOfSheet_.clear();
    reportedMissing_.clear();
}

}  // namespace stage
