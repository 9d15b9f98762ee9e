#include "desktop/driver.h"

#include <unistd.h>

#include "desktop/game_host.h"

namespace desktop {

Driver::Driver(GameHost& host, std::FILE* out) : host_(host), out_(out), commands_(host) {}

void Driver::run(std::istream& in) {
    std::string line;
    while (!commands_.finished() && !host_.shouldQuit() && std::getline(in, line)) {
        const std::string text = commands_.answer(line);
        std::fprintf(out_, "%s\n", text.c_str());
        std::fflush(out_);
    }
}

std::FILE* takeStandardOutputForAnswers() {
    std::fflush(stdout);
    const int answers = dup(STDOUT_FILENO);
    if (answers < 0) return nullptr;
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(answers);
        return nullptr;
    }
    return fdopen(answers, "w");
}

}  // namespace desktop
