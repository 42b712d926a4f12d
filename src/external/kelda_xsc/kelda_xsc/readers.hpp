// The result readers of the cross-section module: what their class statements
// share. The element paths of the result file are walked natively, as the
// standard library's element paths walk them: first matches in document order,
// tags and texts compared by equality, elements read only through their Python
// interface (`len(e)`, `e[i]`, `tag`, `text`, `itertext()`, `iter(tag)`).
#pragma once

#include "classes.hpp"

#include "runtime/generator.hpp"

#include <memory>
#include <vector>

namespace ostrel::kelda_xsc {

extern const rt::Class section_result;          // XscOutputFileParser.SectionResult
extern const rt::Class xsc_output_file_parser;  // XscOutputFileParser
extern const rt::Class output_file_parser;      // OutputFileParser

namespace xml {

// `e.tag == tag`
bool tag_is(PyObject* e, PyObject* tag);

// `len(e)`
inline Py_ssize_t children(PyObject* e) {
    const Py_ssize_t n = PySequence_Size(e);
    if (n < 0) rt::raise();
    return n;
}

// `e[i]`, or null once `i` has passed the end. The length is read afresh at
// each step, so that a walk sees the children as they stand, as iterating
// over the element would.
inline ref child_at(PyObject* e, Py_ssize_t i) {
    return i < children(e) ? rt::check(PySequence_GetItem(e, i)) : ref();
}

// `f(child)` for each child of `e` in document order, until it returns true.
// Returns whether it did.
template <class F>
bool any_child(PyObject* e, F&& f) {
    for (Py_ssize_t i = 0;; ++i) {
        ref c = child_at(e, i);
        if (!c) return false;
        if (f(c.get())) return true;
    }
}

// `e.find(tag)` for a plain tag: the first child with that tag, or null.
ref child(PyObject* e, PyObject* tag);

// `e.find(tag).text`: the interpreter's AttributeError when there is no such child.
ref child_text(PyObject* e, PyObject* tag);

// `len(e) > 0`
bool has_children(PyObject* e);

// An element with its children and their tags, read once for the several
// lookups that an accessor makes in it. Its answers are those of the
// element's own `find` and `findtext` as the element stood when it was read.
struct Children {
    explicit Children(PyObject* e);

    // `e.find(tag)`: the first child with that tag, or null.
    ref find(PyObject* tag) const;
    // `e.find(tag).text`: the interpreter's AttributeError when there is no such child.
    ref text(PyObject* tag) const;
    // `float(e.find(tag).text)`
    ref number(PyObject* tag) const;
    // `e.findtext(tag)`: the empty text for a child without text, null without the child.
    ref findtext(PyObject* tag) const;
    // The predicate `[key="value"]`: whether a child `key` has the whole text
    // (`"".join(c.itertext())`) `value`.
    bool marked(PyObject* key, PyObject* value) const;

    ref element;
    std::vector<ref> items;
    std::vector<ref> tags;
};

// The children `tag` of `e` in document order, each read with its own children.
std::vector<Children> children_tagged(PyObject* e, PyObject* tag);

// `e.findtext(".//" + tag)`: the text of the first element below `e` with that tag
// (the empty text when it has none), null when there is no such element.
ref descendant_text(PyObject* e, PyObject* tag);

// The first element reached from `extreme` by `.//*[ResultType="<check>"]/CheckResults`
// and, when `block` is set, then `/ConcreteCheckResultBase`; null when none.
ref check_block(PyObject* extreme, PyObject* check, bool block);

}  // namespace xml

// The readers' generator methods return the runtime's generators.
using rt::make_generator;
using rt::Steps;

}  // namespace ostrel::kelda_xsc
