// What the page's address asks for: "?lang=zh&host=banner:1,notch:1&seed=7&insets=47,0,34,0&virtual-time&driver".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "stage/app/application.h"
#include "stage/base/geometry.h"

namespace web {

struct PageOptions {
    std::optional<stage::Language> language;  // unset: the browser's (navigator.language)
    host::HostSettings host;
    std::optional<unsigned> seed;
    /// The device's safe-area insets in CSS pixels (top, right, bottom, left), in place of the page's own
    /// env(safe-area-inset-*): a notch for a browser that has none (tests).
    std::optional<stage::EdgeInsets> insets;
    bool virtualTime = false;  // frames advance only through the driver's `advance`
    bool driver = false;       // window.ludo.driver(line)
    /// One line per parameter that was not understood (it is ignored, the rest applies).
    std::vector<std::string> problems;
};

/// Parses a location's query ("?..." or without the '?'); percent-escapes and '+' are decoded.
PageOptions parsePageOptions(const std::string& query);

}  // namespace web
