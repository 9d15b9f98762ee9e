// What the page's address asks for: "?lang=zh&host=banner:1,notch:1&seed=7&virtual-time&driver".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "stage/app/application.h"

namespace web {

struct PageOptions {
    std::optional<stage::Language> language;  // unset: the browser's (navigator.language)
    host::HostSettings host;
    std::optional<unsigned> seed;
    bool virtualTime = false;  // frames advance only through the driver's `advance`
    bool driver = false;       // window.ludo.driver(line)
    /// One line per parameter that was not understood (it is ignored, the rest applies).
    std::vector<std::string> problems;
};

/// Parses a location's query ("?..." or without the '?'); percent-escapes and '+' are decoded.
PageOptions parsePageOptions(const std::string& query);

}  // namespace web
