// What the factories for supports, hinges and loads share: the plane-edge
// test and the pieces of the class body that hold them.
#pragma once

#include "model.hpp"

namespace ostrel::strux {

// A plane edge is a tuple (or an instance of a subclass) whose first item must
// be in `self._planes`, or else an object that must be in `self._internal_edges`.
// The edge number is the object classes' to test.
void require_edge(PyObject* model, PyObject* edge);

// Documentation of the positions of two points along a plane edge.
inline constexpr const char* kEdgePosition1Doc =
    "position of p1 along the edge, measured from origin (m if c_def is ABSOLUTE, otherwise relative)";
inline constexpr const char* kEdgePosition2Doc =
    "position of p2 along the edge, measured from origin (m if c_def is ABSOLUTE, otherwise relative)";

// The pieces of `support_and_load_factories`, in namespace order.
Members support_factories();    // [78-83]   model_supports.cpp
Members load_case_factories();  // [84-89]   model_load_cases.cpp
Members load_factories();       // [90-102]  model_loads.cpp

}  // namespace ostrel::strux
