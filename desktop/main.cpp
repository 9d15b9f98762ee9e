// ludo-vexal on the desktop: a window to play in, or a headless game driven from standard input.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "desktop/driver.h"
#include "desktop/game_host.h"
#include "desktop/options.h"
#include "desktop/paths.h"

int main(int argc, char** argv) {
    // A reader that goes away (the log piped into `head`, the driver's answers) or a file size limit (`ulimit
    // -f`) fails that write, which each writer checks, instead of ending the program before it saves.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string program = argc > 0 ? argv[0] : "ludo-vexal";
    const desktop::ParsedOptions parsed = desktop::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), parsed.error.c_str(), program.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(desktop::usageText(program).c_str(), stdout);
        return 0;
    }
    desktop::Options options = parsed.options;
    if (options.dataDir.empty()) {
        std::string error;
        options.dataDir = desktop::defaultDataDir(error);
        if (options.dataDir.empty()) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return 2;
        }
    }

    std::FILE* answers = nullptr;
    if (options.driver) {
        answers = desktop::takeStandardOutputForAnswers();
        if (answers == nullptr) {
            std::perror("ludo-vexal: cannot set standard output aside for the driver");
            return 1;
        }
    }
    desktop::GameHost host(options);
    // The driver listens to the log before the game starts, so that its first `log` has the start-up lines.
    std::optional<desktop::Driver> driver;
    if (answers != nullptr) driver.emplace(host, answers);
    std::string error;
    if (!host.start(error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }
    if (driver) {
        driver->run(STDIN_FILENO);
    } else {
        host.run();
    }
    host.shutdown();
    if (answers != nullptr) std::fclose(answers);
    return 0;
}
