#include "table_scan.hpp"

#include "calls.hpp"

#include "external/xml/expat.hpp"

#include "runtime/names.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ostrel::strux {

using rt::id;

// ---- recording -----------------------------------------------------------------------------------

std::string_view Recording::local_name(std::uint32_t id) const {
    std::string_view n = name(id);
    const auto brace = n.rfind('}');
    return brace == std::string_view::npos ? n : n.substr(brace + 1);
}

std::uint32_t Recording::find_name(std::string_view name) const {
    auto it = name_ids_.find(name);
    return it == name_ids_.end() ? none : it->second;
}

const Recording::Span* Recording::attribute_value(std::uint32_t node, std::string_view name) const {
    if (nodes_[node].cleared) return nullptr;
    for (std::uint32_t a = nodes_[node].attributes_begin, end = attributes_end(node); a < end; ++a)
        if (this->name(attributes_[a].name) == name) return &attributes_[a].value;
    return nullptr;
}

void Recording::reset(bool keep_text) {
    nodes_.clear();
    attributes_.clear();
    arena_.clear();
    texts_.clear();
    tails_.clear();
    open_.clear();
    keep_text_ = keep_text;
    last_closed_ = none;
    pending_ = {};
}

std::uint32_t Recording::intern(std::string_view name) {
    if (auto it = name_ids_.find(name); it != name_ids_.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(names_.size());
    auto [it, added] = name_ids_.emplace(std::string(name), id);
    names_.push_back(&it->first);
    return id;
}

Recording::Span Recording::store(const char* s, std::size_t size) {
    if (arena_.size() + size > UINT32_MAX) throw std::bad_alloc();
    const Span span{static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(size)};
    arena_.append(s, size);
    return span;
}

// Text between two events belongs to the element that ended last (its tail)
// or, when one started since, to the open element (its text).
void Recording::flush() {
    if (!pending_.size) return;
    if (last_closed_ != none)
        tails_[last_closed_] = pending_;
    else if (!open_.empty())
        texts_[open_.back().node] = pending_;
    pending_ = {};
}

std::uint32_t Recording::start(const char* name, const char** attributes) {
    if (nodes_.size() >= none - 1 || attributes_.size() >= none - 1) throw std::bad_alloc();
    flush();
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({.name = intern(name), .attributes_begin = static_cast<std::uint32_t>(attributes_.size())});
    for (const char** a = attributes; a[0]; a += 2) {
        const std::uint32_t attribute_name = intern(a[0]);
        attributes_.push_back({attribute_name, store(a[1], std::strlen(a[1]))});
    }
    if (keep_text_) {
        texts_.emplace_back();
        tails_.emplace_back();
    }
    if (!open_.empty()) {
        Open& parent = open_.back();
        if (parent.last_child == none)
            nodes_[parent.node].first_child = index;
        else
            nodes_[parent.last_child].next_sibling = index;
        parent.last_child = index;
    }
    open_.push_back({index});
    last_closed_ = none;
    return index;
}

void Recording::end() {
    flush();
    last_closed_ = open_.back().node;
    open_.pop_back();
}

void Recording::add_text(const char* s, int len) {
    if (!keep_text_) return;
    const Span piece = store(s, static_cast<std::size_t>(len));
    if (!pending_.size) pending_.begin = piece.begin;
    pending_.size += piece.size;
}

// ---- the parser --------------------------------------------------------------------------------

namespace {

constexpr Py_ssize_t kChunkSize = 1 << 16;

// What every scan's handlers share: whether the scan is over, and the error
// that a handler raised (left set in the interpreter until the parser returns).
//
// The forced unwind of a thread that the interpreter ends inside a handler
// (a daemon thread at exit) passes through the parser's frames, as it passes
// every entry point, rather than end the process.
struct Scan {
    XML_Parser parser = nullptr;
    PyObject* parse_error = nullptr;
    bool found = false;
    bool failed = false;
    expat::SubsetGuard subset;

    bool stopped() const noexcept { return found || failed || subset.refused; }

    template <class F>
    void guard(F&& f) {
        if (!rt::errors_to_indicator(f)) failed = true;
    }

    // An entity reference that the parser hands on unexpanded names an
    // entity that nothing defines: an error, as for the element tree.
    void unexpanded(const char* s, int len) {
        if (len < 2 || s[0] != '&') return;
        std::string message = "undefined entity ";
        message.append(s, static_cast<std::size_t>(len < 100 ? len : 100));
        const auto& api = expat::api();
        ref error = expat::parse_error(parse_error, XML_ERROR_UNDEFINED_ENTITY, api.GetErrorLineNumber(parser),
                                       api.GetErrorColumnNumber(parser), message.c_str());
        PyErr_SetObject(parse_error, error.get());
        rt::raise();
    }
};

template <class S>
void on_start(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* scan = static_cast<S*>(user);
    if (!scan->stopped()) scan->guard([&] { scan->start(name, attributes); });
}

template <class S>
void on_end(void* user, const XML_Char* name) {
    auto* scan = static_cast<S*>(user);
    if (!scan->stopped()) scan->guard([&] { scan->end(name); });
}

template <class S>
void on_text(void* user, const XML_Char* s, int len) {
    auto* scan = static_cast<S*>(user);
    if (!scan->stopped()) scan->guard([&] { scan->text(s, len); });
}

template <class S>
void on_default(void* user, const XML_Char* s, int len) {
    auto* scan = static_cast<S*>(user);
    if (!scan->stopped()) scan->guard([&] { scan->unexpanded(s, len); });
}

template <class S>
void on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int has_internal_subset) {
    auto* scan = static_cast<S*>(user);
    if (!scan->stopped()) scan->subset.on_doctype(scan->parser, has_internal_subset);
}

// Parses one piece, a long one in parts; raises what a handler raised, else
// the parser's error, unless the scan has already found what it wants.
void parse(Scan& scan, const char* data, std::size_t size, bool final) {
    do {
        const std::size_t part = std::min(size, expat::kMaxPart);
        const bool ok = expat::parse_part(scan.parser, data, part, final && part == size);
        if (scan.subset.refused) scan.subset.raise_refusal(scan.parse_error);
        // An error that the encoding lookup raised is left set, as by a handler.
        if (scan.failed || PyErr_Occurred()) rt::raise();
        if (scan.found) return;
        if (!ok) expat::raise_parse_error(scan.parse_error, scan.parser);
        data += part;
        size -= part;
    } while (size);
}

// Reads `file` chunk by chunk into a new parser until the scan has found
// what it wants or the stream ends; the parser goes with the call.
template <class S>
void run(S& scan, PyObject* file) {
    const auto& api = expat::api();
    expat::Parser parser = expat::new_parser(&scan);
    scan.parser = parser.get();
    api.SetElementHandler(parser.get(), &on_start<S>, &on_end<S>);
    api.SetCharacterDataHandler(parser.get(), &on_text<S>);
    api.SetDefaultHandlerExpand(parser.get(), &on_default<S>);
    api.SetStartDoctypeDeclHandler(parser.get(), &on_doctype<S>);
    ref size = rt::new_int(kChunkSize);
    for (;;) {
        if (PyErr_CheckSignals() < 0) rt::raise();
        ref data = rt::call_method<"read">(file, {size.get()});
        if (!rt::truth(data.get())) break;
        expat::with_bytes(scan.parser, data.get(),
                          [&](const char* bytes, std::size_t length) { parse(scan, bytes, length, false); });
        if (scan.found) return;
    }
    parse(scan, "", 0, true);
}

// Whether a name's local part is "table".
bool names_a_table(const char* name) noexcept {
    const std::size_t size = std::strlen(name);
    return size >= 5 && std::memcmp(name + size - 5, "table", 5) == 0 && (size == 5 || name[size - 6] == '}');
}

// The value of an attribute without namespace, or None.
ref attribute_or_none(const char** attributes, const char* wanted) {
    for (const char** a = attributes; a[0]; a += 2)
        if (std::strcmp(a[0], wanted) == 0) return str_of(a[1]);
    return ref::borrow(Py_None);
}

// The decision on each table as it ends: a table named like the parent is
// remembered and passed over; the wanted one is taken (after the parent, when
// there is one); every other is passed over.
class Search {
public:
    explicit Search(const TableQuery& q) : q_(q), with_parent_(rt::truth(q.parent)) {}

    template <class NamesWanted>
    bool take(PyObject* name, NamesWanted names_wanted) {
        if (with_parent_) {
            if (equals(name, q_.parent)) {
                parent_found_ = true;
                return false;
            }
            return parent_found_ && names_wanted();
        }
        return names_wanted();
    }

    [[noreturn]] void not_found() const {
        ref empty = rt::new_str("");
        ref name = rt::check(PyObject_Format(q_.table_name, empty.get()));
        ref message;
        if (with_parent_) {
            ref parent = rt::check(PyObject_Format(q_.parent, empty.get()));
            message = rt::check(PyUnicode_FromFormat("Cannot find table '%U' in output XML for parent '%U'", name.get(),
                                                     parent.get()));
        } else {
            message = rt::check(PyUnicode_FromFormat("Cannot find table '%U' in output XML", name.get()));
        }
        PyErr_SetObject(q_.not_found, message.get());
        rt::raise();
    }

private:
    const TableQuery& q_;
    bool with_parent_;
    bool parent_found_ = false;
};

// The search that records only the tables it may take, and what they hold.
struct RecordingScan : Scan {
    struct OpenTable {
        ref name;
        bool wanted;
        std::uint32_t node;  // in the recording, or none
    };

    RecordingScan(const TableQuery& q, Recording& r, bool keep) : query(q), search(q), recording(r), keep_text(keep) {}

    void start(const char* name, const char** attributes) {
        if (!names_a_table(name)) {
            if (recording.recording()) recording.start(name, attributes);
            return;
        }
        ref value = attribute_or_none(attributes, "name");
        const bool wanted = equals(value.get(), query.table_name);
        std::uint32_t node = Recording::none;
        if (recording.recording() || wanted) {
            if (!recording.recording()) recording.reset(keep_text);
            node = recording.start(name, attributes);
        }
        tables.push_back({std::move(value), wanted, node});
    }

    void end(const char* name) {
        if (recording.recording()) recording.end();
        if (!names_a_table(name)) return;
        OpenTable table = std::move(tables.back());
        tables.pop_back();
        if (search.take(table.name.get(), [&] { return table.wanted; })) {
            result = table.node;
            found = true;
        } else if (table.node != Recording::none) {
            recording.clear(table.node);
        }
    }

    void text(const char* s, int len) {
        if (recording.recording()) recording.add_text(s, len);
    }

    const TableQuery& query;
    Search search;
    Recording& recording;
    bool keep_text;
    std::vector<OpenTable> tables;
    std::uint32_t result = Recording::none;
};

// Tags and attribute names as the element tree writes them, made once per name.
class TagCache {
public:
    PyObject* get(const char* name) {
        auto it = tags_.find(std::string_view(name));
        if (it == tags_.end()) it = tags_.emplace(std::string(name), tag_text(name)).first;
        return it->second.get();
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, ref, Hash, std::equal_to<>> tags_;
};

// The search over a document built element by element, for a local name
// other than the module's own.
struct ElementScan : Scan {
    ElementScan(const TableQuery& q, PyObject* element_tree, PyObject* local) : query(q), search(q), tag_without_ns(local) {
        ref builder_type = rt::getattr(element_tree, id<"TreeBuilder">());
        builder = rt::call(builder_type.get());
        table_text = rt::new_str("table");
    }

    void flush() {
        if (pending.empty()) return;
        ref data = str_of(pending);
        pending.clear();
        rt::call_method<"data">(builder.get(), {data.get()});
    }

    void start(const char* name, const char** attributes) {
        flush();
        ref attrib = rt::check(PyDict_New());
        for (const char** a = attributes; a[0]; a += 2) {
            ref value = str_of(a[1]);
            rt::check(PyDict_SetItem(attrib.get(), tags.get(a[0]), value.get()));
        }
        rt::call_method<"start">(builder.get(), {tags.get(name), attrib.get()});
    }

    void end(const char* name) {
        flush();
        ref element = rt::call_method<"end">(builder.get(), {tags.get(name)});
        ref local = rt::call(tag_without_ns, element.get());
        if (rt::not_equal(local.get(), table_text.get())) return;
        ref value = rt::call_method<"get">(element.get(), {id<"name">()});
        if (search.take(value.get(), [&] { return equals(value.get(), query.table_name); })) {
            result = std::move(element);
            found = true;
            return;
        }
        rt::call_method<"clear">(element.get());
    }

    void text(const char* s, int len) { pending.append(s, static_cast<std::size_t>(len)); }

    const TableQuery& query;
    Search search;
    PyObject* tag_without_ns;
    ref builder;
    ref table_text;
    TagCache tags;
    std::string pending;
    ref result;
};

// The element "def" of the program's namespace: the last one to end gives
// the name (an outer one after those inside it).
struct DefinitionScan : Scan {
    DefinitionScan() : wanted(std::string(kStruxNamespace) + "}def"), name(rt::new_str("")) {}

    void start(const char* element, const char** attributes) {
        if (wanted != element) return;
        ref uri = attribute_or_none(attributes, "uri");
        uris.push_back(uri.get() == Py_None ? rt::new_str("") : std::move(uri));
    }
    void end(const char* element) {
        if (wanted != element) return;
        name = std::move(uris.back());
        uris.pop_back();
    }
    void text(const char*, int) {}

    std::string wanted;
    std::vector<ref> uris;  // the uri of each def element not ended yet
    ref name;
};

}  // namespace

ref tag_text(std::string_view name) {
    if (name.find('}') == std::string_view::npos) return str_of(name);
    std::string braced = "{";
    braced.append(name);
    return str_of(braced);
}

std::uint32_t find_table(const TableQuery& query, Recording& recording, bool keep_text) {
    recording.reset(keep_text);
    RecordingScan scan(query, recording, keep_text);
    scan.parse_error = query.parse_error;
    run(scan, query.file);
    if (!scan.found) scan.search.not_found();
    return scan.result;
}

ref find_table_element(const TableQuery& query, PyObject* element_tree, PyObject* tag_without_ns) {
    ElementScan scan(query, element_tree, tag_without_ns);
    scan.parse_error = query.parse_error;
    run(scan, query.file);
    if (!scan.found) scan.search.not_found();
    return std::move(scan.result);
}

ref build_element(const Recording& recording, std::uint32_t root, PyObject* element_tree) {
    ref builder_type = rt::getattr(element_tree, id<"TreeBuilder">());
    ref builder = rt::call(builder_type.get());
    std::vector<ref> tags(recording.name_count());
    auto tag = [&](std::uint32_t name) {
        if (!tags[name]) tags[name] = tag_text(recording.name(name));
        return tags[name].get();
    };
    auto data = [&](Recording::Span span) {
        if (!span.size) return;
        ref text = str_of(recording.text(span));
        rt::call_method<"data">(builder.get(), {text.get()});
    };
    // Depth first without recursion: a node is entered, then its children,
    // then left (its end and its tail).
    struct Step {
        std::uint32_t node;
        bool leaving;
    };
    std::vector<Step> steps{{root, false}};
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        const Recording::Node& node = recording.node(step.node);
        if (step.leaving) {
            rt::call_method<"end">(builder.get(), {tag(node.name)});
            if (step.node != root) data(recording.node_tail(step.node));
            continue;
        }
        ref attrib = rt::check(PyDict_New());
        if (!node.cleared) {
            for (std::uint32_t a = node.attributes_begin, end = recording.attributes_end(step.node); a < end; ++a) {
                const Recording::Attribute& attribute = recording.attribute(a);
                ref value = str_of(recording.text(attribute.value));
                rt::check(PyDict_SetItem(attrib.get(), tag(attribute.name), value.get()));
            }
        }
        rt::call_method<"start">(builder.get(), {tag(node.name), attrib.get()});
        steps.push_back({step.node, true});
        if (node.cleared) continue;
        data(recording.node_text(step.node));
        std::vector<std::uint32_t> children;
        for (auto c = node.first_child; c != Recording::none; c = recording.node(c).next_sibling) children.push_back(c);
        for (auto c = children.rbegin(); c != children.rend(); ++c) steps.push_back({*c, false});
    }
    return rt::call_method<"close">(builder.get());
}

ref definition_name(PyObject* file, PyObject* parse_error) {
    DefinitionScan scan;
    scan.parse_error = parse_error;
    run(scan, file);
    return std::move(scan.name);
}

}  // namespace ostrel::strux
