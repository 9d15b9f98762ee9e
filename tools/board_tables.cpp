// Prints the board's static tables as JSON on standard output, so that the board picture's generator draws every
// square exactly where the game puts its planes.
#include <cstdio>

#include "game/LudoBoard.h"

namespace {

// Nine significant digits give back the very float the game uses.
void printPoint(const float p[2]) { std::printf("[%.9g, %.9g]", static_cast<double>(p[0]), static_cast<double>(p[1])); }

void printSeatColors() {
    std::printf("  \"seat_colors\": [");
    for (int s = 0; s < 4; ++s) {
        const stage::Color4B& c = LudoBoard::SEAT_COLORS[s];
        std::printf("%s[%d, %d, %d, %d]", s ? ", " : "", c.r, c.g, c.b, c.a);
    }
    std::printf("],\n");
}

void printRouteGrid() {
    std::printf("  \"route_grid\": [\n");
    for (int s = 0; s < 4; ++s) {
        std::printf("    [");
        for (int k = 0; k < 57; ++k) std::printf("%s%d", k ? ", " : "", LudoBoard::ROUTE_GRID[s][k]);
        std::printf("]%s\n", s < 3 ? "," : "");
    }
    std::printf("  ],\n");
}

void printGridPositions() {
    std::printf("  \"grid_positions\": [\n");
    for (int g = 0; g < 80; ++g) {
        std::printf("    ");
        printPoint(LudoBoard::GRID_POSITIONS[g]);
        std::printf("%s\n", g < 79 ? "," : "");
    }
    std::printf("  ],\n");
}

void printParks() {
    std::printf("  \"park_positions\": [\n");
    for (int s = 0; s < 4; ++s) {
        std::printf("    [");
        for (int p = 0; p < 4; ++p) {
            std::printf("%s", p ? ", " : "");
            printPoint(LudoBoard::PARK_POSITIONS[s][p]);
        }
        std::printf("]%s\n", s < 3 ? "," : "");
    }
    std::printf("  ],\n");
    std::printf("  \"airport_positions\": [");
    for (int s = 0; s < 4; ++s) {
        std::printf("%s", s ? ", " : "");
        printPoint(LudoBoard::AIRPORT_POSITIONS[s]);
    }
    std::printf("]\n");
}

}  // namespace

int main() {
    std::printf("{\n");
    printSeatColors();
    printRouteGrid();
    printGridPositions();
    printParks();
    std::printf("}\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
