/*
 * Builds the shared docstrings and the written forms of references and enumeration members, and
 * provides the list builders, base-constructor calls, message builder and plane-edge checks that
 * the object classes use. object_id_of and value_of skip the Python getter when the attribute
 * resolves to a known data descriptor and read the private attribute directly instead. For
 * object_id this fast path only works after recognise_object_id_property has been given the base
 * class's property; until then every read goes through the normal attribute lookup. Messages are
 * assembled from Piece values and raised as ValueError.
 */
#include "common.hpp"

#include "runtime/generator.hpp"

namespace ostrel::object {

// factory_doc("create_result_class") gives "\n        Do not use this __init__ directly, but
// create the object by :meth:`~.strux.Model.create_result_class`" followed by after and then "\n
// ".
std::string factory_doc(std::string_view factory, std::string_view after) {
    std::string doc = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.";
    doc += factory;
    doc += '`';
    doc += after;
    doc += "\n        ";
    return doc;
}

std::string member_list(std::initializer_list<std::pair<const char*, const char*>> members) {
    std::string doc = "\n";
    // Each member gets its own line, "        - **NAME** - description", ending in a newline.
    for (const auto& [name, description] : members) {
        doc += "        - **";
        doc += name;
        doc += "** - ";
        // A description over several lines goes on in lines of ten blanks.
        for (std::string_view rest = description;;) {
            // Example: the pair ("A", "x\ny") adds "        - **A** - x\n" and then "
            // y\n".
            const auto end = rest.find('\n');
            doc += rest.substr(0, end);
            doc += '\n';
            // The break comes after the newline, so every line ends with one and no indent follows
            // the last line.
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
            doc += "          ";
        }
    }
    // The closing eight blanks match the indent of the docstring's closing quotes.
    doc += "        ";
    return doc;
}

namespace {

// The base class's `object_id` property, which returns `_object_id`.
PyObject* object_id_property = nullptr;

// The `value` descriptor of `enum.Enum`, which returns the member's `_value_`.
PyObject* enum_value_descriptor() {
    // Looked up once on first use; the reference is kept in the static for the rest of the
    // process.
    static PyObject* descriptor = nullptr;
    if (!descriptor) {
        ref module = rt::check(PyImport_ImportModule("enum"));
        ref enumeration = rt::getattr(module.get(), id<"Enum">());
        // Reading from Enum's __dict__ gives the descriptor object itself, not the result of
        // accessing it through the class.
        ref members = rt::getattr(enumeration.get(), id<"__dict__">());
        descriptor = rt::check(PyObject_GetItem(members.get(), id<"value">())).release();
    }
    return descriptor;
}

// Whether `name` on `obj` resolves, by the generic lookup, to the data descriptor `known`.
bool resolves_to(PyObject* obj, PyObject* name, PyObject* known) {
    // Both tests are needed: a type with its own attribute lookup could return something else, and
    // the type lookup must find exactly the known descriptor. A null known (nothing recognised
    // yet) always gives false.
    return known && Py_TYPE(obj)->tp_getattro == PyObject_GenericGetAttr &&
           _PyType_Lookup(Py_TYPE(obj), name) == known;
}

}  // namespace

void recognise_object_id_property(PyObject* property) {
    // Takes a new reference to the property and drops the one held before; passing null turns the
    // fast path off again.
    Py_XSETREF(object_id_property, Py_XNewRef(property));
}

// Both descriptors are data descriptors whose getters return the private
// attribute, so reading that attribute gives the same value without running
// the getter.
ref object_id_of(PyObject* obj) {
    // Fast path: the property's getter returns _object_id, so that attribute is read directly; any
    // other object_id, for example one overridden in a subclass, goes through normal lookup.
    if (resolves_to(obj, id<"object_id">(), object_id_property)) return get<"_object_id">(obj);
    return get<"object_id">(obj);
}

ref value_of(PyObject* member) {
    // Same fast path for enumeration members, whose value getter returns _value_.
    if (resolves_to(member, id<"value">(), enum_value_descriptor())) return get<"_value_">(member);
    return get<"value">(member);
}

ref object_ids(PyObject* items) {
    ref iterator = rt::check(PyObject_GetIter(items));
    ref ids = rt::check(PyList_New(0));
    while (ref item = ref::steal(PyIter_Next(iterator.get()))) rt::check(PyList_Append(ids.get(), object_id_of(item.get()).get()));
    if (PyErr_Occurred()) rt::raise();
    return ids;
}

// PySequence_List always builds a new list, even when items is already a list.
ref new_list(PyObject* items) { return rt::check(PySequence_List(items)); }

ref values_of(PyObject* members) {
    ref iterator = rt::check(PyObject_GetIter(members));
    ref values = rt::check(PyList_New(0));
    while (ref member = ref::steal(PyIter_Next(iterator.get()))) rt::check(PyList_Append(values.get(), value_of(member.get()).get()));
    if (PyErr_Occurred()) rt::raise();
    return values;
}

ref value_tuple(PyObject* members) {
    ref iterator = rt::check(PyObject_GetIter(members));
    ref values = rt::check(PyList_New(0));
    // The values are gathered in a list and turned into a tuple at the end; the consumer returns
    // true for every value.
    rt::generator_expression(iterator.get(), value_of, [&](const ref& value) {
        rt::check(PyList_Append(values.get(), value.get()));
        return true;
    });
    return rt::check(PyList_AsTuple(values.get()));
}

bool any_set(PyObject* items) {
    ref iterator = rt::check(PyObject_GetIter(items));
    bool found = false;
    // For an empty iterable the consumer never runs and found stays false; the consumer returns
    // false once it has seen an item that is not None.
    rt::generator_expression(iterator.get(), [](PyObject* item) { return !is_none(item); }, [&](bool set) {
        found = set;
        return !set;
    });
    return found;
}

void init_base(const rt::Call& call, PyObject* object_id, PyObject* name) {
    call.call_super(id<"__init__">(), {object_id, name});
}

void init_base_by_keyword(const rt::Call& call, PyObject* object_id, PyObject* name) {
    call.call_super(id<"__init__">(), {object_id, name}, rt::names<"object_id", "name">());
}

ref Piece::text() const {
    // A text piece becomes a new str; a value is formatted with an empty format spec, which is
    // what an f-string does for {value}.
    if (text_) return rt::new_str(text_);
    ref empty = rt::new_str("");
    return rt::check(PyObject_Format(value_, empty.get()));
}

// Pieces are joined with no separator: {"edge must be between 1 and number of edges on plane (",
// 4, ")."} gives "... on plane (4).".
void value_error(std::initializer_list<Piece> pieces) {
    ref texts = rt::check(PyList_New(0));
    for (const Piece& p : pieces) rt::check(PyList_Append(texts.get(), p.text().get()));
    ref empty = rt::new_str("");
    ref message = rt::check(PyUnicode_Join(empty.get(), texts.get()));
    // The error is set first, and rt::raise() then propagates it.
    PyErr_SetObject(PyExc_ValueError, message.get());
    rt::raise();
}

namespace {

ref item(PyObject* sequence, Py_ssize_t index) {
    // The index goes through the generic item protocol, so any sequence type works, not just
    // tuples.
    ref i = rt::new_int(index);
    return rt::check(PyObject_GetItem(sequence, i.get()));
}

ref corner_count(PyObject* plane) {
    ref corners = get<"corner_nodes">(plane);
    // Counts corner_nodes by its size; a negative size means the size query failed.
    const Py_ssize_t n = PyObject_Size(corners.get());
    if (n < 0) rt::raise();
    return rt::new_int(n);
}

}  // namespace

void check_plane_edge(PyObject* edge, EdgeCheck mode) {
    // Only a tuple is treated as a (plane, edge number) pair; anything else passes unchecked.
    if (!PyTuple_Check(edge)) return;
    ref plane = item(edge, 0);
    // In skip mode a plane whose _corner_nodes tests false (None or empty) is accepted without a
    // range check.
    if (mode == EdgeCheck::skip_without_corners && !rt::truth(get<"_corner_nodes">(plane.get()).get())) return;
    ref number = item(edge, 1);
    ref zero = rt::new_int(0);
    // The number must satisfy 0 < number <= corner count; for a plane with 4 corners, 1 to 4 pass
    // and 0 or 5 raise.
    bool valid = rt::check(PyObject_RichCompareBool(zero.get(), number.get(), Py_LT)) != 0;
    if (valid) valid = rt::check(PyObject_RichCompareBool(number.get(), corner_count(plane.get()).get(), Py_LE)) != 0;
    // The corner count is read again here for the message text.
    if (!valid) value_error({"edge must be between 1 and number of edges on plane (", corner_count(plane.get()), ")."});
}

ref plane_of_edge(PyObject* edge) {
    // For a pair the plane is its first item; for an internal edge it is the edge's own plane
    // attribute.
    if (PyTuple_Check(edge)) return item(edge, 0);
    return get<"plane">(edge);
}

ref written_edge(PyObject* edge) {
    // A pair (plane with object_id 12, 3) is written as (12, 3); an internal edge is written as
    // its own object_id.
    if (!PyTuple_Check(edge)) return object_id_of(edge);
    ref plane = item(edge, 0);
    ref plane_id = object_id_of(plane.get());
    return rt::tuple(std::move(plane_id), item(edge, 1));
}

void check_positions(PyObject* c_def, PyObject* absolute, PyObject* position_x1, PyObject* position_x2) {
    // Only when c_def equals absolute does a missing position raise; one None among the two is
    // enough. The message shows c_def formatted as in an f-string.
    if (equals(c_def, absolute) && (is_none(position_x1) || is_none(position_x2)))
        value_error({"position_x1 and position_x2 must be set if c_def = ", c_def});
}

}  // namespace ostrel::object
