// The board picture against the board's tables: each square drawn where the planes stop, in its colour, and the
// park places on their airports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "game/LudoBoard.h"
#include "resource_files.h"
#include "support/contrast.h"

namespace ludo_test {
namespace {

// A square's colour may shade from its middle by this much per channel (the gloss and gradient of the drawing),
// and must still be nearer its own seat's colour than any other's.
constexpr int COLOR_TOLERANCE = 24;

// The seat whose colour a square shows: ring squares by the ring rule (grid mod 4), take-off squares and home
// columns by the seat whose route holds them.
int expectedSeat(int grid) {
    if (grid >= 4 && grid < 56) return grid % 4;
    for (int s = 0; s < 4; ++s) {
        if (LudoBoard::ROUTE_GRID[s][0] == grid) return s;
        for (int k = 51; k <= 56; ++k) {
            if (LudoBoard::ROUTE_GRID[s][k] == grid) return s;
        }
    }
    return -1;
}

int distance(const Picture::Pixel& p, const stage::Color4B& c) {
    return std::max({std::abs(p.r - c.r), std::abs(p.g - c.g), std::abs(p.b - c.b)});
}

struct BoardPicture : ::testing::Test {
    void SetUp() override {
        for (const char* plist : {"res/game.plist", "res/ludo.plist"}) {
            auto sheet = loadSheet(plist);
            ASSERT_TRUE(sheet) << plist;
            auto texture = loadPicture("res/" + sheet->textureFileName);
            ASSERT_TRUE(texture) << sheet->textureFileName;
            const Picture* held = &*textures.insert(textures.end(), std::move(*texture));
            for (const auto& [name, rect] : sheet->frames) frames[name] = {rect, held};
        }
        ASSERT_TRUE(frames.count("game_board.png"));
        board = frames.at("game_board.png").rect;
    }
    // The pixel of frame `name` at (x, y) in the frame's own pixels, y from the top.
    Picture::Pixel pixel(const std::string& name, int x, int y, int r = 0) const {
        const auto& f = frames.at(name);
        return f.texture->mean(f.rect.x + x, f.rect.y + y, r);
    }
    // A board fraction (y up from the lower edge) as the board frame's own pixel.
    void toPixel(const float p[2], int& x, int& y) const {
        x = static_cast<int>(std::floor(p[0] * static_cast<float>(board.w)));
        y = static_cast<int>(std::floor((1.0f - p[1]) * static_cast<float>(board.h)));
    }
    struct Frame {
        FrameRect rect;
        const Picture* texture;
    };
    std::list<Picture> textures;
    std::map<std::string, Frame> frames;
    FrameRect board{};
};

TEST_F(BoardPicture, EverySquareShowsItsColourAtItsCentre) {
    for (int g = 0; g < 80; ++g) {
        int seat = expectedSeat(g);
        ASSERT_GE(seat, 0) << "grid " << g << " is on no route";
        int x = 0, y = 0;
        toPixel(LudoBoard::GRID_POSITIONS[g], x, y);
        Picture::Pixel p = pixel("game_board.png", x, y, 1);
        const stage::Color4B& want = LudoBoard::SEAT_COLORS[seat];
        EXPECT_EQ(p.a, 255) << "grid " << g;
        EXPECT_LE(distance(p, want), COLOR_TOLERANCE)
            << "grid " << g << " at (" << x << ", " << y << ") shows (" << p.r << ", " << p.g << ", " << p.b
            << "), seat " << seat << " is (" << int(want.r) << ", " << int(want.g) << ", " << int(want.b) << ")";
        for (int other = 0; other < 4; ++other) {
            if (other != seat) {
                EXPECT_LT(distance(p, want), distance(p, LudoBoard::SEAT_COLORS[other])) << "grid " << g;
            }
        }
    }
}

// Between two neighbouring squares of the ring the picture shows no square colour: each square stands on its own.
TEST_F(BoardPicture, NeighbouringSquaresAreDrawnApart) {
    for (int g = 4; g < 56; ++g) {
        int next = 4 + (g - 4 + 1) % 52;
        const float* a = LudoBoard::GRID_POSITIONS[g];
        const float* b = LudoBoard::GRID_POSITIONS[next];
        const float mid[2] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
        int x = 0, y = 0;
        toPixel(mid, x, y);
        Picture::Pixel p = pixel("game_board.png", x, y);
        for (const stage::Color4B& c : LudoBoard::SEAT_COLORS) {
            EXPECT_GT(distance(p, c), COLOR_TOLERANCE) << "squares " << g << " and " << next << " run together";
        }
    }
}

// A plane laid on a ring square of each colour and on its own park place: all round its silhouette, within two
// pixels of the edge, something contrasts with what lies under it (a ratio of 3, where the square's own colour
// against itself is 1), so that no plane melts into a square or a park of its colour.
TEST_F(BoardPicture, PlanesStandOutOnEverySquareAndInTheirPark) {
    constexpr double MIN_CONTRAST = 3.0;
    constexpr int SOLID = 230, REACH = 2;
    const float size = static_cast<float>(board.w);
    for (int s = 0; s < 4; ++s) {
        // Where the plane is laid: the middle of the ring squares 4..7 (one of each colour), and its first park
        // place on its airport.
        struct Ground {
            std::string frame;
            int x, y;
        };
        std::vector<Ground> grounds;
        for (int g = 4; g < 8; ++g) {
            int x = 0, y = 0;
            toPixel(LudoBoard::GRID_POSITIONS[g], x, y);
            grounds.push_back({"game_board.png", x, y});
        }
        const std::string airport = "airport_" + std::to_string(s) + ".png";
        const FrameRect a = frames.at(airport).rect;
        const float* park = LudoBoard::PARK_POSITIONS[s][0];
        const float* centre = LudoBoard::AIRPORT_POSITIONS[s];
        grounds.push_back({airport, static_cast<int>(a.w / 2.0f + (park[0] - centre[0]) * size),
                           static_cast<int>(a.h / 2.0f - (park[1] - centre[1]) * size)});
        for (int style = 0; style < 4; ++style) {
            const std::string name = "game_plane_" + std::to_string(s) + "_" + std::to_string(style) + ".png";
            ASSERT_TRUE(frames.count(name)) << name;
            const FrameRect p = frames.at(name).rect;
            for (const Ground& ground : grounds) {
                SCOPED_TRACE(name + " on " + ground.frame + " at " + std::to_string(ground.x) + "," +
                             std::to_string(ground.y));
                const int x0 = ground.x - p.w / 2, y0 = ground.y - p.h / 2;
                auto alpha = [&](int x, int y) {
                    return x < 0 || y < 0 || x >= p.w || y >= p.h ? 0 : pixel(name, x, y).a;
                };
                auto under = [&](int x, int y) {
                    Picture::Pixel b = pixel(ground.frame, x0 + x, y0 + y);
                    return luminance(b.r, b.g, b.b);
                };
                auto seen = [&](int x, int y) {  // the plane drawn over the ground
                    Picture::Pixel b = pixel(ground.frame, x0 + x, y0 + y);
                    if (x < 0 || y < 0 || x >= p.w || y >= p.h) return luminance(b.r, b.g, b.b);
                    Picture::Pixel f = pixel(name, x, y);
                    const double t = f.a / 255.0;
                    return luminance(f.r * t + b.r * (1 - t), f.g * t + b.g * (1 - t), f.b * t + b.b * (1 - t));
                };
                int edges = 0, faint = 0;
                for (int y = 0; y < p.h; ++y) {
                    for (int x = 0; x < p.w; ++x) {
                        if (alpha(x, y) < SOLID ||
                            std::min({alpha(x - 1, y), alpha(x + 1, y), alpha(x, y - 1), alpha(x, y + 1)}) >= SOLID) {
                            continue;
                        }
                        ++edges;
                        double best = 1;
                        for (int dy = -REACH; dy <= REACH; ++dy) {
                            for (int dx = -REACH; dx <= REACH; ++dx) {
                                best = std::max(best, contrast(seen(x + dx, y + dy), under(x + dx, y + dy)));
                            }
                        }
                        if (best < MIN_CONTRAST) ++faint;
                    }
                }
                EXPECT_GT(edges, p.w) << "the plane's outline";
                EXPECT_EQ(faint, 0) << "of " << edges << " points round the plane, " << faint
                                    << " melt into the ground";
            }
        }
    }
}

TEST_F(BoardPicture, ParkPlacesLieOnTheirAirportAndTakeOffSquaresOutsideIt) {
    const float size = static_cast<float>(board.w);
    const FrameRect plane = frames.at("game_plane_0_0.png").rect;
    for (int s = 0; s < 4; ++s) {
        std::string airport = "airport_" + std::to_string(s) + ".png";
        ASSERT_TRUE(frames.count(airport));
        const FrameRect a = frames.at(airport).rect;
        auto local = [&](const float p[2], float& x, float& y) {  // in the airport picture's pixels, y down
            x = a.w / 2.0f + (p[0] - LudoBoard::AIRPORT_POSITIONS[s][0]) * size;
            y = a.h / 2.0f - (p[1] - LudoBoard::AIRPORT_POSITIONS[s][1]) * size;
        };
        for (int k = 0; k < 4; ++k) {
            float x = 0, y = 0;
            local(LudoBoard::PARK_POSITIONS[s][k], x, y);
            SCOPED_TRACE("seat " + std::to_string(s) + " plane " + std::to_string(k));
            // The whole parked plane stands on the airport, on an opaque part of it.
            EXPECT_GE(x - plane.w / 2.0f, 0.0f);
            EXPECT_LE(x + plane.w / 2.0f, static_cast<float>(a.w));
            EXPECT_GE(y - plane.h / 2.0f, 0.0f);
            EXPECT_LE(y + plane.h / 2.0f, static_cast<float>(a.h));
            EXPECT_EQ(pixel(airport, static_cast<int>(x), static_cast<int>(y)).a, 255);
        }
        // The take-off square lies under the airport's layer: its middle must not be covered.
        float x = 0, y = 0;
        local(LudoBoard::GRID_POSITIONS[s], x, y);
        bool inside = x >= 0 && y >= 0 && x < static_cast<float>(a.w) && y < static_cast<float>(a.h);
        if (inside) {
            EXPECT_LT(pixel(airport, static_cast<int>(x), static_cast<int>(y)).a, 128) << airport;
        }
    }
}

}  // namespace
}  // namespace ludo_test
