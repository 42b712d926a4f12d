// The analysis mocks of ostrel.testing: what their files share.
//
// A factory keeps the values that a test supplies for an analysis's result
// methods, mostly in `unittest.mock.Mock` objects (one per method, or one per
// key in a table), and returns a decorator over the mocked methods that stand
// in for those result methods. A mocked method takes its item from the Mock,
// turns a used-up sequence into the exhaustion error and checks the item
// against `as_file`.
#pragma once

#include "testing.hpp"

#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

namespace ostrel::testing::analysis {

// ---- the factories, in the order the module binds them ---------------------------------------------

extern const rt::Def mock_strux_analysis;
extern const rt::Def mock_dsettlement_analysis;
extern const rt::Def mock_dsheetpiling_analysis;
extern const rt::Def mock_dstability_analysis;
extern const rt::Def mock_dgeostability_analysis;
extern const rt::Def mock_dfoundations_analysis;
extern const rt::Def mock_grlweap_analysis;
extern const rt::Def mock_kelda_xsc_analysis;
extern const rt::Def mock_robot_analysis;
extern const rt::Def mock_axisvm_analysis;
extern const rt::Def mock_generic_type_analysis;
extern const rt::Def mock_generic_analysis;
extern const rt::Def mock_calvex_analysis;
extern const rt::Def mock_dynamo_analysis;
extern const rt::Def mock_python_type_analysis;
extern const rt::Def mock_python_analysis;
extern const rt::Def mock_etabs_analysis;
extern const rt::Def mock_plaxis_analysis;
extern const rt::Def mock_revit_analysis;
extern const rt::Def mock_sap2000_analysis;
extern const rt::Def mock_tekla_analysis;
extern const rt::Def mock_excel;
extern const rt::Def mock_rfem_analysis;

// ---- the frame --------------------------------------------------------------------------------------

// `mock.Mock(return_value=value)`: every call returns `value` itself.
ref returning(const rt::Call& call, PyObject* value);
// `mock.Mock(side_effect=value)`: the standard library's side effect.
ref stepping(const rt::Call& call, PyObject* value);

// The values that a parameter takes as one value rather than as a source of items.
enum class Single : std::uint8_t {
    file,           // File
    file_or_bytes,  // File, then BytesIO
    file_or_text,   // File, then StringIO
    dict,           // dict
    cell,           // str, int, float, bool
};

bool is_single(const rt::Call& call, PyObject* value, Single kind);

// The Mock of a supplied value: `returning` for a single value, else `stepping`.
ref held(const rt::Call& call, PyObject* value, Single kind);

// Fills `table` from a true mapping `values`: a new dict of `held` Mocks,
// built from `values.items()` in order, then merged with one `update`. A
// false `values` leaves the table as it is.
void fill(const rt::Call& call, PyObject* table, PyObject* values, Single kind);

// `collections.defaultdict(<a new `default_factory`>)`, then `fill`ed from `values`.
ref keyed_table(const rt::Call& call, const rt::Def& default_factory, PyObject* values, Single kind);

// `File.from_data('')` and `BytesIO(b'')`: new empty objects.
ref empty_file(const rt::Call& call);
ref empty_stream(const rt::Call& call);

// Behaviour of the default values' nested functions.
ref default_file(const rt::Call& call);        // lambda as_file: an empty File when as_file, else an empty BytesIO
ref default_file_only(const rt::Call& call);   // lambda: an empty File
ref default_none_mock(const rt::Call& call);   // lambda: mock.Mock(return_value=None)

// lambda: mock.Mock(side_effect=<a new `Inner`>), the default factory of a table.
template <const rt::Def& Inner>
ref default_stepping_mock(const rt::Call& call) {
    ref inner = rt::make_nested(call, Inner, {});
    return stepping(call, inner.get());
}

// A factory's Mock for a file parameter: a `default_file` function as the side
// effect for None, else `held`.
ref file_mock(const rt::Call& call, PyObject* value, const rt::Def& default_function, Single kind);

// "Mocked '<entry>' returns object of type <class>, whereas code expects type
// '<expected>' (<entry>(as_file=True|False))"
[[noreturn]] void raise_mismatch(PyObject* entry, PyObject* value, const char* expected, bool as_file);

// How a mocked method checks its item against `as_file` (taken by truth value).
enum class Check : std::uint8_t {
    none,
    file_or_bytes,  // a File when as_file is true; no File otherwise, the message naming 'BytesIO'
    file_or_text,   // the same, the message naming 'StringIO'
};

// One mocked result method. It captures the value that the test supplied for
// it, then its Mock or the table of Mocks it looks its key up in.
struct Method {
    const char* owner;  // the class named in the exhaustion error
    const char* entry;  // the result method's name
    int key = -1;       // the argument slot of the key into the table (-1: one Mock, no table)
    int key_size = 1;   // how many slots make the key (more than one: their tuple)
    int as_file = -1;   // the argument slot of `as_file` (-1: the Mock is called without arguments)
    Check check = Check::none;
    bool guard_lookup = false;  // whether a StopIteration of the key look-up counts as exhaustion too
};

ref answer(const rt::Call& call, const Method& method);

template <const Method& M>
ref answer(const rt::Call& call) {
    return answer(call, M);
}

// `decorator(func)` of the factories that copy the test's metadata onto the
// wrapper: `functools.wraps(func)`, then a new `Wrapper`, then the one applied
// to the other.
ref decorate_wrapped(const rt::Call& call, const rt::Def& wrapper);

template <const rt::Def& Wrapper>
ref decorate_wrapped(const rt::Call& call) {
    return decorate_wrapped(call, Wrapper);
}

// `wrapper(*args, **kwargs)` of the shared factories: calls the runner that it
// captured after the test function.
ref hand_off_held(const rt::Call& call);

// ---- declarations -------------------------------------------------------------------------------

using Where = std::source_location;

// A `lambda` of the given parameters (no annotations).
inline rt::Def lambda_def(const char* qualname, std::vector<rt::Param> params, rt::Impl impl,
                          Where where = Where::current()) {
    return rt::Def("<lambda>", std::move(params), impl, where).qualname(qualname);
}

// `name(*, as_file: bool = False) -> Union[BytesIO, File]`: a mocked file method.
inline rt::Def file_method_def(const char* name, const char* qualname, std::vector<const char*> captures,
                               rt::Impl impl, Where where = Where::current()) {
    return rt::Def(name, {{"*"}, {"as_file", "bool", rt::boolean_value(false)}}, impl, where)
        .returns("Union[BytesIO, File]")
        .qualname(qualname)
        .captures(std::move(captures));
}

// `name() -> <returns>`: a mocked method without arguments.
inline rt::Def plain_method_def(const char* name, const char* qualname, const char* returns,
                                std::vector<const char*> captures, rt::Impl impl, Where where = Where::current()) {
    return rt::Def(name, {}, impl, where).returns(returns).qualname(qualname).captures(std::move(captures));
}

// The documentation of a public factory: what it mocks, an example, the rules
// on values (`defaults`: what None gives, "... is returned") and one line per
// parameter, the return value of the method `owner.<parameter>`.
std::string factory_doc(const char* mocked, const char* example, const char* defaults, const char* owner,
                        std::initializer_list<const char*> parameters);

}  // namespace ostrel::testing::analysis
