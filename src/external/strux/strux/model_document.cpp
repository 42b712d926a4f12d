// The model document (`_serialize`) and the exchange with the template
// service that turns it into the program's input files (`generate_xml_input`).
//
// The document is what JSON writing (each object written through its own
// `_serialize()`) and reading back make of the model's collections. It is made
// directly, value by value, as that round trip would make it. Deep nesting,
// which the direct way does not cover, hands the whole document to the round
// trip itself, so the result and every error are the JSON module's own; the
// objects already written on the way are not written again: the JSON module
// is handed what they gave.

#include "model.hpp"

#include "runtime/exceptions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel::strux {

namespace {

// ---- the document before writing ---------------------------------------------------------------

// A new list of the concrete material updates whose part equals `member_name`
// of `Concrete.ECPart`, the member looked up for each object.
ref concrete_of_part(const rt::Call& call, PyObject* updates, PyObject* member_name) {
    ref out = rt::check(PyList_New(0));
    ref iterator = rt::check(PyObject_GetIter(updates));
    while (ref item = ref::steal(PyIter_Next(iterator.get()))) {
        ref part = rt::getattr(item.get(), id<"ec_part">());
        ref concrete = call.global<"Concrete">();
        ref parts = rt::getattr(concrete.get(), id<"ECPart">());
        ref member = rt::getattr(parts.get(), member_name);
        if (rt::equals(part.get(), member.get()))
            rt::check(PyList_Append(out.get(), item.get()));
    }
    if (PyErr_Occurred()) rt::raise();
    return out;
}

// A new list of the cross sections that are (or are not) numerical ones.
ref cross_sections_of_kind(const rt::Call& call, PyObject* sections, bool numerical) {
    ref out = rt::check(PyList_New(0));
    ref iterator = rt::check(PyObject_GetIter(sections));
    while (ref item = ref::steal(PyIter_Next(iterator.get()))) {
        ref kind = call.global<"NumericalCrossSection">();
        if ((rt::check(PyObject_IsInstance(item.get(), kind.get())) == 1) == numerical)
            rt::check(PyList_Append(out.get(), item.get()));
    }
    if (PyErr_Occurred()) rt::raise();
    return out;
}

// The keys of the document that hold a collection of the same name, in document order.
constexpr Collection listed_before_planes[] = {
    Collection::nodes, Collection::beams, Collection::cross_links, Collection::arbitrary_profiles,
    Collection::hinges_on_beam, Collection::sections_on_beam,
};
constexpr Collection listed_from_planes[] = {
    Collection::planes, Collection::open_slabs, Collection::internal_edges, Collection::rigid_arms,
    Collection::point_supports, Collection::point_supports_line, Collection::line_supports_line,
    Collection::line_supports_surface, Collection::surface_supports, Collection::hinges_on_plane,
    Collection::load_cases, Collection::load_groups, Collection::load_combinations,
    Collection::nonlinear_load_combinations, Collection::result_classes, Collection::point_loads_node,
    Collection::point_loads, Collection::point_moments_node, Collection::line_loads,
    Collection::line_moments_on_beam, Collection::line_moments_on_plane, Collection::line_force_surface_list,
    Collection::surface_loads, Collection::thermal_loads, Collection::thermal_surface_loads,
    Collection::free_surface_loads, Collection::free_line_loads, Collection::free_point_loads,
    Collection::integration_strips, Collection::averaging_strips, Collection::sections_on_plane,
};

// The key of a collection: its attribute name without the underscore.
PyObject* key_of(Collection c) {
    static PyObject* keys[collection_count] = {};
    PyObject*& key = keys[static_cast<std::size_t>(c)];
    if (!key) key = rt::intern(PyUnicode_AsUTF8(attribute_of(c)) + 1);
    return key;
}

void put(PyObject* dict, PyObject* key, PyObject* value) { rt::check(PyDict_SetItem(dict, key, value)); }

// The dictionary of the 49 keys, holding the model's own objects.
ref gather(const rt::Call& call) {
    PyObject* self = call[0];
    ref doc = rt::check(PyDict_New());
    ref concrete = collection(self, Collection::concrete_materials);
    put(doc.get(), id<"concrete_en1992_1_1">(), concrete_of_part(call, concrete.get(), id<"GENERAL">()).get());
    put(doc.get(), id<"concrete_en1992_2">(), concrete_of_part(call, concrete.get(), id<"BRIDGES">()).get());
    put(doc.get(), id<"layers">(), rt::getattr(self, id<"layers">()).get());
    for (Collection c : {Collection::nonlinear_functions, Collection::subsoils, Collection::orthotropy_objects,
                         Collection::selections})
        put(doc.get(), key_of(c), collection(self, c).get());
    ref sections = collection(self, Collection::cross_sections);
    put(doc.get(), id<"cross_sections">(), cross_sections_of_kind(call, sections.get(), false).get());
    sections = collection(self, Collection::cross_sections);
    put(doc.get(), id<"numerical_cross_sections">(), cross_sections_of_kind(call, sections.get(), true).get());
    for (Collection c : listed_before_planes) put(doc.get(), key_of(c), collection(self, c).get());
    for (Collection c : listed_from_planes) put(doc.get(), key_of(c), collection(self, c).get());
    put(doc.get(), id<"mesh_setup">(), rt::getattr(self, id<"_mesh_setup">()).get());
    put(doc.get(), id<"solver_setup">(), rt::getattr(self, id<"_solver_setup">()).get());
    put(doc.get(), id<"project_data">(), rt::getattr(self, id<"_project_data">()).get());
    return doc;
}

// ---- the JSON round trip of a document, made directly --------------------------------------------

// Thrown where the direct way stops (deep nesting); the JSON module itself takes over.
struct not_direct {};

// An object written through its `_serialize()` by a walk that stopped, and
// what the JSON module, taking over, is handed for it instead of writing it
// again: its written form when it was still being written, else what it
// reads back as: that value, or its JSON text (`text`), held in `value` or at
// [begin, end) of the walk's text when `value` is null.
struct Written {
    ref object;
    ref value;
    bool text = false;
    std::size_t begin = 0, end = 0;
};

// What a walk that stopped hands over: the objects written on the way, in
// the order in which the JSON writer meets them again.
struct Replay {
    std::vector<Written> written;
    std::string text;  // what the offsets of `written` refer to
    std::size_t next = 0;
};

bool has_surrogate_pair_wide(PyObject* s) {
    const int kind = PyUnicode_KIND(s);
    const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    const void* data = PyUnicode_DATA(s);
    for (Py_ssize_t i = 0; i + 1 < n; ++i)
        if (Py_UNICODE_IS_HIGH_SURROGATE(PyUnicode_READ(kind, data, i)) &&
            Py_UNICODE_IS_LOW_SURROGATE(PyUnicode_READ(kind, data, i + 1)))
            return true;
    return false;
}

// Whether reading back joins characters of `s`: a high surrogate followed by a low one.
inline bool has_surrogate_pair(PyObject* s) {
    return PyUnicode_KIND(s) != PyUnicode_1BYTE_KIND && has_surrogate_pair_wide(s);
}

// The walk of the standard library's JSON writer (default settings) over a
// value, shared by what writes its text and what makes its round trip.
// Objects are written through their `_serialize()` in the writer's order,
// each once; the writer's errors are raised with its own texts. `Self`
// makes what each kind of value becomes.
template <class Self>
class JsonWalk {
public:
    auto value(PyObject* o) {
        Self& self = static_cast<Self&>(*this);
        if (o == Py_None || o == Py_True || o == Py_False) return self.constant(o);
        if (PyUnicode_Check(o)) return self.text(o);
        if (PyLong_Check(o)) return self.integer(o);
        if (PyFloat_Check(o)) return self.real(o);
        if (PyList_Check(o) || PyTuple_Check(o)) return self.sequence(o);
        if (PyDict_Check(o)) return self.mapping(o);
        Open guard(*this, o);
        ref form = rt::call_method<"_serialize">(o);
        // Once the object is written, the objects inside it are no longer met
        // by themselves (a writer taking over meets what this one reads back
        // as), so they are dropped.
        const std::size_t at = written_.size();
        written_.push_back({ref::borrow(o)});
        try {
            if constexpr (std::is_void_v<decltype(value(form.get()))>) {
                const std::size_t begin = self.position();
                value(form.get());
                if (written_.size() > at + 1) written_.resize(at + 1);
                self.written_as_text(written_[at], begin);
            } else {
                auto read = value(form.get());
                if (written_.size() > at + 1) written_.resize(at + 1);
                written_[at].value = read;
                return read;
            }
        } catch (const not_direct&) {
            written_[at].value = std::move(form);  // still being written: its form is handed over
            throw;
        }
    }

    // The objects written so far, once the walk has stopped, for the JSON module to take over.
    std::unique_ptr<Replay> replay() {
        auto r = std::make_unique<Replay>();
        r->written = std::move(written_);
        return r;
    }

protected:
    static constexpr std::size_t max_depth = 64;

    std::vector<PyObject*> open_;
    std::vector<Written> written_;

    struct Open {
        JsonWalk& walk;
        Open(JsonWalk& w, PyObject* o) : walk(w) {
            rt::check_stack();
            if (w.open_.size() >= max_depth) throw not_direct{};
            for (PyObject* seen : w.open_)
                if (seen == o) rt::raise(PyExc_ValueError, "Circular reference detected");
            w.open_.push_back(o);
        }
        ~Open() { walk.open_.pop_back(); }
    };

    // Calls `each(item, first)` for the items of a list or tuple; a derived
    // one is taken as what iterating it gives, as the writer does. False for
    // no items.
    template <class Each>
    bool for_items(PyObject* o, Each&& each) {
        ref items = PyList_CheckExact(o) || PyTuple_CheckExact(o) ? ref::borrow(o) : rt::check(PySequence_List(o));
        PyObject* s = items.get();
        const bool is_list = PyList_Check(s);
        auto size = [&] { return is_list ? PyList_GET_SIZE(s) : PyTuple_GET_SIZE(s); };
        if (size() == 0) return false;
        Open guard(*this, o);
        for (Py_ssize_t i = 0; i < size(); ++i) {
            ref item = ref::borrow(is_list ? PyList_GET_ITEM(s, i) : PyTuple_GET_ITEM(s, i));
            each(item.get(), i == 0);
        }
        return true;
    }

    // Calls `all(items)` with the items of a dictionary, taken before any of
    // them is written. False for an empty dictionary.
    template <class All>
    bool with_items(PyObject* o, All&& all) {
        if (PyDict_GET_SIZE(o) == 0) return false;
        Open guard(*this, o);
        std::vector<std::pair<ref, ref>> items;
        if (PyDict_CheckExact(o)) {
            items.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(o)));
            Py_ssize_t pos = 0;
            PyObject *k, *v;
            while (PyDict_Next(o, &pos, &k, &v)) items.emplace_back(ref::borrow(k), ref::borrow(v));
        } else {
            ref list = rt::check(PyMapping_Items(o));
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
                PyObject* pair = PyList_GET_ITEM(list.get(), i);
                if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2)
                    rt::raise(PyExc_ValueError, "items must return 2-tuples");
                items.emplace_back(ref::borrow(PyTuple_GET_ITEM(pair, 0)), ref::borrow(PyTuple_GET_ITEM(pair, 1)));
            }
        }
        all(static_cast<const std::vector<std::pair<ref, ref>>&>(items));
        return true;
    }
};

// The text that the writer gives for a value read back from JSON:
// `json.dumps(json.loads(json.dumps(value, default=lambda o: o._serialize())))`.
class JsonText : public JsonWalk<JsonText> {
    friend class JsonWalk<JsonText>;

public:
    const std::string& str() const { return out_; }

    ref bytes() const { return rt::check(PyBytes_FromStringAndSize(out_.data(), static_cast<Py_ssize_t>(out_.size()))); }

    std::unique_ptr<Replay> replay() {
        auto r = JsonWalk::replay();
        r->text = std::move(out_);
        return r;
    }

    // A key that is not text, as the writer writes it between the quotes.
    void bare_key(PyObject* k) {
        if (PyFloat_Check(k)) {
            real(k);
        } else if (k == Py_True || k == Py_False || k == Py_None) {
            constant(k);
        } else if (PyLong_Check(k)) {
            integer(k);
        } else {
            rt::raise_format(PyExc_TypeError, "keys must be str, int, float, bool or None, not %.100s",
                             Py_TYPE(k)->tp_name);
        }
    }

    void integer(PyObject* o) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (!overflow) {
            if (v == -1 && PyErr_Occurred()) rt::raise();
            char digits[24];
            auto [end, error] = std::to_chars(digits, digits + sizeof digits, v);
            out_.append(digits, end);
            return;
        }
        ref digits = rt::check(PyLong_Type.tp_repr(o));
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(digits.get(), &size);
        if (!utf8) rt::raise();
        out_.append(utf8, static_cast<std::size_t>(size));
    }

    void real(PyObject* o) {
        const double v = PyFloat_AS_DOUBLE(o);
        if (std::isnan(v)) return ascii("NaN");
        if (std::isinf(v)) return ascii(v > 0 ? "Infinity" : "-Infinity");
        char* repr = PyOS_double_to_string(v, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
        if (!repr) rt::raise();
        out_ += repr;
        PyMem_Free(repr);
    }

private:
    std::string out_;
    int detached_ = 0;  // how many `Aside`s are open

    std::size_t position() const { return out_.size(); }

    // An object's text, from `begin` to the end of what is written: kept
    // where it stands, or copied when it is written aside.
    void written_as_text(Written& w, std::size_t begin) {
        w.text = true;
        if (detached_) {
            w.value = rt::check(PyBytes_FromStringAndSize(out_.data() + begin,
                                                          static_cast<Py_ssize_t>(out_.size() - begin)));
        } else {
            w.begin = begin;
            w.end = out_.size();
        }
    }

    // Writes to a text of its own while it lives; the text written before is
    // put back when it ends, also when writing stops.
    class Aside {
    public:
        explicit Aside(JsonText& json) : json_(json), kept_(std::move(json.out_)) {
            json_.out_.clear();
            ++json_.detached_;
        }
        ~Aside() {
            json_.out_ = std::move(kept_);
            --json_.detached_;
        }
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;

        // What was written since the last take.
        std::string take() { return std::exchange(json_.out_, std::string()); }

    private:
        JsonText& json_;
        std::string kept_;
    };

    void ascii(std::string_view s) { out_ += s; }

    void constant(PyObject* o) { ascii(o == Py_None ? "null" : o == Py_True ? "true" : "false"); }

    static bool unescaped(Py_UCS4 c) { return c >= ' ' && c <= '~' && c != '\\' && c != '"'; }

    // Text in double quotes, with everything outside printable ASCII escaped.
    void text(PyObject* s) {
        static constexpr char hex[] = "0123456789abcdef";
        const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
        const int kind = PyUnicode_KIND(s);
        const void* data = PyUnicode_DATA(s);
        out_ += '"';
        for (Py_ssize_t i = 0; i < n; ++i) {
            Py_UCS4 c = PyUnicode_READ(kind, data, i);
            if (unescaped(c)) {
                if (kind == PyUnicode_1BYTE_KIND) {  // the whole run at once
                    const char* chars = static_cast<const char*>(data);
                    Py_ssize_t end = i + 1;
                    while (end < n && unescaped(static_cast<unsigned char>(chars[end]))) ++end;
                    out_.append(chars + i, static_cast<std::size_t>(end - i));
                    i = end - 1;
                } else {
                    out_ += static_cast<char>(c);
                }
                continue;
            }
            out_ += '\\';
            switch (c) {
                case '\\': out_ += '\\'; continue;
                case '"': out_ += '"'; continue;
                case '\b': out_ += 'b'; continue;
                case '\f': out_ += 'f'; continue;
                case '\n': out_ += 'n'; continue;
                case '\r': out_ += 'r'; continue;
                case '\t': out_ += 't'; continue;
                default: break;
            }
            if (c >= 0x10000) {
                const Py_UCS4 high = Py_UNICODE_HIGH_SURROGATE(c);
                out_ += 'u';
                for (int shift = 12; shift >= 0; shift -= 4) out_ += hex[(high >> shift) & 0xf];
                out_ += '\\';
                c = Py_UNICODE_LOW_SURROGATE(c);
            }
            out_ += 'u';
            for (int shift = 12; shift >= 0; shift -= 4) out_ += hex[(c >> shift) & 0xf];
        }
        out_ += '"';
    }

    void sequence(PyObject* o) {
        if (!for_items(o, [&](PyObject* item, bool first) {
                ascii(first ? "[" : ", ");
                value(item);
            }))
            return ascii("[]");
        out_ += ']';
    }

    // A key as the writer writes it: text, or a number, boolean or None
    // written as text.
    void key(PyObject* k) {
        if (PyUnicode_Check(k)) return text(k);
        out_ += '"';
        bare_key(k);
        out_ += '"';
    }

    // Keys that are text without surrogate pairs are written as they come: no
    // two of them are written alike. Other keys can be (a number and its
    // text, a character outside the basic plane and its surrogate pair); read
    // back, such a key keeps its first place and its last value.
    void mapping(PyObject* o) {
        if (!with_items(o, [&](const std::vector<std::pair<ref, ref>>& items) { entries(items); })) ascii("{}");
    }

    void entries(const std::vector<std::pair<ref, ref>>& items) {
        bool plain_keys = true;
        for (const auto& [k, v] : items)
            plain_keys = plain_keys && PyUnicode_CheckExact(k.get()) && !has_surrogate_pair(k.get());
        out_ += '{';
        if (plain_keys) {
            bool first = true;
            for (const auto& [k, v] : items) {
                if (!first) out_ += ", ";
                first = false;
                text(k.get());
                out_ += ": ";
                value(v.get());
            }
        } else {
            std::vector<std::pair<std::string, std::string>> written;
            for (const auto& [k, v] : items) {
                std::string key_text, value_text;
                {
                    Aside aside(*this);
                    key(k.get());
                    key_text = aside.take();
                    value(v.get());
                    value_text = aside.take();
                }
                auto same = std::find_if(written.begin(), written.end(),
                                         [&](const auto& w) { return w.first == key_text; });
                if (same != written.end())
                    same->second = std::move(value_text);
                else
                    written.emplace_back(std::move(key_text), std::move(value_text));
            }
            bool first = true;
            for (const auto& [k, v] : written) {
                if (!first) out_ += ", ";
                first = false;
                out_ += k;
                out_ += ": ";
                out_ += v;
            }
        }
        out_ += '}';
    }
};

// What reading back the writer's text gives for a value:
// `json.loads(json.dumps(value, default=lambda o: o._serialize()))`, made
// without the text. Values that come back unchanged (exact text without
// surrogate pairs, numbers, booleans, None) are the same objects.
class JsonTree : public JsonWalk<JsonTree> {
    friend class JsonWalk<JsonTree>;

public:
    // `json`: the JSON module, whose decoder gives NaN and the infinities.
    explicit JsonTree(ref json) : json_(std::move(json)) {}

private:
    ref json_;
    ref constants_[3];  // the decoder's NaN, Infinity and -Infinity, once met

    static ref constant(PyObject* o) { return ref::borrow(o); }

    // Reading back joins a high surrogate followed by a low one into one character.
    static ref text(PyObject* s) {
        if (!has_surrogate_pair(s)) return PyUnicode_CheckExact(s) ? ref::borrow(s) : rt::check(PyUnicode_FromObject(s));
        const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
        const int kind = PyUnicode_KIND(s);
        const void* data = PyUnicode_DATA(s);
        std::vector<Py_UCS4> chars;
        chars.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            const Py_UCS4 c = PyUnicode_READ(kind, data, i);
            const Py_UCS4 next = i + 1 < n ? PyUnicode_READ(kind, data, i + 1) : 0;
            if (Py_UNICODE_IS_HIGH_SURROGATE(c) && Py_UNICODE_IS_LOW_SURROGATE(next)) {
                chars.push_back(Py_UNICODE_JOIN_SURROGATES(c, next));
                ++i;
            } else {
                chars.push_back(c);
            }
        }
        return rt::check(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, chars.data(),
                                                   static_cast<Py_ssize_t>(chars.size())));
    }

    // The writer writes `int.__repr__`, refusing what exceeds the digit limit.
    static ref integer(PyObject* o) {
        int overflow = 0;
        if (PyLong_CheckExact(o) && (PyLong_AsLongLongAndOverflow(o, &overflow), !overflow)) return ref::borrow(o);
        JsonText digits;
        digits.integer(o);
        if (PyLong_CheckExact(o)) return ref::borrow(o);
        return rt::check(PyLong_FromString(digits.str().c_str(), nullptr, 10));
    }

    // NaN and the infinities read back as the decoder's own objects, the same for every one.
    ref real(PyObject* o) {
        const double v = PyFloat_AS_DOUBLE(o);
        if (std::isnan(v)) return decoded(0, id<"NaN">());
        if (std::isinf(v)) return v > 0 ? decoded(1, id<"PosInf">()) : decoded(2, id<"NegInf">());
        return PyFloat_CheckExact(o) ? ref::borrow(o) : rt::check(PyFloat_FromDouble(v));
    }

    ref decoded(std::size_t i, PyObject* name) {
        if (!constants_[i]) {
            ref decoder = rt::getattr(json_.get(), id<"decoder">());
            constants_[i] = rt::getattr(decoder.get(), name);
        }
        return constants_[i];
    }

    ref sequence(PyObject* o) {
        ref out = rt::check(PyList_New(0));
        for_items(o, [&](PyObject* item, bool) {
            ref read = value(item);
            rt::check(PyList_Append(out.get(), read.get()));
        });
        return out;
    }

    static ref key(PyObject* k) {
        if (PyUnicode_Check(k)) return text(k);
        JsonText written;
        written.bare_key(k);
        const std::string& s = written.str();
        return rt::check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
    }

    // Keys that become equal keep the first place and take the last value, as assignment does.
    ref mapping(PyObject* o) {
        ref out = rt::check(PyDict_New());
        with_items(o, [&](const std::vector<std::pair<ref, ref>>& items) {
            for (const auto& [k, v] : items) {
                ref read_key = key(k.get());
                ref read = value(v.get());
                put(out.get(), read_key.get(), read.get());
            }
        });
        return out;
    }
};

// The default hook of the JSON writer: `o._serialize()`.
ref write_object(const rt::Call& call) { return rt::call_method<"_serialize">(call[0]); }

const rt::Def& default_hook() {
    static const rt::Def def = rt::Def("default", {{"o"}}, &write_object).qualname("Model._serialize.<locals>.default");
    return def;
}

// `module.<attribute>(*args)` for a module of the namespace, the last
// len(kwnames) arguments by keyword.
template <fixed_string Module, fixed_string Attribute>
ref call_module(const rt::Call& call, std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr) {
    ref module = call.global<Module>();
    ref function = rt::getattr(module.get(), id<Attribute>());
    return rt::call_vector(function.get(), args, kwnames);
}

// Whether the namespace's `json.<function>` is the standard library's own
// function, whose result the direct way gives.
template <fixed_string Function>
bool plain_json(const rt::Call& call) {
    ref json = call.global<"json">();
    if (!PyModule_Check(json.get())) return false;
    ref function = rt::getattr_optional(json.get(), id<Function>());
    return function && PyFunction_Check(function.get()) &&
           PyFunction_GET_GLOBALS(function.get()) == PyModule_GetDict(json.get());
}

// The default hook of a writer that takes over from a walk that stopped: the
// objects that the walk wrote are handed over in the order in which the
// walk met them (as long as the writer meets the same ones), the others are
// written through `o._serialize()`.
ref write_or_replay(const rt::Call& call) {
    PyObject* o = call[0];
    ref held = call.captured(0);
    auto* replay = static_cast<Replay*>(PyCapsule_GetPointer(held.get(), nullptr));
    if (!replay) rt::raise();
    if (replay->next < replay->written.size()) {
        Written& w = replay->written[replay->next];
        if (w.object.get() == o) {
            ++replay->next;
            if (!w.text) return w.value;
            ref text = w.value ? w.value
                               : rt::check(PyBytes_FromStringAndSize(replay->text.data() + w.begin,
                                                                     static_cast<Py_ssize_t>(w.end - w.begin)));
            return call_module<"json", "loads">(call, {text.get()});
        }
        replay->next = replay->written.size();
    }
    return write_object(call);
}

const rt::Def& replaying_hook() {
    static const rt::Def def = rt::Def("default", {{"o"}}, &write_or_replay)
                                   .captures({"written"})
                                   .qualname("Model._serialize.<locals>.default");
    return def;
}

// json.loads(json.dumps(doc, default=<hook>)); with `replay`, the hook hands
// over what a walk that stopped wrote.
ref round_trip(const rt::Call& call, PyObject* doc, std::unique_ptr<Replay> replay = {}) {
    ref hook;
    if (replay) {
        ref held = rt::check(PyCapsule_New(replay.get(), nullptr, [](PyObject* capsule) {
            delete static_cast<Replay*>(PyCapsule_GetPointer(capsule, nullptr));
        }));
        replay.release();
        hook = rt::make_nested(call, replaying_hook(), {held.get()});
    } else {
        hook = rt::make_nested(call, default_hook());
    }
    ref text = call_module<"json", "dumps">(call, {doc, hook.get()}, rt::names<"default">());
    return call_module<"json", "loads">(call, {text.get()});
}

// Whether the document's round trip is made directly.
bool direct(const rt::Call& call) { return plain_json<"dumps">(call) && plain_json<"loads">(call); }

ref model_serialize(const rt::Call& call) {
    if (!direct(call)) return round_trip(call, gather(call).get());
    ref doc = gather(call);
    JsonTree tree(call.global<"json">());
    try {
        return tree.value(doc.get());
    } catch (const not_direct&) {
        return round_trip(call, doc.get(), tree.replay());
    }
}

// ---- the exchange ------------------------------------------------------------------------------

// The payload text of the document's JSON text in UTF-8: gzip, Base64, as text.
ref payload_of(const rt::Call& call, PyObject* data) {
    ref packed = call_module<"gzip", "compress">(call, {data});
    ref encoded = call_module<"base64", "b64encode">(call, {packed.get()});
    return rt::check(PyUnicode_FromEncodedObject(encoded.get(), "utf-8", "strict"));
}

// The JSON text of a document, in UTF-8.
ref json_bytes(const rt::Call& call, PyObject* doc) {
    ref text = call_module<"json", "dumps">(call, {doc});
    return rt::check(PyUnicode_AsUTF8String(text.get()));
}

// The JSON text, in UTF-8, of the document that the model's own `_serialize`
// makes, when the round trip is made directly.
ref document_json(const rt::Call& call) {
    ref doc = gather(call);
    JsonText json;
    try {
        json.value(doc.get());
        return json.bytes();
    } catch (const not_direct&) {
        ref read = round_trip(call, doc.get(), json.replay());
        return json_bytes(call, read.get());
    }
}

// Posts the request; an InternalError of the service becomes the plain
// Exception that the app sees, with the InternalError as its cause.
ref post(const rt::Call& call, PyObject* payload) {
    ref body = rt::check(PyDict_New());
    put(body.get(), id<"input">(), payload);
    ref endpoint = rt::new_str("fillstruxtemplate/v10/jobs/");
    ref timeout = rt::new_int(60);
    ref service = call.global<"_post_on_addon_endpoint">();
    PyObject* args[] = {nullptr, endpoint.get(), body.get(), timeout.get()};
    PyObject* reply = PyObject_Vectorcall(service.get(), args + 1, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                          rt::names<"timeout">());
    if (reply) return ref::steal(reply);
    ref failure = ref::steal(PyErr_GetRaisedException());
    rt::Handling handling(failure.get());
    ref internal = call.global<"InternalError">();
    if (!PyErr_GivenExceptionMatches(failure.get(), internal.get())) {
        PyErr_SetRaisedException(failure.release());
        rt::raise();
    }
    ref message = rt::new_str("Input file could not be generated, please check your model");
    rt::raise_message_from(PyExc_Exception, message.get(), failure.get());
}

// The bytes of a reply item: Base64, then gzip.
ref unpacked(const rt::Call& call, PyObject* reply, const char* key) {
    ref k = rt::new_str(key);
    ref item = rt::check(PyObject_GetItem(reply, k.get()));
    ref packed = call_module<"base64", "b64decode">(call, {item.get()});
    return call_module<"gzip", "decompress">(call, {packed.get()});
}

ref file_of(PyObject* reply, const char* key) {
    ref k = rt::new_str(key);
    ref method = rt::getattr(reply, id<"get_value_as_file">());
    return rt::call_vector(method.get(), {k.get(), Py_True}, rt::names<"decompress">());
}

// Whether `self._serialize` is the model's own method.
bool own_serialize(PyObject* self) {
    PyObject* method = _PyType_Lookup(Py_TYPE(self), id<"_serialize">());
    if (!method || !PyFunction_Check(method) || rt::impl_of(method) != &model_serialize) return false;
    ref attributes = ref::steal(PyObject_GenericGetDict(self, nullptr));
    if (!attributes) {
        PyErr_Clear();
        return false;
    }
    return !rt::check(PyDict_Contains(attributes.get(), id<"_serialize">()));
}

ref generate_xml_input(const rt::Call& call) {
    auto [self, as_file] = call.args<2>();
    ref data;
    if (own_serialize(self) && direct(call)) {
        data = document_json(call);
    } else {
        ref doc = rt::call_method<"_serialize">(self);
        data = json_bytes(call, doc.get());
    }
    ref payload = payload_of(call, data.get());
    ref response = post(call, payload.get());
    ref streamed_dict = call.global<"_StreamedDict">();
    ref from_dict = rt::getattr(streamed_dict.get(), id<"from_dict">());
    ref reply = rt::call(from_dict.get(), response.get());
    if (rt::truth(as_file)) {
        ref input_file = file_of(reply.get(), "input_file");
        ref def_file = file_of(reply.get(), "def_file");
        if (!rt::truth(input_file.get())) fail("Could not generate xml input file");
        if (!rt::truth(def_file.get())) fail("Could not generate def-file");
        return rt::tuple(std::move(input_file), std::move(def_file));
    }
    ref input_bytes = unpacked(call, reply.get(), "input_file");
    ref def_bytes = unpacked(call, reply.get(), "def_file");
    ref stream = call.global<"BytesIO">();
    ref input_stream = rt::call(stream.get(), input_bytes.get());
    ref def_stream = rt::call(stream.get(), def_bytes.get());
    return rt::tuple(std::move(input_stream), std::move(def_stream));
}

}  // namespace

Members document_methods() {
    return {
        rt::Def("generate_xml_input", {{"self"}, {"as_file", "bool", rt::boolean_value(false)}}, &generate_xml_input)
            .returns("Union[Tuple[BytesIO, BytesIO], Tuple[File, File]]")
            .doc(method_doc(
                "Returns the input file XML representation of the Strux model and corresponding .def file.\n"
                "\n"
                "        This method needs to be mocked in (automated) unit and integration tests.",
                {{"as_file", "return as BytesIO (default) or File"}}) +
                 ":return: (input_file, def_file): two File objects if as_file is True, two BytesIO objects "
                 "otherwise\n        "),
        rt::Def("_serialize", {{"self"}}, &model_serialize).returns("dict"),
    };
}

}  // namespace ostrel::strux
