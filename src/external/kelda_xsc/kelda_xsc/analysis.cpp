// KeldaXscAnalysis: one check of the cross-section program on the worker.

#include "classes.hpp"

#include <string_view>

namespace ostrel::kelda_xsc {

namespace {

constexpr const char* kClassDoc = R"doc(
    Runs one cross-section check of Kelda XSC on the worker.

    Call ``execute`` with a time-out in seconds to run the check, then ``get_output_file`` for the
    result file.

    Example::

        analysis = KeldaXscAnalysis(input_file)
        analysis.execute(timeout=600)
        output_file = analysis.get_output_file()

    Exceptions that can be raised during the calculation:

        - :class:`ostrel.errors.ExecutionError`: generic error of a failed calculation. The error
          message tells more.
    )doc";

// Both flags follow "*" in the signature, so they can only be given by keyword. The defaults
// described here are resolved in analysis_init, not in the signature, which declares None for
// both.
constexpr const char* kInitDoc = R"doc(
        :param input_file: the input file of the check (XML), for example as made by
            ``Model.generate_xml_input``.
        :param return_result_xml: ask the worker for the result file (XML); default True.
        :param return_xsc_file: ask the worker for the program's project file (.keldaXsc), made from
            the input file; default False.
        )doc";

constexpr const char* kOutputDoc = R"doc(
        Returns the result file of the check (XML, UTF-16 encoded).

        The file is only available when the analysis was made with ``return_result_xml`` true, and
        after ``execute`` has run.

        :param as_file: return a File when true, else a BytesIO (default).
        )doc";

constexpr const char* kXscDoc = R"doc(
        Returns the program's project file (.keldaXsc), converted from the input file.

        The file is only available when the analysis was made with ``return_xsc_file`` true, and after
        ``execute`` has run.

        :param as_file: return a File when true, else a BytesIO (default).
        )doc";

ref analysis_init(const rt::Call& call) {
    auto [self, input_file, return_result_xml, return_xsc_file] = call.args<4>();
    // The program name goes to ExternalProgram positionally. Only the version is passed by
    // keyword.
    ref program = rt::new_str("keldaxsc");
    // Version 1 only when return_xsc_file was left out (None). Any given value, even False,
    // selects 2: return_xsc_file=False gives version 2, while omitting it gives 1.
    ref version = rt::new_int(return_xsc_file == Py_None ? 1 : 2);
    call.call_super(id<"__init__">(), {program.get(), version.get()}, rt::names<"version">());
    set<"input_file">(self, input_file);
    // None stands for "not given" and becomes True. An explicit False, or any other value, is
    // stored unchanged.
    set<"_return_result_xml">(self, return_result_xml == Py_None ? Py_True : return_result_xml);
    // Any falsy value (None, False, 0) is stored as False. A truthy value is stored as given, so
    // return_xsc_file=1 is kept as 1.
    set<"_return_xsc_file">(self, rt::truth(return_xsc_file) ? return_xsc_file : Py_False);
    return {};
}

// The worker's messages that the analysis recognises, and the errors' texts.
struct Translation {
    // The worker's exact message. The match is whole-string, so any extra text misses the table.
    std::string_view message;
    // The text given to the ExecutionError raised for that message.
    const char* text;
};
// Four recognised messages. A message not listed here raises nothing in handle_execution_error.
constexpr Translation kErrorMap[] = {
    {"Ostrel Kelda link not found", "Ostrel Kelda Link not found, please check worker installation on server"},
    {"Missing input", "Input is missing, please check input file"},
    {"Failed creating model", "Kelda model cannot be generated, please check correctness of input file"},
    {"Failed calculation", "Kelda analysis cannot be completed, please check input, license and server"},
};

// Turns a known worker message into an ExecutionError carrying the friendlier text. The dictionary
// is rebuilt from kErrorMap on each call.
ref handle_execution_error(const rt::Call& call) {
    auto [self, message] = call.args<2>();
    // Looked up as a dictionary keyed by the messages looks it up.
    ref error_map = rt::check(PyDict_New());
    for (const Translation& t : kErrorMap) {
        ref key = rt::new_str(t.message);
        ref text = rt::new_str(t.text);
        rt::check(PyDict_SetItem(error_map.get(), key.get(), text.get()));
    }
    // PyDict_GetItemWithError gives a borrowed reference. It returns NULL both for a missing key
    // (no error set) and for a failed lookup, such as an unhashable message (error set). The next
    // lines tell these two cases apart.
    ref text = ref::borrow(PyDict_GetItemWithError(error_map.get(), message));
    // An unknown message yields None here with no error. Only a failed lookup leaves with the
    // pending error.
    if (!text) {
        if (PyErr_Occurred()) rt::raise();
        return {};
    }
    // ExecutionError is looked up in the module globals at call time, so rebinding that global
    // changes the class raised.
    ref error_class = call.global<"ExecutionError">();
    ref error = rt::call(error_class.get(), text.get());
    // Repeats the check that a raise statement makes on an object that is not an exception
    // instance, with the same TypeError text.
    if (!PyExceptionInstance_Check(error.get())) rt::raise(PyExc_TypeError, "exceptions must derive from BaseException");
    // Raised as a raise statement raises it: the error being handled becomes its context.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
    // Leaves with the error set just above, as rt::raise() does after the failed lookup.
    rt::raise();
}

// Builds the job from the stored input file. A BytesIO is read with getvalue; anything else must
// offer getvalue_binary. The bytes are base64 encoded and then decoded to text, so b"ab" becomes
// "YWI=".
ref generate_job_content(const rt::Call& call) {
    PyObject* self = call[0];
    ref input_file = get<"input_file">(self);
    ref bytes_io = call.global<"BytesIO">();
    ref data = rt::check(PyObject_IsInstance(input_file.get(), bytes_io.get()))
                   ? call_method<"getvalue">(input_file.get(), {})
                   : call_method<"getvalue_binary">(input_file.get(), {});
    ref encoded = call_method<"b64encode">(call.global<"base64">().get(), {data.get()});
    ref body = call_method<"decode">(encoded.get(), {});
    // The flags as analysis_init normalised them, passed on unchanged.
    ref return_result_xml = get<"_return_result_xml">(self);
    ref return_xsc_file = get<"_return_xsc_file">(self);
    ref job_content = call.global<"_JobContent">();
    // All three fields go to _JobContent by keyword.
    return rt::call_vector(job_content.get(), {body.get(), return_result_xml.get(), return_xsc_file.get()},
                           rt::names<"body", "return_result_xml", "return_xsc_file">());
}

// A result of the worker under `Key`, available when the flag `Flag` is true.
template <fixed_string Flag, fixed_string Key>
ref result_file(const rt::Call& call, const char* unavailable) {
    auto [self, as_file] = call.args<2>();
    // The flag is read from the instance as stored by __init__. By default the result XML is
    // available and the project file is not, so get_kelda_xsc_file raises ValueError unless
    // return_xsc_file was given truthy.
    if (!rt::truth(get<Flag>(self).get())) rt::raise(PyExc_ValueError, unavailable);
    // Key names the worker's result field and is passed positionally. as_file goes by keyword, so
    // a BytesIO or a File comes back as _get_result decides.
    return call_method<"_get_result">(self, {id<Key>(), as_file}, rt::names<"as_file">());
}

// Reads the "body" result, guarded by _return_result_xml.
ref get_output_file(const rt::Call& call) {
    return result_file<"_return_result_xml", "body">(
        call, "The result file is not available when 'return_result_xml' = False");
}

// Reads the "kelda_xsc_body" result, guarded by _return_xsc_file.
ref get_kelda_xsc_file(const rt::Call& call) {
    return result_file<"_return_xsc_file", "kelda_xsc_body">(
        call, "The xsc file is not available when 'return_xsc_file' = False");
}

}  // namespace

// The "*" entries make the two __init__ flags and each getter's as_file keyword-only. input_file
// is the only positional argument.
const rt::Class analysis{
    .name = "KeldaXscAnalysis",
    .base = "ExternalProgram",
    .doc = kClassDoc,
    .body = {
        rt::Def("__init__",
                {{"self"},
                 {"input_file", "Union[BytesIO, File]"},
                 {"*"},
                 {"return_result_xml", "bool", rt::none},
                 {"return_xsc_file", "bool", rt::none}},
                &analysis_init)
            .doc(kInitDoc)
            .super_call(),
        rt::Def("_handle_execution_error", {{"self"}, {"message", "str"}}, &handle_execution_error).returns("None"),
        rt::Def("_generate_job_content", {{"self"}}, &generate_job_content).returns("_JobContent"),
        rt::Def("get_output_file", {{"self"}, {"*"}, {"as_file", "bool", rt::boolean_value(false)}},
                &get_output_file)
            .returns("Optional[Union[BytesIO, File]]")
            .doc(kOutputDoc),
        rt::Def("get_kelda_xsc_file", {{"self"}, {"*"}, {"as_file", "bool", rt::boolean_value(false)}},
                &get_kelda_xsc_file)
            .returns("Optional[Union[BytesIO, File]]")
            .doc(kXscDoc),
    },
};

}  // namespace ostrel::kelda_xsc
