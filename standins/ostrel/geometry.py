"""Stand-in for the kit's geometry module: a point or direction in space."""


class Vector:
    """A vector of three coordinates."""

    def __init__(self, x: float, y: float, z: float = 0):
        self.x, self.y, self.z = x, y, z

    def __iter__(self):
        return iter((self.x, self.y, self.z))

    def __eq__(self, other):
        return isinstance(other, Vector) and tuple(self) == tuple(other)

    def __repr__(self):
        return f"Vector({self.x}, {self.y}, {self.z})"
