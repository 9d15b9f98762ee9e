#include "stage/scene/particle_system.h"

#include <algorithm>
#include <cmath>

#include "stage/base/log.h"
#include "stage/scene/particle_texture.h"
#include "stage/system/file_utils.h"

namespace stage {

namespace {
constexpr const char* kUpdateKey = "ParticleSystem.update";
constexpr float kRadiansPerDegree = static_cast<float>(M_PI) / 180.0f;

// The process-wide seed sequence: one step per system, so a replay of the same steps draws the same numbers.
uint64_t nextSeed = 0;

uint64_t splitMix64(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

uint8_t toByte(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f); }

Color4F add(Color4F a, Color4F b, float k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k, a.a + b.a * k}; }

}  // namespace

ParticleSystem::ParticleSystem() : def_(readParticleDefinition(ValueMap())) {
    random_ = splitMix64(nextSeed++);
    if (random_ == 0) random_ = 1;  // xorshift stays at zero for ever
}

void ParticleSystem::restartSeedSequence(uint64_t seed) { nextSeed = seed; }

ParticleSystem* ParticleSystem::create(const ValueMap& definition) {
    return stage::createWith<ParticleSystem>([&](ParticleSystem& s) { return s.initWithDictionary(definition); });
}

ParticleSystem* ParticleSystem::createWithFile(const std::string& plistFile) {
    return stage::createWith<ParticleSystem>([&](ParticleSystem& s) { return s.initWithFile(plistFile); });
}

bool ParticleSystem::initWithDictionary(const ValueMap& definition, const std::string& textureFolder) {
    if (definition.empty()) log("ParticleSystem: empty definition; the system emits nothing");
    return setUp(definition, textureFolder);
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    // A missing or broken file was logged by the reader; the empty definition then gives an inert system.
    const ValueMap definition = FileUtils::getInstance()->getValueMapFromFile(plistFile);
    const std::size_t slash = plistFile.rfind('/');
    return setUp(definition, slash == std::string::npos ? std::string() : plistFile.substr(0, slash + 1));
}

bool ParticleSystem::setUp(const ValueMap& definition, const std::string& textureFolder) {
    if (!Node::init()) return false;
    def_ = readParticleDefinition(definition);
    setPosition(def_.sourcePosition);
    if (def_.maxParticles > 0) {
        texture_.reset(loadParticleTexture(def_.textureFileName, def_.textureImageData, textureFolder));
    }
    // Most effects stay well below their cap; a hostile one grows the pool only as it fills.
    particles_.reserve(static_cast<std::size_t>(std::min(def_.maxParticles, 512)));
    active_ = true;
    return true;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    // Cleaned-up systems lose their timers: each entry schedules the update again.
    schedule([this](float dt) { update(dt); }, 0, kUpdateKey);
}

float ParticleSystem::random11() {
    // xorshift64*: tiny, fast, and independent of every other generator in the process.
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    const uint64_t r = random_ * 0x2545f4914f6cdd1dULL;
    return static_cast<float>(r >> 40) * (1.0f / 8388608.0f) - 1.0f;  // 24 bits into [-1, 1)
}

AffineTransform ParticleSystem::nodeToAnchorSpace() const {
    switch (def_.positionType) {
        case ParticlePositionType::Free: return getNodeToWorldTransform();
        case ParticlePositionType::Relative: return getNodeToParentTransform();
        case ParticlePositionType::Grouped: break;
    }
    return AffineTransform::identity();
}

void ParticleSystem::setPositionType(ParticlePositionType type) {
    if (type == def_.positionType) return;
    // Living particles keep their present places, now held in the new space.
    const AffineTransform fromOld = nodeToAnchorSpace().inverse();
    def_.positionType = type;
    const AffineTransform change = nodeToAnchorSpace().after(fromOld);
    for (Particle& p : particles_) p.place = change.after(p.place);
}

void ParticleSystem::setSpeed(float speed) {
    if (std::isfinite(speed)) def_.speed.base = std::clamp(speed, -1e6f, 1e6f);
}

void ParticleSystem::stopSystem() {
    active_ = false;
    emitCounter_ = 0;
}

void ParticleSystem::resetSystem() {
    particles_.clear();
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
}

void ParticleSystem::update(float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    advance(dt);
    if (active_) emit(dt);
    if (autoRemove_ && isFinished() && getParent() != nullptr) {
        // Last: the parent may hold the only reference.
        removeFromParentAndCleanup(true);
    }
}

void ParticleSystem::advance(float dt) {
    const bool gravityMode = def_.emitterType == ParticleEmitterType::Gravity;
    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.timeLeft -= dt;
        if (p.timeLeft <= 0) {
            if (i + 1 != particles_.size()) p = particles_.back();
            particles_.pop_back();
            continue;
        }
        if (gravityMode) {
            // Radial and tangential accelerations act about the emission centre.
            const float distance = p.pos.length();
            const Vec2 radial = distance > 0 ? p.pos / distance : Vec2();
            const Vec2 tangential(-radial.y, radial.x);
            const Vec2 acceleration = radial * p.radialAccel + tangential * p.tangentialAccel + def_.gravity;
            p.velocity += acceleration * dt;
            p.pos += p.velocity * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            p.pos = Vec2(std::cos(p.angle), std::sin(p.angle)) * p.radius;
        }
        p.color = add(p.color, p.deltaColor, dt);
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
}

void ParticleSystem::emit(float dt) {
    // A finite duration emits for exactly that long, whatever the frame boundaries.
    double emitTime = dt;
    if (def_.duration >= 0) emitTime = std::clamp(static_cast<double>(def_.duration) - elapsed_, 0.0, emitTime);
    elapsed_ += dt;
    const double rate = def_.emissionRate;
    const int freeSlots = def_.maxParticles - getParticleCount();
    if (rate > 0 && freeSlots > 0) {
        emitCounter_ += emitTime;
        // The small allowance keeps 0.02 s x 50 a second from rounding down to no particle this frame.
        const double due = std::floor(emitCounter_ * rate + 1e-6);
        const int count = static_cast<int>(std::min(due, static_cast<double>(freeSlots)));
        if (count > 0) {
            const AffineTransform toAnchor = nodeToAnchorSpace();
            for (int i = 0; i < count; ++i) emitOne(toAnchor);
            emitCounter_ = std::max(0.0, emitCounter_ - count / rate);
        }
        // A full pool does not save up emissions for a burst when particles die.
        if (count == freeSlots) emitCounter_ = std::min(emitCounter_, 1.0 / rate);
    }
    if (def_.duration >= 0 && elapsed_ >= def_.duration) stopSystem();
}

void ParticleSystem::emitOne(const AffineTransform& toAnchor) {
    const ParticleDefinition& d = def_;
    auto draw = [this](const ParticleVarying& v) { return v.base + v.variance * random11(); };
    auto drawColour = [this](Color4F c, Color4F v) {
        return Color4F{clamp01(c.r + v.r * random11()), clamp01(c.g + v.g * random11()),
                       clamp01(c.b + v.b * random11()), clamp01(c.a + v.a * random11())};
    };

    Particle p{};
    p.timeLeft = std::max(0.0f, draw(d.life));
    // Particles that live no time change nothing before they die.
    const float perSecond = p.timeLeft > 0 ? 1.0f / p.timeLeft : 0.0f;
    const Vec2 offset(d.sourcePositionVariance.x * random11(), d.sourcePositionVariance.y * random11());

    p.color = drawColour(d.startColor, d.startColorVariance);
    const Color4F finish = drawColour(d.finishColor, d.finishColorVariance);
    p.deltaColor = {(finish.r - p.color.r) * perSecond, (finish.g - p.color.g) * perSecond,
                    (finish.b - p.color.b) * perSecond, (finish.a - p.color.a) * perSecond};
    p.size = std::max(0.0f, draw(d.startSize));
    const float finishSize = d.finishSize.base < 0 ? p.size : std::max(0.0f, draw(d.finishSize));
    p.deltaSize = (finishSize - p.size) * perSecond;
    p.rotation = draw(d.rotationStart);
    p.deltaRotation = (draw(d.rotationEnd) - p.rotation) * perSecond;
    const float angle = draw(d.angle) * kRadiansPerDegree;
    const Vec2 direction(std::cos(angle), std::sin(angle));

    if (d.emitterType == ParticleEmitterType::Gravity) {
        p.place = toAnchor;
        p.pos = offset;
        p.velocity = direction * draw(d.speed);
        p.radialAccel = draw(d.radialAcceleration);
        p.tangentialAccel = draw(d.tangentialAcceleration);
    } else {
        // The circle's centre carries the spread of emission points.
        p.place = toAnchor.after(AffineTransform::translation(offset.x, offset.y));
        p.radius = draw(d.startRadius);
        const float endRadius = d.endRadius.base < 0 ? p.radius : draw(d.endRadius);
        p.deltaRadius = (endRadius - p.radius) * perSecond;
        p.angle = angle;
        p.degreesPerSecond = draw(d.rotatePerSecond) * kRadiansPerDegree;
        p.pos = direction * p.radius;
    }
    particles_.push_back(p);
}

std::vector<ParticleSystem::ParticleState> ParticleSystem::getParticles() const {
    const AffineTransform anchorToNode = nodeToAnchorSpace().inverse();
    std::vector<ParticleState> out;
    out.reserve(particles_.size());
    for (const Particle& p : particles_) {
        out.push_back({anchorToNode.after(p.place).apply(p.pos), p.size, p.rotation, p.color, p.timeLeft});
    }
    return out;
}

void ParticleSystem::draw(Renderer& renderer, const AffineTransform& worldTransform) {
    if (particles_.empty()) return;
    const AffineTransform anchorToNode = nodeToAnchorSpace().inverse();
    const Color3B tint = getDisplayedColor();
    const float r = tint.r / 255.0f, g = tint.g / 255.0f, b = tint.b / 255.0f;
    const float opacity = getDisplayedOpacity() / 255.0f;
    quads_.clear();
    for (const Particle& p : particles_) {
        // Drawn in the frame the particle was emitted in: a free particle keeps its place and its turn in the
        // world whatever the system does afterwards.
        const AffineTransform toNode = anchorToNode.after(p.place);
        const Vec2 c = toNode.apply(p.pos);
        const float h = p.size / 2;
        // The quad's half axes, turned clockwise by the spin.
        Vec2 ax(h, 0), ay(0, h);
        if (p.rotation != 0) {
            const float turn = p.rotation * kRadiansPerDegree;
            const float cs = std::cos(turn), sn = std::sin(turn);
            ax = Vec2(h * cs, -h * sn);
            ay = Vec2(h * sn, h * cs);
        }
        ax = toNode.applyToVector(ax);
        ay = toNode.applyToVector(ay);
        ColoredQuad& q = quads_.emplace_back();
        q.corners.bl = {c - ax - ay, {0, 1}};
        q.corners.br = {c + ax - ay, {1, 1}};
        q.corners.tl = {c - ax + ay, {0, 0}};
        q.corners.tr = {c + ax + ay, {1, 0}};
        q.color =
            Color4B(toByte(p.color.r * r), toByte(p.color.g * g), toByte(p.color.b * b), toByte(p.color.a * opacity));
    }
    renderer.drawQuads(texture_.get(), quads_, worldTransform, def_.blend);
}

}  // namespace stage
