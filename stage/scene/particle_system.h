// Particle effects built from the definitions particle designers export: emission, motion, colour and size
// over life, drawn as one batch of textured quads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stage/base/ref.h"
#include "stage/render/renderer.h"
#include "stage/render/texture.h"
#include "stage/scene/node.h"
#include "stage/scene/particle_definition.h"

namespace stage {

/// A particle emitter. Particles are emitted at the system's origin (spread by the source-position variance) and
/// advance every frame while the system is in the running scene, so the virtual clock makes them reproducible.
/// Each particle moves and draws in the frame the system had when it was emitted; the position type says which
/// space holds that frame afterwards (free: the world, so a moving emitter leaves a trail). The definition's
/// source position becomes the system's initial position (designers place the emitter on their canvas with it).
/// Each particle is a square of its size showing the whole texture, turned by its spin, tinted by its colour
/// (times the system's displayed colour and opacity). Without a texture (none found: one line was logged) the
/// particles draw as solid squares of their colour and size. All particles draw in one draw call.
class ParticleSystem : public Node {
public:
    /// A system from a designer's dictionary (see readParticleDefinition); the texture file is looked for on
    /// the search path. An empty dictionary (a definition that could not be loaded) gives a system that emits
    /// nothing and is finished at once; one line is logged. Autoreleased; never null (nor is createWithFile's).
    static ParticleSystem* create(const ValueMap& definition);
    /// A system from a definition file (a property list); its texture file is looked for beside it first. A
    /// missing or broken file logs one line and gives the same empty system.
    static ParticleSystem* createWithFile(const std::string& plistFile);

    /// The creation steps; `textureFolder` (with a trailing '/', or empty) is searched for the texture first.
    bool initWithDictionary(const ValueMap& definition, const std::string& textureFolder = "");
    bool initWithFile(const std::string& plistFile);

    /// Advances the system by `dt` seconds: living particles move and age, new ones are emitted, and a finished
    /// system set to remove itself leaves its parent (with clean-up; this may destroy it, so callers must not use
    /// it afterwards). The scheduler calls it every frame while the system is running.
    void update(float dt);

    /// Stops emitting; living particles finish their lives.
    void stopSystem();
    /// Kills every particle and starts emitting again from the beginning of the duration.
    void resetSystem();
    /// Whether the system is still emitting (false once the duration has passed or after stopSystem()).
    bool isActive() const { return active_; }
    int getParticleCount() const { return static_cast<int>(particles_.size()); }
    /// Whether the system has stopped emitting and its last particle has died.
    bool isFinished() const { return !active_ && particles_.empty(); }

    /// When on, a finished system removes itself from its parent with clean-up.
    void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }
    bool isAutoRemoveOnFinish() const { return autoRemove_; }
    /// Gravity mode: the mean speed of particles emitted from now on, in design units a second.
    void setSpeed(float speed);
    float getSpeed() const { return def_.speed.base; }
    /// Living particles keep their present places and are held in the new space from now on.
    void setPositionType(ParticlePositionType type);
    ParticlePositionType getPositionType() const { return def_.positionType; }

    /// The definition as read (clamped), with the changes made through the setters.
    const ParticleDefinition& getDefinition() const { return def_; }
    /// Null when no picture was found.
    Texture* getTexture() const { return texture_.get(); }
    BlendFunc getBlendFunc() const { return def_.blend; }

    /// A living particle as it would be drawn now: its centre in the system's node space, size (units of its frame),
    /// spin (degrees clockwise), colour (0..1, before the system's tint) and seconds left to live.
    struct ParticleState {
        Vec2 position;
        float size;
        float rotation;
        Color4F color;
        float timeLeft;
    };
    /// The living particles, in no particular order (a copy: for tests and tools).
    std::vector<ParticleState> getParticles() const;

    /// Systems draw their randomness from a generator of their own, seeded from a process-wide sequence that
    /// starts at 0 (the process-wide std::rand, which the dice use, is never touched). This restarts the
    /// sequence: the next system created takes `seed`, the one after `seed` + 1, and so on, so replaying the
    /// same steps gives the same particles.
    static void restartSeedSequence(uint64_t seed);

    void onEnter() override;
    void draw(Renderer& renderer, const AffineTransform& worldTransform) override;

    /// An inert system (no definition); the factories above are the way to a working one.
    ParticleSystem();

private:
    struct Particle {
        // From the particle's own frame (the system's node space when it was emitted, with the origin at the
        // emission centre) to the space the position type keeps particles in.
        AffineTransform place;
        Vec2 pos;  // in its own frame
        Vec2 velocity;
        float radialAccel, tangentialAccel;
        float angle, degreesPerSecond, radius, deltaRadius;  // radius mode (angle in radians)
        Color4F color, deltaColor;
        float size, deltaSize;
        float rotation, deltaRotation;
        float timeLeft;
    };

    bool setUp(const ValueMap& definition, const std::string& textureFolder);
    float random11();
    AffineTransform nodeToAnchorSpace() const;
    void advance(float dt);
    void emit(float dt);
    void emitOne(const AffineTransform& toAnchor);

    ParticleDefinition def_;
    Holder<Texture> texture_;
    std::vector<Particle> particles_;
    std::vector<ColoredQuad> quads_;  // reused by every draw
    double emitCounter_ = 0;          // seconds of emission not yet turned into particles
    double elapsed_ = 0;
    bool active_ = false;
    bool autoRemove_ = false;
    uint64_t random_ = 0;
};

}  // namespace stage
