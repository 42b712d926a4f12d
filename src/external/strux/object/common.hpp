// Rules and forms shared by the structural object classes: documentation
// texts, attribute access, enumeration tests, messages, the plane edge
// reference, and the dictionaries that serialisers build.
#pragma once

#include "runtime/calls.hpp"
#include "runtime/decl.hpp"
#include "runtime/function.hpp"
#include "runtime/names.hpp"
#include "runtime/ref.hpp"

#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::object {

namespace rt = ostrel::rt;
using rt::fixed_string;
using rt::id;
using rt::ref;

// ---- documentation ---------------------------------------------------------------------------

// The usual constructor docstring, naming the model's factory method;
// `after` follows the reference (some constructors end it with a period).
std::string factory_doc(std::string_view factory, std::string_view after = "");

// The usual enumeration docstring: one line per described member.
std::string member_list(std::initializer_list<std::pair<const char*, const char*>> members);

// ---- attributes and comparisons ------------------------------------------------------------

using rt::equals;
using rt::get;
using rt::not_equal;
using rt::set;

inline bool is_none(PyObject* o) noexcept { return o == Py_None; }

// A module-level class's nested enumeration member, looked up now:
// `member<"HingeOnPlane", "CDef", "ABSOLUTE">(call)`.
template <fixed_string Class, fixed_string Enum, fixed_string Member>
ref member(const rt::Call& call) {
    ref cls = call.global<Class>();
    ref enumeration = rt::getattr(cls.get(), id<Enum>());
    return rt::getattr(enumeration.get(), id<Member>());
}

// `x == <Class>.<Enum>.<Member>`
template <fixed_string Class, fixed_string Enum, fixed_string Member>
bool is_member(const rt::Call& call, PyObject* x) {
    return equals(x, member<Class, Enum, Member>(call).get());
}

// The written forms of references and enumeration members: `obj.object_id`
// and `member.value`.
ref object_id_of(PyObject* obj);
ref value_of(PyObject* member);

// Lets `object_id_of` read `_object_id` directly from objects whose
// `object_id` is the base class's own property (`property` is that property).
void recognise_object_id_property(PyObject* property);

// A new list of the `object_id` of each item, in iteration order.
ref object_ids(PyObject* items);

// A new list of the items, in iteration order.
ref new_list(PyObject* items);

// A new list of the `value` of each enumeration member, in iteration order
// (`[m.value for m in members]`).
ref values_of(PyObject* members);

// The same values in a new tuple, read by a generator expression
// (`tuple(f.value for f in members)`).
ref value_tuple(PyObject* members);

// Whether any item is not None (`any(f is not None for f in items)`).
bool any_set(PyObject* items);

// ---- properties --------------------------------------------------------------------------------

// A structural object's constructor parameters: `self`, the object's number
// and name, then `more`.
inline std::vector<rt::Param> object_params(std::initializer_list<rt::Param> more) {
    std::vector<rt::Param> params{{"self"}, {"object_id", "int"}, {"name", "str"}};
    params.insert(params.end(), more);
    return params;
}

// A read-only property: the getter `impl`, taking `self` alone, with its return annotation.
inline rt::Def property(const char* name, rt::Impl impl, const char* annotation,
                        std::source_location where = std::source_location::current()) {
    return rt::Def(name, {{"self"}}, impl, where).returns(annotation).property();
}

// `_serialize_properties(self) -> 'dict'`
inline rt::Def serializer(rt::Impl impl, std::source_location where = std::source_location::current()) {
    return rt::Def("_serialize_properties", {{"self"}}, impl, where).returns("dict");
}

// The getter of a read-only property that returns the stored attribute A.
template <fixed_string A>
ref stored(const rt::Call& call) {
    return get<A>(call[0]);
}

// The getter of a property that returns the stored attribute A when it tests
// true, else the enumeration member Class.Enum.Member (looked up now).
template <fixed_string A, fixed_string Class, fixed_string Enum, fixed_string Member>
ref stored_or_member(const rt::Call& call) {
    ref value = get<A>(call[0]);
    if (rt::truth(value.get())) return value;
    return member<Class, Enum, Member>(call);
}

// The getter of a property that returns the stored attribute A when it tests
// true, else 0.0.
template <fixed_string A>
ref stored_or_zero(const rt::Call& call) {
    ref value = get<A>(call[0]);
    if (rt::truth(value.get())) return value;
    return rt::new_float(0.0);
}

// The getter of a read-only property that returns a new list of the items of
// the stored attribute A, so that the caller cannot change them through it.
template <fixed_string A>
ref stored_list(const rt::Call& call) {
    return new_list(get<A>(call[0]).get());
}

// ---- construction ------------------------------------------------------------------------------

// `super().__init__(object_id, name)` from a constructor.
void init_base(const rt::Call& call, PyObject* object_id, PyObject* name);

// `super().__init__(object_id=object_id, name=name)` from a constructor.
void init_base_by_keyword(const rt::Call& call, PyObject* object_id, PyObject* name);

// ---- messages ----------------------------------------------------------------------------------

// A piece of a message: a text, or a value printed as an f-string prints it.
class Piece {
public:
    Piece(const char* text) : text_(text) {}
    Piece(PyObject* value) : value_(value) {}
    Piece(const ref& value) : value_(value.get()) {}
    // The piece as text: a new reference.
    ref text() const;

private:
    const char* text_ = nullptr;
    PyObject* value_ = nullptr;
};

[[noreturn]] void value_error(std::initializer_list<Piece> pieces);

// ---- plane edge reference ----------------------------------------------------------------------

enum class EdgeCheck {
    always,               // every pair is range-checked
    skip_without_corners  // a pair on a plane without corner nodes is accepted as it is
};

// Checks the edge number of a (plane, edge number) pair; an internal edge
// (anything that is no tuple) passes unchecked.
void check_plane_edge(PyObject* edge, EdgeCheck mode = EdgeCheck::always);

// The plane that a plane edge reference names.
ref plane_of_edge(PyObject* edge);

// The written form: (plane's object_id, edge number) for a pair, the internal
// edge's object_id otherwise.
ref written_edge(PyObject* edge);

// ---- position rule -----------------------------------------------------------------------------

// Both positions must be set when `c_def` equals `absolute`.
void check_positions(PyObject* c_def, PyObject* absolute, PyObject* position_x1, PyObject* position_x2);

// ---- serialised properties ---------------------------------------------------------------------

// The dictionary that a serialiser fills, key by key in order.
class Properties {
public:
    Properties() : dict_(rt::check(PyDict_New())) {}

    template <fixed_string Key>
    Properties& put(const ref& value) {
        rt::check(PyDict_SetItem(dict_.get(), id<Key>(), value.get()));
        return *this;
    }
    template <fixed_string Key>
    Properties& put(PyObject* value) {
        rt::check(PyDict_SetItem(dict_.get(), id<Key>(), value));
        return *this;
    }
    // The enumeration member's value.
    template <fixed_string Key>
    Properties& put_value(const ref& member) {
        return put<Key>(value_of(member.get()));
    }
    // The referenced object's object_id.
    template <fixed_string Key>
    Properties& put_id(const ref& object) {
        return put<Key>(object_id_of(object.get()));
    }
    // Written only when the value is not None.
    template <fixed_string Key>
    Properties& put_if_set(const ref& value) {
        if (!is_none(value.get())) put<Key>(value);
        return *this;
    }
    // The enumeration member's value, when the member is not None.
    template <fixed_string Key>
    Properties& put_value_if_set(const ref& member) {
        if (!is_none(member.get())) put_value<Key>(member);
        return *this;
    }
    // The referenced object's object_id, when the reference is not None.
    template <fixed_string Key>
    Properties& put_id_if_set(const ref& object) {
        if (!is_none(object.get())) put_id<Key>(object);
        return *this;
    }

    ref done() { return std::move(dict_); }
    PyObject* get() const { return dict_.get(); }

private:
    ref dict_;
};

}  // namespace ostrel::object
