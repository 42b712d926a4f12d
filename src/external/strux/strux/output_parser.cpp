// OutputFileParser: result tables of the program's XML output, read into
// dictionaries of columns.
//
// `get_result` reaches the other methods and `_NS` through the class it is
// called on. While they are the module's own, the table is read in one pass
// of the parser and converted straight from what the pass recorded; a class
// that replaces any of them gets the element tree path, through its methods.

#include "analysis.hpp"
#include "calls.hpp"
#include "table_scan.hpp"

#include "runtime/function.hpp"
#include "runtime/names.hpp"

#include <string>
#include <vector>

namespace ostrel::strux {

namespace {

using rt::id;
using rt::ref;

// One message shared by both conversion paths, so the error text is the same whichever path finds
// no header element.
constexpr const char* kNoHeaders = "No result headers were found in the provided XML table.";

// Sets the module's own StruxParsingError with `message` and throws through `rt::raise`, so
// callers never return from here.
[[noreturn]] void parsing_error(const rt::Call& call, PyObject* message) {
    ref error = call.global<"StruxParsingError">();
    PyErr_SetObject(error.get(), message);
    rt::raise();
}

// The table name is passed through `format(name, "")` first, so a name that is not a str still
// yields text for `%U`.
[[noreturn]] void no_results(const rt::Call& call, PyObject* table_name) {
    ref empty = rt::new_str("");
    ref name = rt::check(PyObject_Format(table_name, empty.get()));
    ref message = rt::check(PyUnicode_FromFormat("No results were found in XML table '%U'.", name.get()));
    parsing_error(call, message.get());
}

[[noreturn]] void no_headers(const rt::Call& call) { parsing_error(call, rt::new_str(kNoHeaders).get()); }

// ---- the methods as the class declares them ----------------------------------------------------

ref tag_without_ns(const rt::Call& call);
// Declared ahead of their definitions so that `is_own` checks can compare a class attribute
// against these implementations.
ref get_table_element(const rt::Call& call);
ref result_element_to_dict(const rt::Call& call);

// Whether a method that `cls` gave is the module's own: `impl` behind a
// function of this runtime, bound or not.
bool is_own(PyObject* method, rt::Impl impl) {
    // A subclass that replaces a method gives a function with a different implementation, and the
    // comparison fails; this is how the fast paths detect overrides.
    return rt::impl_of(method) == impl;
}

// `elem.tag` after its last "}".
ref local_tag(PyObject* elem) {
    // Exact str tags are cut directly: the search runs backwards, so with a tag "{uri}row" it
    // finds the last "}" and returns "row"; -2 signals a raised error, and -1 (no brace) returns
    // the tag unchanged.
    ref tag = rt::getattr(elem, id<"tag">());
    if (PyUnicode_CheckExact(tag.get())) {
        const Py_ssize_t size = PyUnicode_GET_LENGTH(tag.get());
        const Py_ssize_t brace = PyUnicode_FindChar(tag.get(), '}', 0, size, -1);
        if (brace == -2) rt::raise();
        if (brace < 0) return tag;
        return rt::check(PyUnicode_Substring(tag.get(), brace + 1, size));
    }
    // Any other tag object goes through `rsplit("}", 1)[-1]`, which gives the same result for str
    // subclasses.
    ref brace = rt::new_str("}");
    ref one = rt::new_int(1);
    ref parts = rt::call_method<"rsplit">(tag.get(), {brace.get(), one.get()});
    ref last = rt::new_int(-1);
    return rt::check(PyObject_GetItem(parts.get(), last.get()));
}

ref tag_without_ns(const rt::Call& call) { return local_tag(call[0]); }

// The local tag of `elem` by the class's `_tag_without_ns`.
ref local_of(PyObject* local, PyObject* elem) {
    // Skips the Python-level call when `_tag_without_ns` is the module's own.
    if (is_own(local, &tag_without_ns)) return local_tag(elem);
    return rt::call(local, elem);
}

ref find(PyObject* element, const char* path, PyObject* ns) {
    ref text = rt::new_str(path);
    return rt::call_method<"find">(element, {text.get(), ns});
}

// With an overridden `_tag_without_ns`, the search is delegated to `find_table_element`, which
// calls it; otherwise the table is found while recording the parse, and only that table is built
// into an element.
ref get_table_element(const rt::Call& call) {
    auto [cls, file, table_name, parent] = call.args<4>();
    ref local = rt::getattr(cls, id<"_tag_without_ns">());
    ref element_tree = call.global<"ET">();
    ref parse_error = rt::getattr(element_tree.get(), id<"ParseError">());
    ref not_found = call.global<"StruxParsingError">();
    const TableQuery query{file, table_name, parent, parse_error.get(), not_found.get()};
    if (!is_own(local.get(), &tag_without_ns)) return find_table_element(query, element_tree.get(), local.get());
    Recording recording;
    const std::uint32_t table = find_table(query, recording, true);
    return build_element(recording, table, element_tree.get());
}

// Maps each header cell's local tag, with every "h" made "p", to its `t` title, so that a row cell
// with that tag lands in the title's column; for example a header cell `h1` with t="Fx" makes row
// cell `p1` v="3" append "3" to the "Fx" column.
ref result_element_to_dict(const rt::Call& call) {
    auto [cls, element] = call.args<2>();
    ref ns = rt::getattr(cls, id<"_NS">());
    ref local = rt::getattr(cls, id<"_tag_without_ns">());
    ref header = find(element, "strux:h", ns.get());
    if (header.get() == Py_None) no_headers(call);
    ref h = rt::new_str("h");
    ref p = rt::new_str("p");
    ref header_map = rt::check(PyDict_New());
    {
        ref cells = rt::check(PyObject_GetIter(header.get()));
        while (ref cell = ref::steal(PyIter_Next(cells.get()))) {
            ref tag = local_of(local.get(), cell.get());
            ref key = rt::call_method<"replace">(tag.get(), {h.get(), p.get()});
            ref title = rt::call_method<"get">(cell.get(), {id<"t">()});
            rt::check(PyObject_SetItem(header_map.get(), key.get(), title.get()));
        }
        if (PyErr_Occurred()) rt::raise();
    }
    // A second pass gives each title an empty list; when two header cells share a title, the later
    // one replaces the list, so both keys feed the one list left in the dictionary.
    ref columns = rt::check(PyDict_New());
    {
        ref cells = rt::check(PyObject_GetIter(header.get()));
        while (ref cell = ref::steal(PyIter_Next(cells.get()))) {
            ref title = rt::call_method<"get">(cell.get(), {id<"t">()});
            rt::check(PyObject_SetItem(columns.get(), title.get(), rt::check(PyList_New(0)).get()));
        }
        if (PyErr_Occurred()) rt::raise();
    }
    ref path = rt::new_str("strux:row");
    ref rows = rt::call_method<"findall">(element, {path.get(), ns.get()});
    ref row_iter = rt::check(PyObject_GetIter(rows.get()));
    while (ref row = ref::steal(PyIter_Next(row_iter.get()))) {
        // Every row starts with None under each header key, so a cell missing from a row appends
        // None to its column.
        ref values = rt::check(PyDict_New());
        ref keys = rt::check(PyDict_Keys(header_map.get()));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(keys.get()); ++i)
            rt::check(PyObject_SetItem(values.get(), PyList_GET_ITEM(keys.get(), i), Py_None));
        ref cells = rt::check(PyObject_GetIter(row.get()));
        while (ref cell = ref::steal(PyIter_Next(cells.get()))) {
            ref tag = local_of(local.get(), cell.get());
            ref value = rt::call_method<"get">(cell.get(), {id<"v">()});
            // A cell whose tag is not a header key adds a new key here, and the title lookup below
            // then raises KeyError for it.
            rt::check(PyObject_SetItem(values.get(), tag.get(), value.get()));
        }
        if (PyErr_Occurred()) rt::raise();
        // Items come in insertion order, header keys first, so columns are appended in header
        // order.
        ref items = rt::check(PyDict_Items(values.get()));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
            PyObject* item = PyList_GET_ITEM(items.get(), i);
            ref title = rt::check(PyObject_GetItem(header_map.get(), PyTuple_GET_ITEM(item, 0)));
            ref list = rt::check(PyObject_GetItem(columns.get(), title.get()));
            ref appended = rt::call_method<"append">(list.get(), {PyTuple_GET_ITEM(item, 1)});
        }
    }
    // `PyIter_Next` returns null both at the end and on error; the flag tells the two apart.
    if (PyErr_Occurred()) rt::raise();
    return columns;
}

// ---- the direct conversion of a recorded table -------------------------------------------------

// The children of a node, in document order (none for an emptied one).
template <class F>
void for_each_child(const Recording& r, std::uint32_t node, F f) {
    // A node marked `cleared` yields no children, even if its child links are still set.
    const Recording::Node& n = r.node(node);
    if (n.cleared) return;
    for (auto c = n.first_child; c != Recording::none; c = r.node(c).next_sibling) f(c);
}

std::uint32_t first_child_named(const Recording& r, std::uint32_t node, std::uint32_t name) {
    std::uint32_t found = Recording::none;
    // A name the recording never saw cannot match any child, so the search is skipped.
    if (name == Recording::none) return found;
    for_each_child(r, node, [&](std::uint32_t c) {
        if (found == Recording::none && r.node(c).name == name) found = c;
    });
    return found;
}

ref attribute_or_none(const Recording& r, std::uint32_t node, std::string_view name) {
    const Recording::Span* value = r.attribute_value(node, name);
    return value ? str_of(r.text(*value)) : ref::borrow(Py_None);
}

// The program's element names in the recording's ids.
struct Names {
    std::uint32_t header, row;
};

// The column dictionary of one result block.
ref block_columns(const rt::Call& call, const Recording& r, std::uint32_t block, const Names& names) {
    const std::uint32_t header = first_child_named(r, block, names.header);
    if (header == Recording::none) no_headers(call);

    // Header map: the cells' local tags with "h" made "p", in order; a later
    // cell of the same tag gives the title.
    std::vector<std::string> keys;
    std::vector<ref> titles;
    ref columns = rt::check(PyDict_New());
    for_each_child(r, header, [&](std::uint32_t cell) {
        // Every "h" is replaced, the same way `str.replace` does in the element path.
        std::string key(r.local_name(r.node(cell).name));
        for (char& c : key)
            if (c == 'h') c = 'p';
        ref title = attribute_or_none(r, cell, "t");
        // Linear search keeps keys in first-seen order while a later duplicate updates the title,
        // matching dictionary assignment.
        std::size_t i = 0;
        while (i < keys.size() && keys[i] != key) ++i;
        if (i == keys.size()) {
            keys.push_back(std::move(key));
            titles.push_back(title);
        } else {
            titles[i] = title;
        }
    });
    // As in the element path, a repeated title is given a new list in place of the earlier one;
    // the list pointers are therefore read only after this pass.
    for_each_child(r, header, [&](std::uint32_t cell) {
        ref title = attribute_or_none(r, cell, "t");
        rt::check(PyDict_SetItem(columns.get(), title.get(), rt::check(PyList_New(0)).get()));
    });
    std::vector<PyObject*> lists;  // owned by `columns`, which nothing changes from here on
    // Borrowed references; `titles[i]` is always a key that was just inserted into `columns`.
    for (const ref& title : titles) lists.push_back(PyDict_GetItemWithError(columns.get(), title.get()));

    // Which header entry a cell's name falls to: unknown, none (-1), or its index.
    constexpr int unknown = -2;
    // Caches, per recorded name id, the header index of its local name, resolved on first use.
    std::vector<int> slot(r.name_count(), unknown);
    auto slot_of = [&](std::uint32_t name) {
        int& s = slot[name];
        if (s == unknown) {
            std::string_view local = r.local_name(name);
            s = -1;
            for (std::size_t i = 0; i < keys.size() && s < 0; ++i)
                if (keys[i] == local) s = static_cast<int>(i);
        }
        return s;
    };

    // Points into the recording's spans; the strings are created only when a row is appended.
    std::vector<const Recording::Span*> values(keys.size());
    for_each_child(r, block, [&](std::uint32_t row) {
        // Only direct `row` children count, as with `findall("strux:row")`.
        if (r.node(row).name != names.row) return;
        std::fill(values.begin(), values.end(), nullptr);
        // The first cell name not in the header is remembered and raised as KeyError with its
        // local name after the row, as the element path's title lookup would; no value of that row
        // is appended then.
        std::uint32_t stray = Recording::none;
        for_each_child(r, row, [&](std::uint32_t cell) {
            const Recording::Node& n = r.node(cell);
            const int s = slot_of(n.name);
            if (s < 0) {
                if (stray == Recording::none) stray = n.name;
                return;
            }
            values[static_cast<std::size_t>(s)] = r.attribute_value(cell, "v");
        });
        if (stray != Recording::none) {
            ref key = str_of(r.local_name(stray));
            PyErr_SetObject(PyExc_KeyError, key.get());
            rt::raise();
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            ref value = values[i] ? str_of(r.text(*values[i])) : ref::borrow(Py_None);
            rt::check(PyList_Append(lists[i], value.get()));
        }
    });
    return columns;
}

ref convert(const rt::Call& call, const Recording& r, std::uint32_t table, const std::string& uri,
            PyObject* table_name) {
    // Recorded names are stored as "uri}local", so the expected names are built with the same
    // form; with the URI "U", the object element is looked up as "U}obj".
    const std::uint32_t obj = first_child_named(r, table, r.find_name(uri + "}obj"));
    if (obj == Recording::none) no_results(call, table_name);
    const Names names{r.find_name(uri + "}h"), r.find_name(uri + "}row")};
    ref result = rt::check(PyDict_New());
    bool any = false;
    for_each_child(r, obj, [&](std::uint32_t block) {
        any = true;
        ref columns = block_columns(call, r, block, names);
        ref key = attribute_or_none(r, block, "h");
        // Without an `h` attribute, the block's local name becomes the key, like the KeyError
        // fallback of the element path.
        if (!r.attribute_value(block, "h")) key = str_of(r.local_name(r.node(block).name));
        rt::check(PyDict_SetItem(result.get(), key.get(), columns.get()));
    });
    // An `obj` element without children raises the same error as a missing one.
    if (!any) no_results(call, table_name);
    return result;
}

// The namespace URI under "strux" when `_NS` holds nothing else and the URI
// qualifies names as is (not empty, no wildcard).
bool plain_namespace(PyObject* ns, std::string& uri) {
    if (!PyDict_CheckExact(ns) || PyDict_GET_SIZE(ns) != 1) return false;
    PyObject* value = PyDict_GetItemWithError(ns, id<"strux">());
    if (!value) {
        if (PyErr_Occurred()) rt::raise();
        return false;
    }
    if (!PyUnicode_CheckExact(value)) return false;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    // A value that cannot be encoded to UTF-8 falls back to the element path instead of raising.
    if (!utf8) {
        PyErr_Clear();
        return false;
    }
    uri.assign(utf8, static_cast<std::size_t>(size));
    return !uri.empty() && uri != "*";
}

// get_result through the class's methods, on elements.
ref result_from_elements(const rt::Call& call, PyObject* table, PyObject* ns, PyObject* to_dict, PyObject* local,
                         PyObject* table_name) {
    ref obj = find(table, "strux:obj", ns);
    if (obj.get() == Py_None) no_results(call, table_name);
    ref result = rt::check(PyDict_New());
    bool any = false;
    ref blocks = rt::check(PyObject_GetIter(obj.get()));
    while (ref block = ref::steal(PyIter_Next(blocks.get()))) {
        any = true;
        ref columns = rt::call(to_dict, block.get());
        ref attrib = rt::getattr(block.get(), id<"attrib">());
        // A missing `h` attribute falls back to the class's `_tag_without_ns`; any other lookup
        // error propagates.
        ref key = ref::steal(PyObject_GetItem(attrib.get(), id<"h">()));
        if (!key) {
            if (!PyErr_ExceptionMatches(PyExc_KeyError)) rt::raise();
            PyErr_Clear();
            key = rt::call(local, block.get());
        }
        rt::check(PyObject_SetItem(result.get(), key.get(), columns.get()));
    }
    if (PyErr_Occurred()) rt::raise();
    if (!any) no_results(call, table_name);
    return result;
}

// Reads from the start of the file and seeks back to the caller's position afterwards; when
// reading raises, the seek back at the end is not reached.
ref get_result(const rt::Call& call) {
    auto [cls, file, table_name, parent] = call.args<4>();
    ref position = rt::call_method<"tell">(file);
    ref zero = rt::new_int(0);
    ref ignored = rt::call_method<"seek">(file, {zero.get()});
    ref get_table = rt::getattr(cls, id<"_get_table_element">());
    ref ns = rt::getattr(cls, id<"_NS">());
    ref to_dict = rt::getattr(cls, id<"_result_element_to_dict">());
    ref local = rt::getattr(cls, id<"_tag_without_ns">());
    ref result;
    std::string uri;
    // The direct path needs all three methods unchanged and a plain namespace; any override sends
    // the call through the class's methods so that they take effect.
    if (is_own(get_table.get(), &get_table_element) && is_own(to_dict.get(), &result_element_to_dict) &&
        is_own(local.get(), &tag_without_ns) && plain_namespace(ns.get(), uri)) {
        ref element_tree = call.global<"ET">();
        ref parse_error = rt::getattr(element_tree.get(), id<"ParseError">());
        ref not_found = call.global<"StruxParsingError">();
        Recording recording;
        const std::uint32_t table =
            find_table({file, table_name, parent, parse_error.get(), not_found.get()}, recording, false);
        result = convert(call, recording, table, uri, table_name);
    } else {
        // `parent` is passed positionally because `_get_table_element` takes it as a positional
        // parameter, unlike `get_result`.
        ref table = rt::call(get_table.get(), file, table_name, parent);
        result = result_from_elements(call, table.get(), ns.get(), to_dict.get(), local.get(), table_name);
    }
    ignored = rt::call_method<"seek">(file, {position.get()});
    return result;
}

// A single-entry mapping under "strux", the shape `plain_namespace` accepts.
ref namespace_map() {
    ref ns = rt::check(PyDict_New());
    rt::check(PyDict_SetItem(ns.get(), id<"strux">(), rt::new_str(kStruxNamespace).get()));
    return ns;
}

constexpr const char* kClassDoc = R"doc(
    Extract results from a Strux output file (.xml).

    Example using the output of a :class:`StruxAnalysis`::

        output_file = strux_analysis.get_xml_output_file()
        reactions = OutputFileParser.get_result(output_file, 'Reactions')
        internal_forces = OutputFileParser.get_result(output_file, '2D internal forces')

    Example using a File object::

        output_file = strux_analysis.get_xml_output_file(as_file=True)
        with output_file.open_binary() as f:
            reactions = OutputFileParser.get_result(f, 'Reactions')
    )doc";

constexpr const char* kGetResultDoc = R"doc(
        Retrieve the results of an output XML by table name: the value of the 'name' attribute of the
        table element, for example:

        .. code-block:: xml

            <container id="{...}" t="...">
                <table id="..." t="..." name="Result classes - UGT">

        When the I/O document of Strux uses indenting, several tables with that name are found. A parent
        name can be given to account for this indenting (up to one indent level). When indenting is used
        and no parent is given, the first table of that name is returned.

        :param file: Strux output file (.xml).
        :param table_name: name of the result table to extract.
        :param parent: name of the parent, for example a result class.

        :raises ostrel.errors.StruxParsingError: when the table cannot be found in the file, or no results
            were found in the table.
        )doc";

constexpr const char* kGetTableElementDoc = R"doc(
        Given a result table name, return the table as an XML element.

        :raises ostrel.errors.StruxParsingError: when the table cannot be found in the file.
        )doc";

constexpr const char* kResultElementDoc = R"doc(
        Given an XML element, parse its content and return it as a dictionary.
        )doc";

}  // namespace

// `_tag_without_ns` is a static method, so reading it from the class gives the plain function that
// `is_own` compares, while the classmethods come back bound.
const rt::Class output_file_parser{
    .name = "OutputFileParser",
    .doc = kClassDoc,
    .body = {
        rt::ComputedAttribute{"_NS", &namespace_map},
        rt::Def("get_result",
                {{"cls"}, {"file", "BinaryIO"}, {"table_name", "str"}, {"*"}, {"parent", "str", rt::none}},
                &get_result)
            .returns("Dict[str, dict]")
            .doc(kGetResultDoc)
            .classmethod(),
        rt::Def("_get_table_element",
                {{"cls"}, {"file", "BinaryIO"}, {"table_name", "str"}, {"parent", "str", rt::none}},
                &get_table_element)
            .returns("ET.Element")
            .doc(kGetTableElementDoc)
            .classmethod(),
        rt::Def("_result_element_to_dict", {{"cls"}, {"element", "ET.Element"}}, &result_element_to_dict)
            .returns("Dict[str, list]")
            .doc(kResultElementDoc)
            .classmethod(),
        rt::Def("_tag_without_ns", {{"elem", "ET.Element"}}, &tag_without_ns).returns("str").staticmethod(),
    },
};

}  // namespace ostrel::strux
