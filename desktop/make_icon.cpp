// Build step: writes the program's icon as a PNG. Usage: ludo-vexal-icon RESOURCES_DIR OUTPUT.png [SIDE [maskable]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "desktop/icon.h"
#include "stage/system/file_utils.h"

// Checks the arguments before it touches the resources, then points the file search at the given
// folder, draws the icon and saves it; the exit code is 2 for bad arguments, 1 when the icon could
// not be made or saved, and 0 otherwise.
int main(int argc, char** argv) {
    const bool maskable = argc > 4 && std::strcmp(argv[4], "maskable") == 0;
    if (argc < 3 || argc > 5 || (argc == 5 && !maskable)) {
        std::fprintf(stderr, "usage: %s RESOURCES_DIR OUTPUT.png [SIDE [maskable]]\n", argv[0]);
        return 2;
    }
    // Text that does not start with a number becomes 0 here, so the range check below turns it
    // away too.
    const int side = argc > 3 ? std::atoi(argv[3]) : 256;
    if (side < 16 || side > 1024) {
        std::fprintf(stderr, "%s: SIDE must lie between 16 and 1024\n", argv[0]);
        return 2;
    }
    stage::FileUtils::getInstance()->setSearchPaths({argv[1]});
    const stage::Image icon =
        desktop::makeIcon(side, maskable ? desktop::IconShape::Maskable : desktop::IconShape::Rounded);
    if (icon.empty()) {
        std::fprintf(stderr, "%s: no icon: the title plane is missing from %s/res/ludo.plist\n", argv[0], argv[1]);
        return 1;
    }
    return icon.savePng(argv[2]) ? 0 : 1;
}
