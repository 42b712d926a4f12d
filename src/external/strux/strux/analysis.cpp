// CalcSetting, ResultType and StruxAnalysis: one run of the Strux program on
// the worker, with the job body it sends and the worker errors it recognises.

#include "analysis.hpp"
#include "calls.hpp"
#include "table_scan.hpp"

#include "runtime/function.hpp"
#include "runtime/names.hpp"

#include <array>
#include <string_view>

namespace ostrel::strux {

namespace {

using rt::id;
using rt::ref;

// ---- constructor ------------------------------------------------------------------------------

ref analysis_init(const rt::Call& call) {
    // The arguments arrive bound in the order that `__init__` declares below, with self first;
    // result_type and output_document come after the "*" marker and so can only be given by
    // keyword.
    auto [self, input_file, xml_def_file, strux_model, calculation_setting, xml_doc_name, result_type,
          output_document] = call.args<8>();
    ref version = rt::new_int(2);
    // The base class is initialised before any attribute of the analysis is set. It receives the
    // program name positionally and version 2 by keyword.
    call.call_super(id<"__init__">(), {id<"strux">(), version.get()}, rt::names<"version">());
    // ResultType is looked up in the module namespace on each call, so the comparison uses
    // whatever that name holds at construction time.
    ref result_types = call.global<"ResultType">();
    ref report = rt::getattr(result_types.get(), id<"ENGINEERING_REPORT">());
    // Only the engineering report needs a document name. An output_document that is false, such as
    // the default empty text, is rejected together with that result type before any of the
    // analysis attributes below is stored.
    if (equals(result_type, report.get()) && !rt::truth(output_document))
        rt::raise(PyExc_ValueError,
                  "Engineering Report is selected as result type, but no output document is specified.");
    rt::setattr(self, id<"input_file">(), input_file);
    rt::setattr(self, id<"xml_def_file">(), xml_def_file);
    rt::setattr(self, id<"strux_model">(), strux_model);
    rt::setattr(self, id<"calculation_setting">(), calculation_setting);
    rt::setattr(self, id<"xml_doc_name">(), xml_doc_name);
    // The result type and output document are kept under underscore names, and write_job_body
    // reads them back from there. calculation_setting and xml_doc_name keep their public names.
    rt::setattr(self, id<"_result_type">(), result_type);
    rt::setattr(self, id<"_output_document">(), output_document);
    return {};
}

// ---- worker errors -----------------------------------------------------------------------------

struct WorkerError {
    // message is the worker's text, compared as a whole. text is the message of the ExecutionError
    // raised in its place.
    std::string_view message;
    const char* text;
};

// Only these exact texts are translated. Any other message, including an exit status that has no
// entry here, makes handle_execution_error return None without raising.
constexpr std::array<WorkerError, 8> kWorkerErrors{{
    {"Strux execution error: exit status 1", "Error running STRUX analysis, unable to initialize MFC"},
    {"Strux execution error: exit status 2", "Error running STRUX analysis"},
    {"Strux execution error: exit status 3", "Error running STRUX analysis"},
    {"Strux execution error: exit status 4", "Error running STRUX analysis, cannot open project file"},
    {"Strux execution error: exit status 5",
     "Error running STRUX analysis, cannot perform calculation with current settings and input"},
    {"Strux execution error: exit status 7",
     "Error running STRUX analysis, cannot update the project file with the given input XML file"},
    {"Strux execution error: exit status 8", "Error running STRUX analysis, cannot generate exports"},
    {"Strux execution error: exit status 9", "Error running STRUX analysis, cannot create output XML file"},
}};

// Raises the error of a message that the table lists word for word.
ref handle_execution_error(const rt::Call& call) {
    // call[1] is the message. call[0], self, is not used.
    PyObject* message = call[1];
    // A message that is not a str cannot match any entry, and the method returns None.
    if (!PyUnicode_Check(message)) return {};
    Py_ssize_t size = 0;
    // The reported size is the byte length, so the comparison covers the whole text even when it
    // holds a NUL character.
    const char* utf8 = PyUnicode_AsUTF8AndSize(message, &size);
    if (!utf8) {
        PyErr_Clear();  // lone surrogates: no listed message
        return {};
    }
    const std::string_view text(utf8, static_cast<std::size_t>(size));
    for (const WorkerError& e : kWorkerErrors) {
        // The comparison is exact, byte for byte. For example, "Strux execution error: exit status
        // 2" followed by a space or a newline matches no entry.
        if (e.message != text) continue;
        ref error_type = call.global<"ExecutionError">();
        // The ExecutionError instance is built from the table's text and then set as the current
        // exception. rt::raise leaves through the error path, so no later entry is checked.
        ref error = rt::call(error_type.get(), rt::new_str(e.text).get());
        PyErr_SetObject(error_type.get(), error.get());
        rt::raise();
    }
    return {};
}

// ---- definition file name ---------------------------------------------------------------------

ref get_xml_def_name(const rt::Call& call) {
    // This is a static method, so call[0] is the input stream itself rather than self.
    PyObject* input_file = call[0];
    // The stream's position is saved here and restored after the parse. write_job_body asks for
    // the name and then writes the same stream's content.
    ref position = rt::call_method<"tell">(input_file);
    ref zero = rt::new_int(0);
    // The parse reads from byte 0, whatever position the stream had before.
    rt::call_method<"seek">(input_file, {zero.get()});
    ref element_tree = call.global<"ET">();
    ref parse_error = rt::getattr(element_tree.get(), id<"ParseError">());
    // ET.ParseError is looked up now and handed to definition_name together with the stream.
    ref name = definition_name(input_file, parse_error.get());
    rt::call_method<"seek">(input_file, {position.get()});
    return name;
}

// ---- job body -----------------------------------------------------------------------------------

// Runs `body`; when it raises, runs `cleanup` and lets the error pass on (an
// error of the cleanup passes on instead, with the first as its context).
template <class Body, class Cleanup>
void on_failure(Body body, Cleanup cleanup) {
    try {
        body();
    } catch (const rt::python_error&) {
        // The pending exception is taken out here, so the cleanup runs with no error set.
        PyObject* first = PyErr_GetRaisedException();
        try {
            cleanup();
        } catch (const rt::python_error&) {
            // When the cleanup itself raises, the first exception becomes the context of the new
            // one, and the new one propagates.
            _PyErr_ChainExceptions1(first);
            throw;
        }
        // When the cleanup succeeds, the first exception is put back and the same C++ exception is
        // rethrown.
        PyErr_SetRaisedException(first);
        throw;
    }
}

// Runs `cleanup` after `body`, also when `body` raises.
template <class Body, class Cleanup>
void with_cleanup(Body body, Cleanup cleanup) {
    // On success, the cleanup runs once, on the next line. On failure, on_failure has already run
    // it and rethrown, so the next line is not reached. The cleanup therefore runs exactly once
    // either way.
    on_failure(body, cleanup);
    cleanup();
}

// The streams of the three job files: opened from a `File`, or the
// app's `BytesIO` as it is. Closes those that are not a `BytesIO`.
class JobStreams {
public:
    // The slots hold input, definition and model, in that order; write_job_body relies on indexes
    // 0, 1 and 2.
    static constexpr std::size_t count = 3;

    // A file of another kind raises NotImplementedError; whatever fails,
    // the streams opened before are closed again.
    void open(const rt::Call& call, PyObject* const (&files)[count]) {
        ref file_type = call.global<"File">();
        // The BytesIO class is stored before any slot is filled. close uses it to tell which
        // streams were opened here, and needs it even after a partial open.
        bytes_type_ = call.global<"BytesIO">();
        PyObject* bytes_type = bytes_type_.get();
        on_failure(
            [&] {
                // For example, if the input is a File and the definition is neither kind, slot 0
                // is opened and then NotImplementedError is raised. The failure cleanup closes
                // slot 0, and slots 1 and 2 stay empty.
                for (std::size_t i = 0; i < count; ++i) {
                    if (is_instance(files[i], file_type.get())) {
                        streams_[i] = rt::call_method<"open_binary">(files[i]);
                    } else if (is_instance(files[i], bytes_type)) {
                        // A BytesIO is used as it is, with a new reference. Its position is shared
                        // with the caller's object, and close never closes it.
                        streams_[i] = ref::borrow(files[i]);
                    } else {
                        PyErr_SetNone(PyExc_NotImplementedError);
                        rt::raise();
                    }
                }
            },
            [this] { close(); });
    }

    void close() {
        for (std::size_t i = 0; i < count; ++i) {
            // Empty slots are skipped, so a second close after the one in open's failure path, or
            // in with_cleanup, does nothing for those slots.
            if (!streams_[i]) continue;
            // Moving the reference out empties the slot before close is called, so a later close
            // call skips this slot.
            ref stream = std::move(streams_[i]);
            if (!is_instance(stream.get(), bytes_type_.get())) rt::call_method<"close">(stream.get());
        }
    }

    // The pointer is borrowed and stays valid only while the slot still holds the stream, that is,
    // until close.
    PyObject* operator[](std::size_t i) const { return streams_[i].get(); }

private:
    std::array<ref, count> streams_;
    ref bytes_type_;
};

void write(PyObject* w, const char* text) { rt::call_method<"write">(w, {rt::new_str(text).get()}); }

// A piece with a value: the fixed text, the value as the JSON encoder writes it, the fixed text after.
void write_json(const rt::Call& call, PyObject* w, const char* before, PyObject* value, const char* after) {
    ref json = call.global<"json">();
    ref dumps = rt::getattr(json.get(), id<"dumps">());
    // For example, before "\"xml_doc_name\": ", the value 'output' and after ", " give the piece
    // "xml_doc_name": "output", followed by a space. Quotes and backslashes in the value come out
    // escaped by json.dumps.
    ref encoded = rt::call(dumps.get(), value);
    ref head = rt::check(PyUnicode_Concat(rt::new_str(before).get(), encoded.get()));
    ref piece = rt::check(PyUnicode_Concat(head.get(), rt::new_str(after).get()));
    rt::call_method<"write">(w, {piece.get()});
}

void write_file(PyObject* self, PyObject* w, PyObject* stream) {
    // base64_encoding=True is passed by keyword. Base64 text holds no quote or backslash, so the
    // content can sit between the quotes that write_job_body writes around it.
    rt::call_method<"_write_file_content_to_file">(self, {w, stream, Py_True}, rt::names<"base64_encoding">());
}

// For example, ResultType.MODEL gives "esa" and ENGINEERING_REPORT gives "pdf". NONE, or any other
// value, gives "xml".
ref result_extension(const rt::Call& call, PyObject* result_type) {
    ref result_types = call.global<"ResultType">();
    if (equals(result_type, rt::getattr(result_types.get(), id<"MODEL">()).get())) return rt::new_str("esa");
    if (equals(result_type, rt::getattr(result_types.get(), id<"ENGINEERING_REPORT">()).get()))
        return rt::new_str("pdf");
    return rt::new_str("xml");
}

void write_job_body(const rt::Call& call, PyObject* self, PyObject* w, const JobStreams& streams) {
    // The definition name is read before any content is written. get_xml_def_name rewinds the
    // input stream and then restores its position, so the input's content that follows is written
    // from that restored position.
    ref def_name = rt::call_method<"get_xml_def_name">(self, {streams[0]});
    // The body is written without enclosing braces: it starts at the "files" key and ends after
    // output_document with no trailing comma.
    write(w, "\"files\": [");
    write(w, "{\"filename\": \"strux_input.xml\", \"type\": \"xml\", \"body\": \"");
    write_file(self, w, streams[0]);
    write(w, "\"}, ");
    // The name comes from the input file: written as a JSON text, so that no
    // character of it can end the string.
    write_json(call, w, "{\"filename\": ", def_name.get(), ", \"type\": \"def\", \"body\": \"");
    write_file(self, w, streams[1]);
    write(w, "\"}, ");
    write(w, "{\"filename\": \"strux_model.esa\", \"type\": \"esa\", \"body\": \"");
    write_file(self, w, streams[2]);
    write(w, "\"}");
    write(w, "], ");
    ref result_type = rt::getattr(self, id<"_result_type">());
    ref extension = result_extension(call, result_type.get());
    ref setting = rt::getattr(self, id<"calculation_setting">());
    // The enumerations are sent by their value attribute, not by the member object.
    write_json(call, w, "\"calculation_setting\": ", rt::getattr(setting.get(), id<"value">()).get(), ", ");
    write_json(call, w, "\"xml_doc_name\": ", rt::getattr(self, id<"xml_doc_name">()).get(), ", ");
    write_json(call, w, "\"result_type\": ", rt::getattr(result_type.get(), id<"value">()).get(), ", ");
    write_json(call, w, "\"result_extension\": ", extension.get(), ", ");
    // This is the last piece, so the text after it is empty and no comma follows.
    write_json(call, w, "\"output_document\": ", rt::getattr(self, id<"_output_document">()).get(), "");
}

ref write_job_content(const rt::Call& call) {
    // w is the text writer that the job body is written to.
    auto [self, w] = call.args<2>();
    ref input = rt::getattr(self, id<"input_file">());
    ref definition = rt::getattr(self, id<"xml_def_file">());
    ref model = rt::getattr(self, id<"strux_model">());
    JobStreams streams;
    // If open fails, it closes what it had opened itself. Once open succeeds, with_cleanup closes
    // the streams whether the body succeeds or raises.
    streams.open(call, {input.get(), definition.get(), model.get()});
    with_cleanup([&] { write_job_body(call, self, w, streams); }, [&] { streams.close(); });
    return {};
}

// ---- results ------------------------------------------------------------------------------------

template <rt::fixed_string Key>
ref result(const rt::Call& call) {
    auto [self, as_file] = call.args<2>();
    // The result key is passed positionally and as_file by keyword, and _get_result's answer is
    // returned as it is.
    return rt::call_method<"_get_result">(self, {id<Key>(), as_file}, rt::names<"as_file">());
}

// Every result getter has the same signature: self, plus as_file with a default of False.
rt::Def result_method(const char* name, rt::Impl impl, const char* doc) {
    return rt::Def(name, {{"self"}, {"as_file", "bool", rt::boolean_value(false)}}, impl)
        .returns("Optional[Union[BytesIO, File]]")
        .doc(doc);
}

// ---- documentation ----------------------------------------------------------------------------

constexpr const char* kCalcSettingDoc = R"doc(
    Enumeration of calculation settings:

        - NONE: without any recalculation
        - NOC: no calculation
        - LIN: linear calculation; all calculated results that exist are deleted
        - NEL: nonlinear calculation
        - EIG: eigenfrequencies calculation
        - STB: stability calculation
        - INF: influence lines calculation
        - MOB: mobile loads calculation
        - TDA: TDA calculation
        - SLN: SLN calculation
        - PHA: phases calculation
        - NPH: nonlinear phases
        - CSS: recalculation of cross sections
        - NST: nonlinear stability
        - TID: test of input data, solver link only
    )doc";

constexpr const char* kResultTypeDoc = R"doc(
    Enumeration of result types:

        - NONE: nothing besides the output XML
        - MODEL: the updated Strux model (.esa) after the calculation
        - ENGINEERING_REPORT: the engineering report named by the analysis's output_document
    )doc";

constexpr const char* kAnalysisDoc = R"doc(
    Perform an analysis with Strux on the remote worker.

    Start the analysis with :meth:`execute` and a suitable time-out in seconds; fetch the output file
    afterwards with :meth:`get_xml_output_file`::

        input_file = BytesIO(...)
        xml_def_file = BytesIO(...)
        strux_model = BytesIO(...)
        analysis = StruxAnalysis(input_file=input_file, xml_def_file=xml_def_file, strux_model=strux_model)
        analysis.execute(timeout=600)
        output_file = analysis.get_xml_output_file()

    Besides the output XML file, the updated Strux model can be fetched with :meth:`get_updated_esa_model`
    when the analysis was made with ``result_type=ResultType.MODEL``, or the engineering report with
    :meth:`get_engineering_report` when it was made with ``result_type=ResultType.ENGINEERING_REPORT`` and
    an ``output_document`` that names the report.

    Exceptions that can be raised during the calculation:

        - :class:`ostrel.errors.ExecutionError`: generic error. The error message gives more information.
    )doc";

constexpr const char* kInitDoc = R"doc(
        :param input_file: Strux input file (.xml).
        :param xml_def_file: Strux input definition file (.def).
        :param strux_model: Strux model (.esa).
        :param calculation_setting: one of the calculation settings that Strux offers (see
            :class:`CalcSetting`).
        :param xml_doc_name: name of the XML I/O document to export.
        :param result_type: the type of output returned besides the output XML (see :class:`ResultType`).
        :param output_document: document name of the report to return; it must match the name of the
            report as defined in the .esa model exactly.

        :raises ValueError: when the engineering report is selected as ``result_type`` and no
            ``output_document`` is given.
        )doc";

constexpr const char* kOutputDoc = R"doc(
        Call after :meth:`execute`: the output XML file that Strux generated by the run.

        :returns: File when ``as_file`` is true, BytesIO otherwise.
        )doc";

constexpr const char* kModelDoc = R"doc(
        Call after :meth:`execute`: the updated Strux model file (.esa), which holds the data read into
        the model during the run.

        :returns: File when ``as_file`` is true, BytesIO otherwise.
        )doc";

constexpr const char* kReportDoc = R"doc(
        Call after :meth:`execute`: the engineering report (.pdf).

        :returns: File when ``as_file`` is true, BytesIO otherwise.
        )doc";

}  // namespace

const rt::Enumeration calc_setting{
    "CalcSetting",
    {{.name = "NONE", .text = "NONE"},
     {.name = "NOC", .text = "NOC"},
     {.name = "LIN", .text = "LIN"},
     {.name = "NEL", .text = "NEL"},
     {.name = "EIG", .text = "EIG"},
     {.name = "STB", .text = "STB"},
     {.name = "INF", .text = "INF"},
     {.name = "MOB", .text = "MOB"},
     {.name = "TDA", .text = "TDA"},
     {.name = "SLN", .text = "SLN"},
     {.name = "PHA", .text = "PHA"},
     {.name = "NPH", .text = "NPH"},
     {.name = "CSS", .text = "CSS"},
     {.name = "NST", .text = "NST"},
     {.name = "TID", .text = "TID"}},
    kCalcSettingDoc,
};

const rt::Enumeration result_type{
    "ResultType",
    {{.name = "NONE", .text = "XML"},
     {.name = "MODEL", .text = "MODEL"},
     {.name = "ENGINEERING_REPORT", .text = "ENGINEERING_REPORT"}},
    kResultTypeDoc,
};

const rt::Class strux_analysis{
    .name = "StruxAnalysis",
    .base = "ExternalProgram",
    .doc = kAnalysisDoc,
    .body = {
        rt::Attribute{"_multipart_job_content", rt::boolean_value(true)},
        rt::Def("__init__",
                {{"self"},
                 {"input_file", "Union[BytesIO, File]"},
                 {"xml_def_file", "Union[BytesIO, File]"},
                 {"strux_model", "Union[BytesIO, File]"},
                 {"calculation_setting", "CalcSetting", rt::expr("CalcSetting.LIN")},
                 {"xml_doc_name", "str", rt::text("output")},
                 {"*"},
                 {"result_type", "ResultType", rt::expr("ResultType.MODEL")},
                 {"output_document", "str", rt::text("")}},
                &analysis_init)
            .doc(kInitDoc)
            .super_call(),
        rt::Def("_handle_execution_error", {{"self"}, {"message", "str"}}, &handle_execution_error).returns("None"),
        rt::Def("get_xml_def_name", {{"input_file", "BinaryIO"}}, &get_xml_def_name).returns("str").staticmethod(),
        rt::Def("_write_job_content", {{"self"}, {"w", "TextIO"}}, &write_job_content).returns("None"),
        result_method("get_xml_output_file", &result<"output_xml">, kOutputDoc),
        result_method("get_updated_esa_model", &result<"esa_model">, kModelDoc),
        result_method("get_engineering_report", &result<"engineering_report">, kReportDoc),
    },
};

}  // namespace ostrel::strux
