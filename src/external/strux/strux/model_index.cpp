// Membership of model objects: `obj in self._<collection>`, answered in
// constant time for the objects that the model stored itself.
//
// The answer must be the `in` operator's in every case. `in` walks the list
// from the front and stops at the first item that is `obj` or compares equal
// to it, and any comparison on the way may run an `__eq__`. The index is
// therefore used only to prove a true answer, and only when no comparison on
// the way could run code: `obj` and every kind of item in the list compare by
// identity (their type keeps the comparison of `object`), and the list is the
// one indexed, unchanged since (same object, same length, and the indexed
// position still holds `obj`). Every other case, a false answer included,
// asks the list itself.
//
// The index lives beside the model, keyed by its address, and is dropped by
// a weak-reference callback when the model goes. It holds no reference to a
// list, so that the garbage collector sees every reference to it (a model in
// a cycle with its objects is collected) and a list that the model lets go
// of is freed at once. A list is indexed only while it is the value of its
// attribute in the model's attribute dictionary, which is watched: the index
// of a list is dropped as soon as that dictionary lets go of it (the
// attribute replaced or deleted, the dictionary cleared or gone), so a list
// that is in step is alive, and a new list at the address of a freed one is
// never taken for it.

#include "model.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace ostrel::strux {

namespace {

// Comparing with an object of this type runs no code: `==` falls back to identity.
bool compares_by_identity(PyTypeObject* type) { return type->tp_richcompare == PyBaseObject_Type.tp_richcompare; }

// Positions of objects by address: open addressing with linear probing, so
// that a lookup usually touches one cache line.
class PositionTable {
public:
    // The first position recorded for `key`, or -1.
    Py_ssize_t find(PyObject* key) const {
        if (slots_.empty()) return -1;
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.key == key) return s.position;
            if (!s.key) return -1;
        }
    }

    // Records `key` at `position` unless it is recorded already.
    void insert(PyObject* key, Py_ssize_t position) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        for (std::size_t i = slot_of(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.key == key) return;
            if (!s.key) {
                s = {key, position};
                ++used_;
                return;
            }
        }
    }

    void clear() {
        slots_.clear();
        mask_ = 0;
        used_ = 0;
    }

    void reserve(std::size_t n) {
        std::size_t size = 16;
        while (size < 2 * n) size *= 2;
        if (size > slots_.size()) rehash(size);
    }

private:
    struct Slot {
        PyObject* key = nullptr;
        Py_ssize_t position = 0;
    };

    std::size_t slot_of(PyObject* key) const {
        auto bits = reinterpret_cast<std::uintptr_t>(key) >> 4;
        return static_cast<std::size_t>(bits * 0x9E3779B97F4A7C15ull >> 17) & mask_;
    }

    void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }

    void rehash(std::size_t size) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        used_ = 0;
        for (const Slot& s : old)
            if (s.key) insert(s.key, s.position);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

struct CollectionIndex {
    static constexpr std::size_t max_kinds = 8;

    PyObject* list = nullptr;  // the list indexed; no reference: the watched dictionary holds it
    Py_ssize_t length = -1;    // its length when indexed; -1: to be indexed again
    PositionTable positions;   // first position of each item
    std::vector<ref> kinds;    // the types of the items
    bool mixed = false;        // more kinds than tracked

    bool in_step(PyObject* l) const { return list == l && length == PyList_GET_SIZE(l); }
    bool in_step_before_append(PyObject* l, Py_ssize_t n) const { return list == l && length == n; }

    // The list may be gone: nothing is known about the collection any more.
    void forget() {
        list = nullptr;
        length = -1;
    }

    void note(PyObject* item, Py_ssize_t position) {
        positions.insert(item, position);
        if (mixed) return;
        PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(item));
        for (const ref& kind : kinds)
            if (kind.get() == type) return;
        if (kinds.size() == max_kinds) {
            mixed = true;
            return;
        }
        kinds.push_back(ref::borrow(type));
    }

    // Indexes the list as it is now. Runs no Python code.
    void rebuild(PyObject* l) {
        list = l;
        positions.clear();
        kinds.clear();
        mixed = false;
        const Py_ssize_t n = PyList_GET_SIZE(l);
        positions.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) note(PyList_GET_ITEM(l, i), i);
        length = n;
    }

    bool items_compare_by_identity() const {
        if (mixed) return false;
        for (const ref& kind : kinds)
            if (!compares_by_identity(reinterpret_cast<PyTypeObject*>(kind.get()))) return false;
        return true;
    }
};

struct ModelIndex {
    ref weak;                         // to the model; its callback drops this index
    PyObject* attributes = nullptr;  // the watched dictionary that holds the indexed lists, while it lives
    std::array<std::unique_ptr<CollectionIndex>, collection_count> collections;

    CollectionIndex& of(Collection c) {
        auto& slot = collections[static_cast<std::size_t>(c)];
        if (!slot) slot = std::make_unique<CollectionIndex>();
        return *slot;
    }

    void forget(Collection c) {
        if (auto& slot = collections[static_cast<std::size_t>(c)]) slot->forget();
    }

    void forget_all() {
        for (auto& slot : collections)
            if (slot) slot->forget();
    }
};

// Never destroyed: it may hold references when the interpreter is gone.
struct Registry {
    std::unordered_map<PyObject*, std::unique_ptr<ModelIndex>> models;
    // The indexes of the lists that each watched dictionary holds (a
    // dictionary may serve several models).
    std::unordered_multimap<PyObject*, ModelIndex*> watched;
    int watcher = -1;  // the dictionary watcher; -2 when none could be had
};

Registry& registry() {
    static auto* r = new Registry();
    return *r;
}

// The model asked about last, and its index: most calls ask about the same model.
PyObject* last_model = nullptr;
ModelIndex* last_index = nullptr;

// Stops following the dictionary of an index.
void unwatch(ModelIndex& index) {
    if (!index.attributes) return;
    auto [first, last] = registry().watched.equal_range(index.attributes);
    for (auto i = first; i != last; ++i)
        if (i->second == &index) {
            registry().watched.erase(i);
            break;
        }
    index.attributes = nullptr;
}

// The collection whose attribute is the text `key`, if any.
std::optional<Collection> collection_named(PyObject* key) {
    for (std::size_t i = 0; i < collection_count; ++i)
        if (key == attribute_of(static_cast<Collection>(i))) return static_cast<Collection>(i);
    for (std::size_t i = 0; i < collection_count; ++i)
        if (PyUnicode_Compare(key, attribute_of(static_cast<Collection>(i))) == 0) return static_cast<Collection>(i);
    return std::nullopt;
}

// Dictionary watcher: called before a watched dictionary changes or goes.
// Drops the index of every list that the dictionary may let go of. Runs no
// Python code.
int on_attributes_changed(PyDict_WatchEvent event, PyObject* dict, PyObject* key, PyObject* /*new_value*/) {
    if (event == PyDict_EVENT_ADDED) return 0;
    auto& watched = registry().watched;
    auto [first, last] = watched.equal_range(dict);
    if (first == last) return 0;
    const bool one_key = (event == PyDict_EVENT_MODIFIED || event == PyDict_EVENT_DELETED) && key &&
                         PyUnicode_CheckExact(key);
    const std::optional<Collection> named = one_key ? collection_named(key) : std::nullopt;
    if (one_key && !named) return 0;  // an attribute that is no collection
    for (auto i = first; i != last; ++i) {
        if (named) {
            i->second->forget(*named);
        } else {
            i->second->forget_all();
            if (event == PyDict_EVENT_DEALLOCATED) i->second->attributes = nullptr;
        }
    }
    if (event == PyDict_EVENT_DEALLOCATED) watched.erase(dict);
    return 0;
}

// Whether `l` is the value of the collection's attribute in the model's
// attribute dictionary, which this index then watches: the only lists that
// are indexed.
bool held_by_attributes(ModelIndex& index, PyObject* model, Collection c, PyObject* l) {
    Registry& r = registry();
    if (r.watcher == -1) {
        r.watcher = PyDict_AddWatcher(&on_attributes_changed);
        if (r.watcher < 0) {
            PyErr_Clear();
            r.watcher = -2;
        }
    }
    if (r.watcher < 0) return false;
    ref attributes = ref::steal(PyObject_GenericGetDict(model, nullptr));
    if (!attributes) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) rt::raise();
        PyErr_Clear();
        return false;
    }
    if (!PyDict_Check(attributes.get())) return false;
    if (attributes.get() != index.attributes) {
        // What was indexed was held by the former dictionary, which is no longer followed.
        unwatch(index);
        index.forget_all();
        rt::check(PyDict_Watch(r.watcher, attributes.get()));
        index.attributes = attributes.get();
        r.watched.emplace(index.attributes, &index);
    }
    // The lookup may run an `__eq__` of a key that is no text; the value is only compared.
    PyObject* value = PyDict_GetItemWithError(attributes.get(), attribute_of(c));
    if (!value && PyErr_Occurred()) rt::raise();
    return value == l && index.attributes == attributes.get();
}

// Weak-reference callback; `key` is the model's address.
PyObject* forget_model(PyObject* key, PyObject* /*weakref*/) {
    auto& models = registry().models;
    auto found = models.find(static_cast<PyObject*>(PyLong_AsVoidPtr(key)));
    if (found == models.end()) Py_RETURN_NONE;
    if (found->first == last_model) {
        last_model = nullptr;
        last_index = nullptr;
    }
    // Taken out before it is destroyed: releasing its references can run
    // further callbacks that change the registry.
    std::unique_ptr<ModelIndex> gone = std::move(found->second);
    models.erase(found);
    unwatch(*gone);
    gone.reset();
    Py_RETURN_NONE;
}

PyMethodDef forget_model_def = {"_forget_model", forget_model, METH_O, nullptr};

// The index of a model, or null when it has none yet.
ModelIndex* existing_index(PyObject* model) {
    if (model == last_model) return last_index;
    auto& models = registry().models;
    auto found = models.find(model);
    if (found == models.end()) return nullptr;
    last_model = model;
    last_index = found->second.get();
    return last_index;
}

// The index of a model, made when missing; null when the model cannot be
// referred to weakly (then every answer comes from the list itself).
ModelIndex* index_of(PyObject* model) {
    if (ModelIndex* index = existing_index(model)) return index;
    auto& models = registry().models;
    ref key = rt::check(PyLong_FromVoidPtr(model));
    ref callback = rt::check(PyCFunction_New(&forget_model_def, key.get()));
    PyObject* weak = PyWeakref_NewRef(model, callback.get());
    if (!weak) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) rt::raise();
        PyErr_Clear();
        return nullptr;
    }
    auto index = std::make_unique<ModelIndex>();
    index->weak = ref::steal(weak);
    ModelIndex* made = index.get();
    models.insert_or_assign(model, std::move(index));
    last_model = model;
    last_index = made;
    return made;
}

// True when the index proves `obj in l`; false when the list must answer.
bool indexed(PyObject* model, Collection c, PyObject* l, PyObject* obj) {
    if (!PyList_CheckExact(l) || !compares_by_identity(Py_TYPE(obj))) return false;
    ModelIndex* index = index_of(model);
    if (!index) return false;
    if (!index->of(c).in_step(l)) {
        if (!held_by_attributes(*index, model, c, l)) return false;
        index->of(c).rebuild(l);
    }
    CollectionIndex& ci = index->of(c);
    if (!ci.items_compare_by_identity()) return false;
    const Py_ssize_t at = ci.positions.find(obj);
    if (at < 0) return false;
    if (at < PyList_GET_SIZE(l) && PyList_GET_ITEM(l, at) == obj) return true;
    ci.length = -1;  // items were moved by hand
    return false;
}

}  // namespace

bool holds(PyObject* model, Collection c, PyObject* obj) {
    ref l = collection(model, c);
    if (indexed(model, c, l.get(), obj)) return true;
    return rt::check(PySequence_Contains(l.get(), obj)) == 1;
}

ref keep(PyObject* model, Collection c, ref obj) {
    ref l = collection(model, c);
    if (!PyList_CheckExact(l.get())) {
        rt::call_method<"append">(l.get(), {obj.get()});
        return obj;
    }
    const Py_ssize_t n = PyList_GET_SIZE(l.get());
    rt::check(PyList_Append(l.get(), obj.get()));
    // A collection is indexed from the first time it is asked about; until
    // then, and whenever it is out of step, there is nothing to keep up.
    if (ModelIndex* index = existing_index(model)) {
        CollectionIndex& ci = index->of(c);
        if (ci.in_step_before_append(l.get(), n)) {
            ci.note(obj.get(), n);
            ci.length = n + 1;
        } else {
            ci.length = -1;
        }
    }
    return obj;
}

void withdraw(PyObject* model, Collection c, PyObject* obj) {
    ref l = collection(model, c);
    if (!PyList_CheckExact(l.get())) return;
    const Py_ssize_t n = PyList_GET_SIZE(l.get());
    Py_ssize_t at = n - 1;
    while (at >= 0 && PyList_GET_ITEM(l.get(), at) != obj) --at;
    if (at < 0) return;
    if (ModelIndex* index = existing_index(model)) index->of(c).length = -1;  // indexed again when next asked
    // The caller holds `obj`: removing it from the list runs no code.
    rt::check(PyList_SetSlice(l.get(), at, at + 1, nullptr));
}

}  // namespace ostrel::strux
