// mock_ParamsFromFile and mock_View: controller methods that only the
// platform calls, made callable directly in a test.

#include "testing.hpp"

namespace ostrel::testing {

namespace {

// The entry of `frames` (what `inspect.stack()` returned) at `index`, counting
// none of the modules' own bodies: the functions run without a frame of their
// own where a call skips the body, and the count must not depend on the path
// that a call took. IndexError (the sequence's own) when the stack is too short.
ref stack_entry(PyObject* frames, Py_ssize_t index) {
    const Py_ssize_t size = PyObject_Length(frames);
    if (size < 0) rt::raise();
    Py_ssize_t at = 0;
    for (; at < size; ++at) {
        ref entry = rt::check(PySequence_GetItem(frames, at));
        ref frame = rt::check(PySequence_GetItem(entry.get(), 0));
        ref code = rt::getattr(frame.get(), id<"f_code">());
        if (!rt::is_body(code.get()) && index-- == 0) break;
    }
    return rt::check(PySequence_GetItem(frames, at));
}

// The module that defines the controller and the module of the code that
// calls the factory's caller, then the decorator over both.
template <const rt::Def& Decorator>
ref factory(const rt::Call& call) {
    PyObject* controller = call[0];
    ref sys = call.global<"sys">();
    ref modules = rt::getattr(sys.get(), id<"modules">());
    ref module_name = rt::getattr(controller, id<"__module__">());
    ref controller_module = rt::check(PyObject_GetItem(modules.get(), module_name.get()));

    ref cast = call.global<"cast">();
    ref types = call.global<"types">();
    ref module_type = rt::getattr(types.get(), id<"ModuleType">());
    ref inspect = call.global<"inspect">();
    ref getmodule = rt::getattr(inspect.get(), id<"getmodule">());
    ref stack = rt::getattr(inspect.get(), id<"stack">());
    ref frames = rt::check(PyObject_CallNoArgs(stack.get()));
    ref outer = stack_entry(frames.get(), 1);
    ref frame = rt::check(PySequence_GetItem(outer.get(), 0));
    ref module = rt::call(getmodule.get(), frame.get());
    ref testing_module = rt::call(cast.get(), module_type.get(), module.get());
    if (assertions_enabled && testing_module.get() == Py_None) rt::raise_value(PyExc_AssertionError);
    return rt::make_nested(call, Decorator, {controller_module.get(), testing_module.get()});
}

const std::vector<const char*> kModules{"controller_module", "testing_module"};

const rt::Def params_from_file_wrapper = wrapper_def("mock_ParamsFromFile.<locals>.decorator.<locals>.wrapper",
                                                     &hand_off_to<"_mock_ParamsFromFile">, kModules);
const rt::Def params_from_file_decorator =
    decorator_def("mock_ParamsFromFile.<locals>.decorator", &decorate<params_from_file_wrapper>, kModules);

const rt::Def view_wrapper =
    wrapper_def("mock_View.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_View">, kModules);
const rt::Def view_decorator = decorator_def("mock_View.<locals>.decorator", &decorate<view_wrapper>, kModules);

constexpr const char* kParamsFromFileDoc = R"doc(
    Decorator for a unit test that calls a controller method marked with the ``ParamsFromFile``
    decorator directly, with a ``File``, and receives the method's own result.

    Example::

        class TestMyController(unittest.TestCase):

            @mock_ParamsFromFile(MyController)
            def test_process_file(self):
                file = File.from_data('line 1\nline 2')
                params = MyController().process_file(file)
                self.assertDictEqual(params, {'lines': 2})

    :param controller: the controller class whose ``ParamsFromFile`` decorator is mocked.
    )doc";

constexpr const char* kViewDoc = R"doc(
    Decorator for a unit test that calls a controller's view method (a method marked with a view
    decorator, such as ``DataView``) directly, with ``params=``, and receives the method's own result.

    Example::

        class TestMyController(unittest.TestCase):

            @mock_View(MyController)
            def test_data_view(self):
                params = mock_params({'length': 4.5}, MyParametrization)
                result = MyController().data_view(params=params)
                self.assertEqual(result['length'], 4.5)

    :param controller: the controller class whose view decorators are mocked.
    )doc";

}  // namespace

const rt::Def mock_params_from_file =
    rt::Def("mock_ParamsFromFile", {{"controller", "Type[OstrelController]"}}, &factory<params_from_file_decorator>)
        .returns("Callable")
        .doc(kParamsFromFileDoc);

const rt::Def mock_view = rt::Def("mock_View", {{"controller", "Type[OstrelController]"}}, &factory<view_decorator>)
                              .returns("Callable")
                              .doc(kViewDoc);

}  // namespace ostrel::testing
