// XscOutputFileParser: reads a result file one section at a time, emptying
// each section's element once the consumer has moved on.

#include "readers.hpp"

#include "external/xml/expat.hpp"

namespace ostrel::kelda_xsc {

namespace {

ref init(const rt::Call& call) {
    auto [self, xml_file] = call.args<2>();
    ref position = call_method<"tell">(xml_file, {});
    set<"_pos">(self, position.get());
    set<"_file">(self, xml_file);
    return {};
}

ref reset_file(const rt::Call& call) {
    PyObject* self = call[0];
    ref file = get<"_file">(self);
    ref position = get<"_pos">(self);
    call_method<"seek">(file.get(), {position.get()});
    return {};
}

// `event, elem = item`
ref element_of(PyObject* item) {
    if ((PyTuple_CheckExact(item) || PyList_CheckExact(item)) && PySequence_Fast_GET_SIZE(item) == 2)
        return ref::borrow(PySequence_Fast_GET_ITEM(item, 1));
    ref it = rt::check(PyObject_GetIter(item));
    ref parts[3];
    Py_ssize_t got = 0;
    for (; got < 3; ++got) {
        parts[got] = ref::steal(PyIter_Next(it.get()));
        if (!parts[got]) break;
    }
    if (PyErr_Occurred()) rt::raise();
    if (got < 2) rt::raise_format(PyExc_ValueError, "not enough values to unpack (expected 2, got %zd)", got);
    if (got > 2) rt::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
    return parts[1];
}

// One traversal: the document parsed from its start with `ET.iterparse`, a
// record handed out per section element, the element cleared when the next
// item is asked for, the stream put back once the document has been read.
struct Traversal final : Steps {
    Traversal(PyObject* reader, PyObject* globals) : reader(ref::borrow(reader)), globals(ref::borrow(globals)) {}

    void start() {
        ref file = get<"_file">(reader.get());
        ref zero = rt::new_int(0);
        call_method<"seek">(file.get(), {zero.get()});
        ref builtins = rt::builtins_of(globals.get());
        ref et = rt::lookup_global(globals.get(), builtins.get(), id<"ET">());
        ref iterparse = get<"iterparse">(et.get());
        ref only_end = rt::tuple(rt::new_str("end"));
        // The parser reads the file through a check that refuses a document
        // with an internal DTD subset before the parser has seen any of it.
        ref checked = expat::checked_stream(file.get(), et.get());
        events = rt::call_vector(iterparse.get(), {checked.get(), only_end.get()}, rt::names<"events">());
        // The standard library's parse runs in a generator behind the iterator
        // it returns: stepped directly, and closed when the traversal stops
        // early, so that no suspended parse (with an error it may have queued)
        // is left for the interpreter's shutdown to collect.
        ref step = rt::getattr_optional(reinterpret_cast<PyObject*>(Py_TYPE(events.get())), id<"__next__">());
        ref owner = step ? rt::getattr_optional(step.get(), id<"__self__">()) : ref();
        // Anything else is stepped as a `for` statement steps it: through its iterator.
        if (owner && PyGen_Check(owner.get())) {
            source = owner;
            parse = owner;
        } else {
            source = rt::check(PyObject_GetIter(events.get()));
        }
    }

    ref next() override {
        if (!source) start();
        if (pending) {
            ref done = std::move(pending);
            call_method<"clear">(done.get(), {});
        }
        for (;;) {
            ref item = ref::steal(PyIter_Next(source.get()));
            if (!item) {
                // The parse has ended, by an error of its own or at the end of the document.
                parse = {};
                if (PyErr_Occurred()) rt::raise();
                call_method<"_reset_file">(reader.get(), {});
                return {};
            }
            ref element = element_of(item.get());
            if (!xml::tag_is(element.get(), id<"SectionConcreteCheckResult">())) continue;
            ref text = xml::child_text(element.get(), id<"SectionId">());
            ref section_id = rt::check(PyNumber_Long(text.get()));
            ref record_class = get<"SectionResult">(reader.get());
            ref record = rt::call(record_class.get(), section_id.get(), element.get());
            pending = std::move(element);
            return record;
        }
    }

    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(reader.get());
        Py_VISIT(globals.get());
        Py_VISIT(events.get());
        Py_VISIT(source.get());
        Py_VISIT(parse.get());
        Py_VISIT(pending.get());
        return 0;
    }

    void release() noexcept override {
        PyObject* raised = PyErr_GetRaisedException();
        if (ref suspended = std::move(parse)) {
            PyObject* closed = PyObject_CallMethodNoArgs(suspended.get(), id<"close">());
            if (closed) Py_DECREF(closed);
            else PyErr_WriteUnraisable(suspended.get());
        }
        source = {};
        events = {};
        pending = {};
        reader = {};
        globals = {};
        PyErr_SetRaisedException(raised);
    }

    ref reader;
    ref globals;
    ref events;   // what `ET.iterparse` returned
    ref source;   // what is stepped: the generator behind `events`, or the iterator of `events`
    ref parse;    // the generator while it may be suspended
    ref pending;  // the element of the record handed out last
};

ref section_results(const rt::Call& call) {
    return make_generator(std::make_unique<Traversal>(call[0], call.globals()));
}

ref find_section(const rt::Call& call) {
    auto [self, wanted] = call.args<2>();
    ref traversal = call_method<"section_results">(self, {});
    ref records = rt::check(PyObject_GetIter(traversal.get()));
    while (ref record = ref::steal(PyIter_Next(records.get()))) {
        ref record_id = get<"id_">(record.get());
        if (!rt::equal(record_id.get(), wanted)) continue;
        call_method<"_reset_file">(self, {});
        return record;
    }
    if (PyErr_Occurred()) rt::raise();
    ref error = call.global<"ParsingError">();
    ref message = rt::check(PyUnicode_FromFormat("section with id '%S' is not available in the result file.", wanted));
    PyErr_SetObject(error.get(), message.get());
    rt::raise();
}

constexpr const char* kClassDoc = R"doc(
    Reads the results of a Kelda XSC check from its XML output file, one section at a time, so
    that large result files can be read while only the current section is held in memory.

    The section results (``XscOutputFileParser.SectionResult``) give, per extreme of the section:

        - ``capacity``
        - ``shear``
        - ``torsion`` (new)
        - ``interaction`` (new)
        - ``crack_width``
        - ``detailing``
        - ``stress_limitation``
        - ``fatigue``

    and all of them at once with ``extremes``.

    Example, reading the output file of an analysis as a File::

        output_file = analysis.get_output_file(as_file=True)
        with output_file.open_binary() as f:
            parser = XscOutputFileParser(f)
            for section in parser.section_results():
                section_id = section.id_
                capacity = section.capacity()
            section = parser.section_result(2)
            for extreme in section.extremes():
                shear = extreme['shear']

    Example, reading a BytesIO::

        output_file = analysis.get_output_file()  # BytesIO
        parser = XscOutputFileParser(output_file)
        for section in parser.section_results():
            for extreme in section.extremes():
                crack_width = extreme['crack_width']

    A section's results are available until the next section is asked for.
    )doc";

constexpr const char* kInitDoc = R"doc(
        :param xml_file: the program's XML output file, as a readable and seekable binary stream.
        )doc";

constexpr const char* kResetDoc = R"doc(
        Puts the file back at the position it had when the parser was made.
        )doc";

constexpr const char* kSectionResultDoc = R"doc(
        The results of the section with the given id.

        :param id_: the id of the section.
        :raises ParsingError: when the file holds no section with that id.
        )doc";

constexpr const char* kSectionResultsDoc = R"doc(
        Iterates over the results of all sections, in the order of the file.

        A section's results are cleared when the next one is asked for::

            for section in parser.section_results():
                print(section.id_, section.capacity())
        )doc";

}  // namespace

const rt::Class xsc_output_file_parser{
    .name = "XscOutputFileParser",
    .doc = kClassDoc,
    .body = {
        rt::Def("__init__", {{"self"}, {"xml_file", "BinaryIO"}}, &init).doc(kInitDoc),
        rt::Def("_reset_file", {{"self"}}, &reset_file).returns("None").doc(kResetDoc),
        rt::Def("section_result", {{"self"}, {"id_", "int"}}, &find_section)
            .returns("'XscOutputFileParser.SectionResult'")
            .doc(kSectionResultDoc),
        rt::Def("section_results", {{"self"}}, &section_results)
            .returns("Iterator['XscOutputFileParser.SectionResult']")
            .doc(kSectionResultsDoc)
            .generator(),
        rt::Nested{&section_result},
    },
};

}  // namespace ostrel::kelda_xsc
