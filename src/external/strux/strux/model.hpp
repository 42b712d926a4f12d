// The structural model builder `Model`: its collections, the protocol that
// every factory follows, and the pieces of its class statement.
//
// How to add factories
// --------------------
// The class body is assembled in model.cpp from the pieces declared at the
// end of this file, in the order of the class namespace. A piece is a
// function in its own source file that returns its members in order; to add
// factories, define the piece that holds their places (or add a new piece and
// splice it into `model_body` in model.cpp). Pieces run while the module's
// static data is set up: they build their declarations from literals only and
// read no namespace-scope object of another source file.
//
// A factory is a plain function of the bound arguments that follows the
// protocol with the helpers below, for example:
//
//     ref create_cross_link(const rt::Call& call) {
//         auto [self, beam_1, beam_2, name] = call.args<4>();
//         require(self, Collection::beams, beam_1, "Beam 1 not defined in current model");
//         require(self, Collection::beams, beam_2, "Beam 2 not defined in current model");
//         return build<"CrossLink">(call, Collection::cross_links, name, "CL", {beam_1, beam_2});
//     }
//
// Rules that the helpers keep and factories must keep too:
// - the object classes are looked up in the module namespace at each call
//   (`call.global<"Node">()`, done by `build`), never cached;
// - each membership test reads the collection from the model afresh
//   (`require*`), and answers exactly what `obj in self._<collection>` does;
// - objects enter a collection only through `keep` (or `build`), which keeps
//   the membership index in step.
#pragma once

#include "runtime/calls.hpp"
#include "runtime/decl.hpp"
#include "runtime/function.hpp"
#include "runtime/names.hpp"
#include "runtime/ref.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::strux {

namespace rt = ostrel::rt;
using rt::fixed_string;
using rt::id;
using rt::ref;

// ---- collections -------------------------------------------------------------------------------

// The model's lists, in the order in which the constructor makes them. Each
// is the instance attribute of its name with a leading underscore
// (`Collection::nodes` is `self._nodes`). The layers are a dictionary of their
// own (`self._layers`), outside this list.
enum class Collection : std::uint8_t {
    // definitions
    cross_sections, general_cross_section_elements, concrete_materials, subsoils, nonlinear_functions,
    orthotropy_objects, selections,
    // members
    nodes, beams, cross_links, arbitrary_profile_spans, arbitrary_profiles, hinges_on_beam, hinges_on_plane,
    sections_on_beam, planes, open_slabs, internal_edges, rigid_arms,
    // supports
    point_supports, point_supports_line, line_supports_line, line_supports_surface, surface_supports,
    // load definitions
    load_cases, load_groups, load_combinations, nonlinear_load_combinations, result_classes,
    // loads
    point_loads, point_loads_node, point_moments_node, line_loads, line_moments_on_beam, line_moments_on_plane,
    line_force_surface_list, surface_loads, thermal_loads, thermal_surface_loads, free_surface_loads,
    free_line_loads, free_point_loads,
    // result positions
    integration_strips, averaging_strips, sections_on_plane,
};
inline constexpr std::size_t collection_count = static_cast<std::size_t>(Collection::sections_on_plane) + 1;

// The attribute name of a collection ("_nodes"), interned.
PyObject* attribute_of(Collection c);

// `self._<collection>`, read now.
ref collection(PyObject* model, Collection c);

// ---- the common factory protocol ---------------------------------------------------------------

// `obj in self._<collection>`, with the collection read now. The answer is
// the `in` operator's in every case; objects that this model stored through
// `keep` are found in constant time.
bool holds(PyObject* model, Collection c, PyObject* obj);

// ValueError `message` unless `obj in self._<collection>`.
void require(PyObject* model, Collection c, PyObject* obj, const char* message);

// As `require`, tested only when `obj` is true (an optional model object).
void require_if_given(PyObject* model, Collection c, PyObject* obj, const char* message);

// ValueError `message` unless every item of `items` is in the collection:
// the items are tested in iteration order (a dictionary by its keys) and the
// test stops at the first that is not; an empty iterable passes.
void require_each(PyObject* model, Collection c, PyObject* items, const char* message);

// When `layer` is true: ValueError `message` unless it is among the values
// of `self._layers`.
void require_layer_if_given(PyObject* model, PyObject* layer, const char* message);

// The number of the next object of a collection: its length plus 1.
ref next_number(PyObject* model, Collection c);

// `name` when it is true, else `prefix` followed by the number in decimal.
ref name_or(PyObject* name, const char* prefix, PyObject* number);

// Appends `obj` to `self._<collection>` (read now) and returns it.
ref keep(PyObject* model, Collection c, ref obj);

// Removes the last occurrence of `obj` (by identity) from the collection, if
// it is there: what undoes a `keep` when a later step of the same call fails.
void withdraw(PyObject* model, Collection c, PyObject* obj);

// `Class(*args)` with the last len(kwnames) arguments by keyword, the class
// looked up in the module namespace now.
template <fixed_string Class>
ref construct(const rt::Call& call, std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr) {
    ref cls = call.global<Class>();
    return rt::call_vector(cls.get(), args, kwnames);
}

// The steps after the checks: the number (collection length plus 1), the
// name (`name` unchanged when `prefix` is null, else `name_or`), then
// `Class(number, name, *rest)` with the last len(kwnames) of `rest` by
// keyword, appended to the collection and returned.
ref build_object(const rt::Call& call, PyObject* cls_name, Collection c, PyObject* name, const char* prefix,
                 std::initializer_list<PyObject*> rest, PyObject* kwnames = nullptr);

template <fixed_string Class>
ref build(const rt::Call& call, Collection c, PyObject* name, const char* prefix,
          std::initializer_list<PyObject*> rest, PyObject* kwnames = nullptr) {
    return build_object(call, id<Class>(), c, name, prefix, rest, kwnames);
}

// [[noreturn]] ValueError with a fixed message.
[[noreturn]] inline void fail(const char* message) { rt::raise(PyExc_ValueError, message); }

// ---- documentation -----------------------------------------------------------------------------

// A method docstring: the summary (may be empty), then one ":param" line per
// parameter, each line indented as in the class body.
std::string method_doc(const char* summary, std::initializer_list<std::pair<const char*, const char*>> params);

// ---- the class statement -----------------------------------------------------------------------

using Members = std::vector<rt::Member>;

extern const rt::Class model;

// The pieces of the class body, in namespace order (member numbers in brackets).
Members constructor_and_properties();  // [1-48]    model.cpp
Members definition_factories();        // [49-55]   model_definitions.cpp
Members cross_section_factories();     // [56-63]   model_cross_sections.cpp
Members frame_factories();             // [64-67]   model_members.cpp
Members hinge_on_beam_factory();       // [68]      model_supports.cpp
Members section_and_arm_factories();   // [69-71]   model_members.cpp
Members plane_factories();             // [72-77]   model_planes.cpp
Members support_and_load_factories();  // [78-102]  model_supports.cpp (with model_load_cases.cpp, model_loads.cpp)
Members document_methods();            // [103-104] model_document.cpp

}  // namespace ostrel::strux
