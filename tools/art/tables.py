"""The board's tables, read from the game's own code through the `board_tables` program.

$LUDO_BOARD_TABLES names the program (scripts/resources builds it and sets it); without it the program is built
in the repository's build directory, as scripts/resources does.
"""
import json
import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Tables:
    def __init__(self, data):
        self.seat_colors = [tuple(c[:3]) for c in data["seat_colors"]]
        self.route_grid = data["route_grid"]
        self.grid_positions = [tuple(p) for p in data["grid_positions"]]
        self.park_positions = [[tuple(p) for p in seat] for seat in data["park_positions"]]
        self.airport_positions = [tuple(p) for p in data["airport_positions"]]
        assert len(self.grid_positions) == 80 and len(self.route_grid) == 4

    def ring_color_seat(self, grid):
        """The seat whose colour a square shows on the board: ring squares by grid mod 4, take-off squares and
        home columns by the seat they belong to."""
        if grid < 4:
            return grid
        if grid < 56:
            return grid % 4
        return self.home_seat(grid)

    def home_seat(self, grid):
        """The seat whose home column holds grid 56..79."""
        for s in range(4):
            if grid in self.route_grid[s][51:57]:
                return s
        raise ValueError(grid)

    def shortcut(self, seat):
        """The grids of the seat's shortcut square (route 18) and its landing square (route 30)."""
        return self.route_grid[seat][18], self.route_grid[seat][30]


def _program():
    path = os.environ.get("LUDO_BOARD_TABLES")
    if path:
        return path
    build = os.path.join(ROOT, "build")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "board_tables"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, "tools", "board_tables")


def load():
    out = subprocess.run([_program()], check=True, stdout=subprocess.PIPE).stdout
    return Tables(json.loads(out))
