// What a host application answers the module's bridge queries, as the desktop's --host and the page's ?host= set it.
#pragma once

#include <cstdint>
#include <string>

namespace host {

/// Defaults: a host without advertisements.
struct HostSettings {
    bool splash = true;
    std::string age = "8+";
    bool banner = false;
    bool holdBanner = false;
    bool notch = false;
    bool rate = false;
    bool about = true;
    bool more = false;
};

/// Applies one "KEY=VALUE" host setting; false and `error` set when the key or value is not one we know.
bool applyHostSetting(HostSettings& host, const std::string& keyValue, std::string& error);

/// A dice seed: a decimal number 0..2^64-1; false when `text` is not one.
bool parseSeed(const std::string& text, uint64_t& out);

}  // namespace host
