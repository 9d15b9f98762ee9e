// Particle definitions as the common particle designers export them (a property-list dictionary), read into
// plain numbers that are safe to simulate with whatever the file held.
#pragma once

#include <string>

#include "stage/base/color.h"
#include "stage/base/geometry.h"
#include "stage/base/value.h"
#include "stage/render/renderer.h"

namespace stage {

/// How emitted particles move: along a direction under gravity and accelerations, or round a circle.
enum class ParticleEmitterType { Gravity = 0, Radius = 1 };

/// Where living particles stay when the system moves: where they were emitted in the world (Free), where they
/// were emitted in the system's parent (Relative: they follow the parent but not the system's own moves), or
/// with the system itself (Grouped).
enum class ParticlePositionType { Free = 0, Relative = 1, Grouped = 2 };

/// A value drawn afresh for each particle: base + variance x a uniform number in [-1, 1].
struct ParticleVarying {
    float base = 0;
    float variance = 0;  // never negative
};

/// Everything a system needs from a definition. Angles in degrees counter-clockwise from +x (90 is up), spins
/// in degrees clockwise, times in seconds, lengths in design units, colours 0..1 straight alpha.
struct ParticleDefinition {
    static constexpr int kMaxParticlesCap = 10000;

    int maxParticles = 100;  // 0..kMaxParticlesCap
    float duration = -1;     // negative: emits for ever
    float emissionRate = 0;  // particles a second; given, or maxParticles / mean life
    ParticleEmitterType emitterType = ParticleEmitterType::Gravity;
    ParticlePositionType positionType = ParticlePositionType::Free;
    BlendFunc blend = BlendFunc::straightAlpha();

    ParticleVarying life{1, 0};  // seconds, never negative
    ParticleVarying angle{90, 0};
    Vec2 sourcePosition;          // where the designer placed the emitter: the system's initial position
    Vec2 sourcePositionVariance;  // emission points spread over +-this around the system's origin

    Color4F startColor{1, 1, 1, 1};
    Color4F startColorVariance{0, 0, 0, 0};
    Color4F finishColor{1, 1, 1, 1};
    Color4F finishColorVariance{0, 0, 0, 0};
    ParticleVarying startSize{16, 0};
    ParticleVarying finishSize{-1, 0};  // negative base: each particle keeps its start size
    ParticleVarying rotationStart;
    ParticleVarying rotationEnd;

    // Gravity mode.
    Vec2 gravity;  // units / s^2
    ParticleVarying speed;
    ParticleVarying radialAcceleration;
    ParticleVarying tangentialAcceleration;  // positive: counter-clockwise round the origin

    // Radius mode.
    ParticleVarying startRadius;      // the designers' maxRadius
    ParticleVarying endRadius;        // their minRadius; negative base: the start radius
    ParticleVarying rotatePerSecond;  // degrees counter-clockwise

    std::string textureFileName;
    std::string textureImageData;  // base64 of a gzip, zlib or plain picture file; may be empty
};

/// Reads a designer's dictionary. Missing keys keep the defaults above; numbers may be integers, reals, booleans
/// or numeric strings; NaN, infinities and out-of-range values are replaced or clamped so that the result is
/// always finite and bounded. An empty dictionary gives a definition that emits nothing and finishes at once.
ParticleDefinition readParticleDefinition(const ValueMap& dictionary);

}  // namespace stage
