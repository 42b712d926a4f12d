// OutputFileParser: reads a whole result file at once and answers per section.

#include "readers.hpp"

#include "external/xml/expat.hpp"
#include "runtime/exceptions.hpp"

namespace ostrel::kelda_xsc {

namespace {

// Reads the whole input through `getvalue`, so `xml_file` must offer that method, for example a
// `StringIO`. It then runs the prolog check and parses with `ET.fromstring`. A parse error from
// either step is raised again as `ParsingError` with the original as its cause. Any other
// exception passes through unchanged.
ref init(const rt::Call& call) {
    auto [self, xml_file] = call.args<2>();
    ref et = call.global<"ET">();
    ref fromstring = get<"fromstring">(et.get());
    ref text = call_method<"getvalue">(xml_file, {});
    // A document with an internal DTD subset is refused before the parser sees it.
    expat::PrologCheck prolog;
    ref root;
    // The prolog check gets a factory for `ET.ParseError`, so its refusal has the same class as a
    // parser failure and the handling below treats both alike. `fromstring` runs only when the
    // check succeeds; otherwise `root` stays empty and the check's exception stays pending.
    if (rt::errors_to_indicator([&] { prolog.check(text.get(), [&] { return get<"ParseError">(et.get()); }); }))
        root = ref::steal(PyObject_CallOneArg(fromstring.get(), text.get()));
    if (!root) {
        // Either failure leaves an exception pending. It is taken here so that it can be matched
        // against `ParseError` and, if it is not one, put back exactly as it was.
        ref cause = ref::steal(PyErr_GetRaisedException());
        ref parse_error = get<"ParseError">(et.get());
        // Only parse errors are translated. Anything else is restored and raised again, so its
        // type and traceback reach the caller unchanged.
        if (!PyErr_GivenExceptionMatches(cause.get(), parse_error.get())) {
            PyErr_SetRaisedException(cause.release());
            rt::raise();
        }
        rt::Handling handling(cause.get());
        ref error_class = call.global<"ParsingError">();
        ref message = rt::new_str("Provided 'xml_file' is not a valid XML file.");
        // Passing `cause` makes the original parse error the chained cause, so the reported
        // `ParsingError` still shows where parsing failed.
        rt::raise_message_from(error_class.get(), message.get(), cause.get());
    }
    // `_root` holds the parsed root element, and every other method reads it, so `__init__` must
    // have succeeded before any of them works.
    set<"_root">(self, root.get());
    return {};
}

// `int(section.find("SectionId").text)`
ref section_id_of(PyObject* section) {
    // Example: a `SectionId` child with text "12" gives the int 12. Text that is not a whole
    // number makes `PyNumber_Long` fail, and that error is raised.
    ref text = xml::child_text(section, id<"SectionId">());
    return rt::check(PyNumber_Long(text.get()));
}

// Only the direct children of the root are scanned. The callback always returns false, so every
// child is visited. The ids come out in document order, and repeated ids are kept.
ref section_ids(const rt::Call& call) {
    ref root = get<"_root">(call[0]);
    ref ids = rt::check(PyList_New(0));
    xml::any_child(root.get(), [&](PyObject* section) {
        if (xml::tag_is(section, id<"SectionConcreteCheckResult">()))
            rt::check(PyList_Append(ids.get(), section_id_of(section).get()));
        return false;
    });
    return ids;
}

// `cls._element_to_dict(e)`
ref convert(PyObject* cls, PyObject* e);

// The dictionary form of `e`: {tag: [children's forms] or text}.
ref to_dict(PyObject* cls, PyObject* e) {
    // Each child is converted through `convert`, so an override of `_element_to_dict` on the class
    // applies at every level of the tree, not just at the top.
    ref children = rt::check(PyList_New(0));
    xml::any_child(e, [&](PyObject* c) {
        ref converted = convert(cls, c);
        rt::check(PyList_Append(children.get(), converted.get()));
        return false;
    });
    // An element with children maps to the list of their forms, and its own text is dropped. A
    // leaf maps to its text, which is None when it has none. Example: `<a><b>1</b><c/></a>` gives
    // {"a": [{"b": "1"}, {"c": None}]}.
    ref value = PyList_GET_SIZE(children.get()) ? children : get<"text">(e);
    ref tag = get<"tag">(e);
    ref d = rt::check(PyDict_New());
    rt::check(PyDict_SetItem(d.get(), tag.get(), value.get()));
    return d;
}

ref element_to_dict(const rt::Call& call) {
    auto [cls, e] = call.args<2>();
    return to_dict(cls, e);
}

// Whether `method` is this class method bound to `cls`.
bool is_own(PyObject* method, PyObject* cls) {
    // The method matches only when it is bound to this exact `cls` and its implementation is
    // `element_to_dict`. In that case `convert` calls `to_dict` directly instead of going through
    // a Python call. A subclass override fails this test and is called instead.
    if (!PyMethod_Check(method) || PyMethod_GET_SELF(method) != cls) return false;
    return rt::impl_of(method) == &element_to_dict;
}

// Each level looks the method up on the class again, so that a subclass's
// version serves the whole recursion; the depth counts as the interpreter's
// own recursion does.
ref convert(PyObject* cls, PyObject* e) {
    ref method = get<"_element_to_dict">(cls);
    rt::Recursion depth(" while converting an element");
    if (is_own(method.get(), cls)) return to_dict(cls, e);
    // The method is already bound to `cls`, so only the element is passed.
    return rt::check(PyObject_CallOneArg(method.get(), e));
}

ref raw_results(const rt::Call& call) {
    ref root = get<"_root">(call[0]);
    // The lookup goes through the instance, so a subclass's `_element_to_dict` also converts the
    // root. The result is a one-entry dict keyed by the root's tag.
    return call_method<"_element_to_dict">(call[0], {root.get()});
}

ref section_element(const rt::Call& call) {
    auto [self, section_id] = call.args<2>();
    ref root = get<"_root">(self);
    ref found;
    // Returning true stops the scan, so the first section with a matching id wins and later
    // sections with the same id are never reached. The id is compared with Python equality, so the
    // int 3 matches a parsed id of 3.
    xml::any_child(root.get(), [&](PyObject* section) {
        if (!xml::tag_is(section, id<"SectionConcreteCheckResult">())) return false;
        // The id of every section visited before a match is parsed, so a malformed `SectionId` in
        // an earlier section raises before a later match can be found.
        ref own = section_id_of(section);
        if (!rt::equal(own.get(), section_id)) return false;
        found = ref::borrow(section);
        return true;
    });
    if (found) return found;
    ref error = call.global<"ParsingError">();
    // `%S` inserts `str(section_id)` into the message.
    ref message = rt::check(PyUnicode_FromFormat(
        "section with id 'section_id = %S' is not available in the result file.", section_id));
    PyErr_SetObject(error.get(), message.get());
    rt::raise();
}

// The results of one kind for a section: the accessor `Kind` of a section record.
template <fixed_string Kind>
ref section_results_of(const rt::Call& call) {
    // The section element is looked up first, so a missing id raises `ParsingError` before any
    // record is built. Example: `capacity_results(3)` builds `XscOutputFileParser.SectionResult(3,
    // element)` and returns its `capacity()` with no arguments.
    auto [self, section_id] = call.args<2>();
    ref element = call_method<"_section_element">(self, {section_id});
    ref reader = call.global<"XscOutputFileParser">();
    ref record_class = get<"SectionResult">(reader.get());
    ref record = rt::call(record_class.get(), section_id, element.get());
    return call_method<Kind>(record.get(), {});
}

// The docstring of `__init__`. Its indentation matches that of the generated method docstrings.
constexpr const char* kInitDoc = R"doc(
        Reads the results of a Kelda XSC check from its XML output file, parsing the whole file at
        once. Per check section the results of these checks can be extracted:

            - capacity
            - shear
            - crack width
            - detailing
            - stress limitation
            - fatigue

        Results that have no method of their own can be found in ``raw_results``. For very large
        result files use ``XscOutputFileParser``, which reads one section at a time.

        Example::

            parser = OutputFileParser(output_file)
            for section_id in parser.section_ids:
                capacity = parser.capacity_results(section_id)

        :param xml_file: the program's XML output file, held in memory.
        :raises ParsingError: when the file cannot be parsed.
        )doc";

// The docstring of a result method.
#define OSTREL_RESULTS_DOC(what, accessor)                                                              \
    "\n        The " what " results of a check section, per extreme.\n\n"                              \
    "        :param section_id: the id of a check section, which must be present in the file.\n"     \
    "        :raises ParsingError: when the file holds no section with that id.\n\n"                   \
    "        See ``XscOutputFileParser.SectionResult." accessor "`` for the format of the result.\n"   \
    "        "

}  // namespace

// `section_ids` is exposed as a property and `_element_to_dict` as a class method, so it can be
// overridden per subclass. The six result methods all come from one template and differ only in
// the record accessor they call.
const rt::Class output_file_parser{
    .name = "OutputFileParser",
    .body = {
        rt::Def("__init__", {{"self"}, {"xml_file", "StringIO"}}, &init).doc(kInitDoc),
        rt::Def("section_ids", {{"self"}}, &section_ids)
            .returns("List[int]")
            .doc("The ids of the check sections in the file.")
            .property(),
        rt::Def("_element_to_dict", {{"cls"}, {"e", "ET.Element"}}, &element_to_dict).returns("dict").classmethod(),
        rt::Def("raw_results", {{"self"}}, &raw_results).returns("dict").doc("The whole file as nested dictionaries."),
        rt::Def("_section_element", {{"self"}, {"section_id", "int"}}, &section_element).returns("ET.Element"),
        rt::Def("capacity_results", {{"self"}, {"section_id", "int"}}, &section_results_of<"capacity">)
            .returns("List[Optional[Dict[str, Any]]]")
            .doc(OSTREL_RESULTS_DOC("capacity", "capacity")),
        rt::Def("shear_results", {{"self"}, {"section_id", "int"}}, &section_results_of<"shear">)
            .returns("List[Optional[Dict[str, Any]]]")
            .doc(OSTREL_RESULTS_DOC("shear", "shear")),
        rt::Def("crack_width_results", {{"self"}, {"section_id", "int"}}, &section_results_of<"crack_width">)
            .returns("List[Optional[Dict[str, Optional[Dict[str, Any]]]]]")
            .doc(OSTREL_RESULTS_DOC("crack width", "crack_width")),
        rt::Def("detailing_results", {{"self"}, {"section_id", "int"}}, &section_results_of<"detailing">)
            .returns("List[Optional[Dict[str, Optional[float]]]]")
            .doc(OSTREL_RESULTS_DOC("detailing", "detailing")),
        rt::Def("stress_limitation_results", {{"self"}, {"section_id", "int"}},
                &section_results_of<"stress_limitation">)
            .returns("List[Optional[Dict[str, Optional[float]]]]")
            .doc(OSTREL_RESULTS_DOC("stress limitation", "stress_limitation")),
        rt::Def("fatigue_results", {{"self"}, {"section_id", "int"}}, &section_results_of<"fatigue">)
            .returns("List[Optional[dict]]")
            .doc(OSTREL_RESULTS_DOC("fatigue", "fatigue")),
    },
};

#undef OSTREL_RESULTS_DOC

}  // namespace ostrel::kelda_xsc
