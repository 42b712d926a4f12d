// The result readers of the cross-section module: what their class statements
// share. The element paths of the result file are walked natively, as the
// standard library's element paths walk them: first matches in document order,
// tags and texts compared by equality, children read through the elements' own
// iteration, `tag` and `text`.
#pragma once

#include "classes.hpp"

#include <memory>

namespace ostrel::kelda_xsc {

extern const rt::Class section_result;          // XscOutputFileParser.SectionResult
extern const rt::Class xsc_output_file_parser;  // XscOutputFileParser
extern const rt::Class output_file_parser;      // OutputFileParser

namespace xml {

// `e.tag == tag`
bool tag_is(PyObject* e, PyObject* tag);

// `f(child)` for each child of `e` in document order, until it returns true.
// Returns whether it did.
template <class F>
bool any_child(PyObject* e, F&& f) {
    ref it = rt::check(PyObject_GetIter(e));
    while (ref child = ref::steal(PyIter_Next(it.get()))) {
        if (f(child.get())) return true;
    }
    if (PyErr_Occurred()) rt::raise();
    return false;
}

// `e.find(tag)` for a plain tag: the first child with that tag, or null.
ref child(PyObject* e, PyObject* tag);

// `e.find(tag).text`: the interpreter's AttributeError when there is no such child.
ref child_text(PyObject* e, PyObject* tag);

// `float(e.find(tag).text)`
ref child_float(PyObject* e, PyObject* tag);

// `len(e) > 0`
bool has_children(PyObject* e);

// `e.findall('<tag>[<key>="<value>"]')`, or only the first of them: the children
// `tag` that have a child `key` whose whole text (`"".join(c.itertext())`) is `value`.
ref marked_children(PyObject* e, PyObject* tag, PyObject* key, PyObject* value, bool first_only = false);

// The first child of `e` reached by `<tag>[<key>="<value>"]`, or null.
ref marked_child(PyObject* e, PyObject* tag, PyObject* key, PyObject* value);

// `e.findtext(".//" + tag)`: the text of the first element below `e` with that tag
// (the empty text when it has none), null when there is no such element.
ref descendant_text(PyObject* e, PyObject* tag);

// `e.findtext(tag)` for a plain tag.
ref findtext(PyObject* e, PyObject* tag);

// The first element reached from `extreme` by `.//*[ResultType="<check>"]/CheckResults`
// and, when `block` is set, then `/ConcreteCheckResultBase`; null when none.
ref check_block(PyObject* extreme, PyObject* check, bool block);

}  // namespace xml

// The lazy iterator that the generator methods of the readers return: nothing
// runs before the first item is asked for.
struct Steps {
    virtual ~Steps() = default;
    // The next item, or null at the end (with an error set when it failed).
    virtual ref next() = 0;
    // What the steps hold for the garbage collector.
    virtual int traverse(visitproc visit, void* arg) = 0;
    // Lets go of what they hold, without running further steps.
    virtual void release() noexcept = 0;
};

ref make_generator(std::unique_ptr<Steps> steps);

// Stops a generator made by `make_generator` where it stands, letting go of what
// it holds; any other object is left alone.
void close_generator(PyObject* generator) noexcept;

}  // namespace ostrel::kelda_xsc
