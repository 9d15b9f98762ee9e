// A token bucket: `burst` at once, then `perSecond` on average. Time is the caller's steady clock in milliseconds.
#pragma once

#include <algorithm>
#include <cstdint>

namespace LudoServer {

class TokenBucket {
public:
    TokenBucket(double perSecond, double burst, std::int64_t nowMs)
        : perMs_(perSecond / 1000.0), burst_(burst), tokens_(burst), lastMs_(nowMs) {}
    /// Takes one token if there is one.
    bool take(std::int64_t nowMs) {
        refill(nowMs);
        if (tokens_ < 1.0) return false;
        tokens_ -= 1.0;
        return true;
    }
    /// Whether the bucket is full again (nothing to remember about its owner).
    bool full(std::int64_t nowMs) {
        refill(nowMs);
        return tokens_ >= burst_;
    }

private:
    void refill(std::int64_t nowMs) {
        tokens_ = std::min(burst_, tokens_ + static_cast<double>(std::max<std::int64_t>(0, nowMs - lastMs_)) * perMs_);
        lastMs_ = std::max(lastMs_, nowMs);
    }
    double perMs_;
    double burst_;
    double tokens_;
    std::int64_t lastMs_;
};

}  // namespace LudoServer
