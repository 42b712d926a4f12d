// Reading result elements, and the lazy iterators of the result readers.

#include "readers.hpp"

#include <algorithm>
#include <vector>

namespace ostrel::kelda_xsc {

namespace xml {

namespace {

// `a == b`, directly for two exact texts.
bool same(PyObject* a, PyObject* b) {
    if (a == b) return true;
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b))
        return PyUnicode_GET_LENGTH(a) == PyUnicode_GET_LENGTH(b) && PyUnicode_Compare(a, b) == 0;
    return rt::equal(a, b);
}

// `"".join(e.itertext())`: an element without children gives its own text.
ref whole_text(PyObject* e) {
    if (!has_children(e)) {
        ref text = get<"text">(e);
        if (text.get() == Py_None) return rt::new_str("");
        if (PyUnicode_CheckExact(text.get())) return text;
    }
    ref parts = call_method<"itertext">(e, {});
    ref empty = rt::new_str("");
    return rt::check(PyUnicode_Join(empty.get(), parts.get()));
}

// The text of a found element as `findtext` gives it: the empty text for None.
ref found_text(PyObject* e) {
    ref text = get<"text">(e);
    if (text.get() == Py_None) return rt::new_str("");
    return text;
}

// Appends the children of `e` to `items` and their tags to `tags`.
void read_children(PyObject* e, std::vector<ref>& items, std::vector<ref>& tags) {
    any_child(e, [&](PyObject* c) {
        tags.push_back(get<"tag">(c));
        items.push_back(ref::borrow(c));
        return false;
    });
}

// The index of the first of `tags[first..]` that equals `tag`, or tags.size().
std::size_t first_tagged(const std::vector<ref>& tags, PyObject* tag, std::size_t first = 0) {
    for (std::size_t i = first; i < tags.size(); ++i)
        if (same(tags[i].get(), tag)) return i;
    return tags.size();
}

}  // namespace

bool tag_is(PyObject* e, PyObject* tag) {
    ref own = get<"tag">(e);
    return same(own.get(), tag);
}

ref child(PyObject* e, PyObject* tag) {
    ref found;
    any_child(e, [&](PyObject* c) {
        if (!tag_is(c, tag)) return false;
        found = ref::borrow(c);
        return true;
    });
    return found;
}

ref child_text(PyObject* e, PyObject* tag) {
    ref c = child(e, tag);
    return get<"text">(c ? c.get() : Py_None);
}

bool has_children(PyObject* e) { return children(e) > 0; }

Children::Children(PyObject* e) : element(ref::borrow(e)) { read_children(e, items, tags); }

ref Children::find(PyObject* tag) const {
    const std::size_t i = first_tagged(tags, tag);
    return i < items.size() ? items[i] : ref();
}

ref Children::text(PyObject* tag) const {
    ref c = find(tag);
    return get<"text">(c ? c.get() : Py_None);
}

ref Children::number(PyObject* tag) const {
    ref value = text(tag);
    return rt::check(PyNumber_Float(value.get()));
}

ref Children::findtext(PyObject* tag) const {
    ref c = find(tag);
    return c ? found_text(c.get()) : ref();
}

bool Children::marked(PyObject* key, PyObject* value) const {
    for (std::size_t i = first_tagged(tags, key); i < items.size(); i = first_tagged(tags, key, i + 1)) {
        ref text = whole_text(items[i].get());
        if (same(text.get(), value)) return true;
    }
    return false;
}

std::vector<Children> children_tagged(PyObject* e, PyObject* tag) {
    std::vector<Children> found;
    any_child(e, [&](PyObject* c) {
        if (tag_is(c, tag)) found.emplace_back(c);
        return false;
    });
    return found;
}

ref descendant_text(PyObject* e, PyObject* tag) {
    // `.//tag` walks `e.iter(tag)`, leaving out `e` itself.
    ref all = call_method<"iter">(e, {tag});
    ref it = rt::check(PyObject_GetIter(all.get()));
    while (ref d = ref::steal(PyIter_Next(it.get()))) {
        if (d.get() != e) return found_text(d.get());
    }
    if (PyErr_Occurred()) rt::raise();
    return {};
}

ref check_block(PyObject* extreme, PyObject* check, bool block) {
    // The elements below `extreme` in document order (a parent before its
    // children), on a stack of our own so that deep trees do not deepen the
    // C stack. Each element's children are read once, when it is visited: to
    // test whether it is marked, to look for its `CheckResults`, and to be
    // visited in turn.
    std::vector<ref> open;
    std::vector<ref> tags;
    any_child(extreme, [&](PyObject* c) {
        open.push_back(ref::borrow(c));
        return false;
    });
    std::reverse(open.begin(), open.end());
    while (!open.empty()) {
        ref d = std::move(open.back());
        open.pop_back();
        const std::size_t first = open.size();
        tags.clear();  // tags[i] is the tag of open[first + i]
        read_children(d.get(), open, tags);
        bool is_marked = false;
        for (std::size_t i = first_tagged(tags, id<"ResultType">()); i < tags.size() && !is_marked;
             i = first_tagged(tags, id<"ResultType">(), i + 1)) {
            ref text = whole_text(open[first + i].get());
            is_marked = same(text.get(), check);
        }
        if (is_marked) {
            for (std::size_t i = first_tagged(tags, id<"CheckResults">()); i < tags.size();
                 i = first_tagged(tags, id<"CheckResults">(), i + 1)) {
                if (!block) return open[first + i];
                if (ref found = child(open[first + i].get(), id<"ConcreteCheckResultBase">())) return found;
            }
        }
        std::reverse(open.begin() + static_cast<std::ptrdiff_t>(first), open.end());
    }
    return {};
}

}  // namespace xml

}  // namespace ostrel::kelda_xsc
