/*
 * Turns a loosely typed dictionary into a `ParticleDefinition` whose numbers are finite and
 * bounded. Numeric entries pass through `number`, which drops unusable values; `real` then clamps
 * or falls back, while `spread` takes a magnitude and defaults to zero. The other helpers pair
 * these reads into varyings, colours and blend factors. `readParticleDefinition` starts from the
 * struct's own defaults and mostly passes them in as fallbacks. The emission rate comes after the
 * pool size and life because its fallback is computed from both.
 */
#include "stage/scene/particle_definition.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace stage {

namespace {
// Beyond this no effect makes sense, and every sum and product of such values stays finite in float.
constexpr double kLimit = 1e6;
constexpr float kLimitF = static_cast<float>(kLimit);

// The number under `key`; nothing when it is missing, not a scalar, NaN or infinite.
std::optional<double> number(const ValueMap& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end()) return std::nullopt;
    switch (it->second.type()) {
        case Value::Type::Integer:
        case Value::Type::Real:
        case Value::Type::Boolean:
        case Value::Type::String: break;
        default: return std::nullopt;
    }
    const double v = it->second.asDouble();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Clamps while still in double, so 1e300 becomes `hi` instead of overflowing in the cast to float.
// The fallback is returned as given, unclamped.
float real(const ValueMap& d, const char* key, float fallback, double lo = -kLimit, double hi = kLimit) {
    const std::optional<double> v = number(d, key);
    return v ? static_cast<float>(std::clamp(*v, lo, hi)) : fallback;
}

// A variance only widens the range it is drawn from, so its sign carries nothing.
float spread(const ValueMap& d, const char* key, double hi = kLimit) {
    return static_cast<float>(std::min(std::fabs(number(d, key).value_or(0)), hi));
}

// `lo` bounds the base only: a life of base 1 and variance 3 can still be drawn as low as -2, so
// the code that draws must clamp again.
ParticleVarying varying(const ValueMap& d, const char* key, const char* varianceKey, float fallback,
                        double lo = -kLimit) {
    return {real(d, key, fallback, lo), spread(d, varianceKey)};
}

// Each channel falls back on its own, so a dictionary with only the red key keeps the other three
// defaults.
Color4F colour(const ValueMap& d, const char* prefix, Color4F fallback) {
    const std::string p = prefix;
    return {real(d, (p + "Red").c_str(), fallback.r, 0, 1), real(d, (p + "Green").c_str(), fallback.g, 0, 1),
            real(d, (p + "Blue").c_str(), fallback.b, 0, 1), real(d, (p + "Alpha").c_str(), fallback.a, 0, 1)};
}

Color4F colourSpread(const ValueMap& d, const char* prefix) {
    const std::string p = prefix;
    return {spread(d, (p + "Red").c_str(), 1), spread(d, (p + "Green").c_str(), 1), spread(d, (p + "Blue").c_str(), 1),
            spread(d, (p + "Alpha").c_str(), 1)};
}

std::string text(const ValueMap& d, const char* key) {
    const auto it = d.find(key);
    return it != d.end() && it->second.type() == Value::Type::String ? it->second.asString() : std::string();
}

// GL blend factors that glBlendFunc takes on OpenGL ES 2: an unknown one would leave the draw with whatever
// blend came before it. SRC_ALPHA_SATURATE (776) is a source factor only.
bool validBlendFactor(int64_t f, bool source) {
    return f == 0 || f == 1 || (f >= 768 && f <= 775) || (source && f == 776);
}

BlendFunc blendFunc(const ValueMap& d, BlendFunc fallback) {
    const std::optional<double> src = number(d, "blendFuncSource");
    const std::optional<double> dst = number(d, "blendFuncDestination");
    // Clamping first keeps the cast to integer defined for huge values. Both bounds lie outside
    // the accepted factors, so an out-of-range number stays invalid; fractions truncate, 770.9
    // giving 770.
    const auto s = static_cast<int64_t>(std::clamp(src.value_or(fallback.src), -1.0, 1e5));
    const auto t = static_cast<int64_t>(std::clamp(dst.value_or(fallback.dst), -1.0, 1e5));
    // One bad factor discards the pair, so a given factor is never mixed with a substitute for an
    // invalid one. A missing factor alone is filled from the fallback.
    if (!validBlendFactor(s, true) || !validBlendFactor(t, false)) return fallback;
    return {static_cast<unsigned>(s), static_cast<unsigned>(t)};
}
}  // namespace

ParticleDefinition readParticleDefinition(const ValueMap& d) {
    ParticleDefinition def;
    if (d.empty()) {
        // Both zeros matter: no slots means no particles, and a zero duration ends emission on the
        // first update, where the default -1 would keep the system active for ever.
        def.maxParticles = 0;
        def.duration = 0;
        return def;
    }
    def.maxParticles = static_cast<int>(
        real(d, "maxParticles", static_cast<float>(def.maxParticles), 0, ParticleDefinition::kMaxParticlesCap));
    def.duration = real(d, "duration", -1);
    if (def.duration < 0) def.duration = -1;
    def.emitterType = real(d, "emitterType", 0) == 1 ? ParticleEmitterType::Radius : ParticleEmitterType::Gravity;
    const float positionType = real(d, "positionType", 0);
    def.positionType = positionType == 1   ? ParticlePositionType::Relative
                       : positionType == 2 ? ParticlePositionType::Grouped
                                           : ParticlePositionType::Free;
    def.blend = blendFunc(d, def.blend);

    def.life = varying(d, "particleLifespan", "particleLifespanVariance", def.life.base, 0);
    def.angle = varying(d, "angle", "angleVariance", def.angle.base);
    def.sourcePosition = {real(d, "sourcePositionx", 0), real(d, "sourcePositiony", 0)};
    def.sourcePositionVariance = {spread(d, "sourcePositionVariancex"), spread(d, "sourcePositionVariancey")};

    def.startColor = colour(d, "startColor", def.startColor);
    def.startColorVariance = colourSpread(d, "startColorVariance");
    def.finishColor = colour(d, "finishColor", def.finishColor);
    def.finishColorVariance = colourSpread(d, "finishColorVariance");
    def.startSize = varying(d, "startParticleSize", "startParticleSizeVariance", def.startSize.base, 0);
    // No lower bound of 0 here, unlike the start size: a negative base must survive, since it
    // tells the emitter to keep each particle's start size.
    def.finishSize = varying(d, "finishParticleSize", "finishParticleSizeVariance", def.finishSize.base);
    def.rotationStart = varying(d, "rotationStart", "rotationStartVariance", 0);
    def.rotationEnd = varying(d, "rotationEnd", "rotationEndVariance", 0);

    def.gravity = {real(d, "gravityx", 0), real(d, "gravityy", 0)};
    def.speed = varying(d, "speed", "speedVariance", 0);
    // The variance keys shorten "Acceleration" to "Accel"; a mismatched key would silently read as
    // zero variance.
    def.radialAcceleration = varying(d, "radialAcceleration", "radialAccelVariance", 0);
    def.tangentialAcceleration = varying(d, "tangentialAcceleration", "tangentialAccelVariance", 0);

    def.startRadius = varying(d, "maxRadius", "maxRadiusVariance", 0);
    // A negative base is kept here too, meaning that the radius stays at its start value.
    def.endRadius = varying(d, "minRadius", "minRadiusVariance", 0);
    def.rotatePerSecond = varying(d, "rotatePerSecond", "rotatePerSecondVariance", 0);

    // Designers leave the rate out when it should keep the pool just full: one life's worth of particles.
    const float meanLife = std::max(def.life.base, def.life.variance / 2);
    // 100 particles living 2 s give 50 a second. With base 0 and variance 2, `meanLife` is 1; if
    // both are 0 the rate is 0, avoiding a division by zero.
    const float fullRate = meanLife > 0 ? static_cast<float>(def.maxParticles) / meanLife : 0;
    // `real` does not clamp its fallback, so this does: 10000 particles living 0.001 s would ask
    // for 1e7 a second and get 1e6.
    def.emissionRate = std::min(real(d, "emissionRate", fullRate, 0), kLimitF);

    def.textureFileName = text(d, "textureFileName");
    def.textureImageData = text(d, "textureImageData");
    return def;
}

}  // namespace stage
