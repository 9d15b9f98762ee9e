/*
 * Turns textual options into typed values: one routine assigns a KEY=VALUE pair to a field of the
 * settings struct, the other reads a decimal seed. Both report bad input by returning false, and
 * then leave the caller's value as it was. Boolean keys share one table, so adding one means a new
 * row there and its name in the unknown-key message.
 */
#include "host/host_settings.h"

#include <cerrno>
#include <cstdlib>

namespace host {

namespace {

bool parseFlag(const std::string& value, bool& out) {
    if (value == "1") {
        out = true;
    } else if (value == "0") {
        out = false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool applyHostSetting(HostSettings& host, const std::string& keyValue, std::string& error) {
    // Only the first '=' splits, so a value may itself contain '='.
    const auto eq = keyValue.find('=');
    if (eq == std::string::npos) {
        error = "--host takes KEY=VALUE (got \"" + keyValue + "\")";
        return false;
    }
    const std::string key = keyValue.substr(0, eq);
    const std::string value = keyValue.substr(eq + 1);
    if (key == "age") {
        host.age = value;
        return true;
    }
    struct Flag {
        const char* key;
        bool HostSettings::*field;
    };
    static constexpr Flag kFlags[] = {
        {"splash", &HostSettings::splash},
        {"banner", &HostSettings::banner},
        {"hold-banner", &HostSettings::holdBanner},
        {"notch", &HostSettings::notch},
        {"rate", &HostSettings::rate},
        {"about", &HostSettings::about},
        {"more", &HostSettings::more},
    };
    for (const Flag& flag : kFlags) {
        if (key != flag.key) continue;
        if (!parseFlag(value, host.*flag.field)) {
            error = "--host " + key + " takes 0 or 1 (got \"" + value + "\")";
            return false;
        }
        return true;
    }
    error = "--host: unknown key \"" + key + "\" (splash, age, banner, hold-banner, notch, rate, about, more)";
    return false;
}

bool parseSeed(const std::string& text, uint64_t& out) {
    // 2^64-1 has 20 digits. The digit check also keeps out the signs and leading blanks that
    // strtoull would accept.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull does not clear errno on success, so a stale value would look like an overflow of a
    // 20-digit number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

}  // namespace host
