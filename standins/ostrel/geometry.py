"""Stand-in for the kit's geometry module: a point or direction in space."""
import math


class Vector:
    """A vector of three coordinates."""

    def __init__(self, x: float, y: float, z: float = 0):
        self.x, self.y, self.z = x, y, z

    def __iter__(self):
        return iter((self.x, self.y, self.z))

    def __eq__(self, other):
        return isinstance(other, Vector) and tuple(self) == tuple(other)

    def __mul__(self, factor: float) -> "Vector":
        return Vector(self.x * factor, self.y * factor, self.z * factor)

    def cross(self, other: "Vector") -> "Vector":
        return Vector(self.y * other.z - self.z * other.y, self.z * other.x - self.x * other.z,
                      self.x * other.y - self.y * other.x)

    def normalize(self) -> "Vector":
        length = math.sqrt(self.x ** 2 + self.y ** 2 + self.z ** 2)
        return Vector(self.x / length, self.y / length, self.z / length)

    def __repr__(self):
        return f"Vector({self.x}, {self.y}, {self.z})"
