// The game board. Its static tables fix the geometry every other piece relies on: the seats' colours, the 80
// squares, each seat's route over them, the park places and the airports. Positions are fractions of the board
// picture's content size, measured from its lower-left corner, so the layout follows whatever size that picture has.
#pragma once

#include "stage/base/color.h"
#include "stage/scene/node.h"

class LudoBoard : public stage::Node {
public:
    /// The colour of each seat 0..3 (green, red, yellow, blue), for texts drawn in a seat's colour.
    static const stage::Color4B SEAT_COLORS[4];
    /// The grid index (0..79) of each seat's route positions 0..56: take-off square, 50 ring squares, home column.
    static const int ROUTE_GRID[4][57];
    /// The centre (x, y) of each of the 80 squares, as fractions of the board picture.
    static const float GRID_POSITIONS[80][2];
    /// The park place (x, y) of every plane, by seat and plane index, as fractions of the board picture.
    static const float PARK_POSITIONS[4][4][2];
    /// The centre (x, y) of each seat's airport picture, as fractions of the board picture.
    static const float AIRPORT_POSITIONS[4][2];
};
