// _ostrel_probe: declarations that exercise the shared runtime, each mirrored
// by the same Python code in tests/runtime_mirror.py so that the tests can
// compare the two side by side.

#include "runtime/function.hpp"
#include "runtime/klass.hpp"
#include "runtime/module.hpp"

namespace {

namespace rt = ostrel::rt;
using rt::ref;

// Returns its bound arguments as a tuple, in code-variable order.
ref echo_impl(const rt::Call& call) {
    // PyTuple_SET_ITEM steals a reference and the call's arguments are only lent, so each one is
    // given its own new reference with Py_NewRef before it goes into the tuple of call.size()
    // slots.
    ref t = rt::check(PyTuple_New(static_cast<Py_ssize_t>(call.size())));
    for (std::size_t i = 0; i < call.size(); ++i)
        PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), Py_NewRef(call[i]));
    return t;
}

// Calls its first argument, then returns its bound arguments.
ref call_back_impl(const rt::Call& call) {
    // The callback's result is dropped, and the tuple that comes back still holds the callback
    // itself as its first item.
    rt::call(call[0]);
    return echo_impl(call);
}

ref helper_impl(const rt::Call& call) {
    // The name is looked up in the call's globals when the function runs, so rebinding helper in
    // the module changes what use_helper passes x to.
    ref helper = call.global<"helper">();
    return rt::call(helper.get(), call[0]);
}

ref add_impl(const rt::Call& call) {
    // The captured n goes on the left of the addition, so make_adder(3)(4) gives 3 + 4 = 7.
    return rt::check(PyNumber_Add(call.captured(0).get(), call[0]));
}

// This qualname matches the one make_adder_impl passes, and the single capture name lines up with
// the one-element captured array built there.
const rt::Def add_def = rt::Def("add", {{"x", "int"}}, &add_impl)
                            .returns("int")
                            .qualname("make_adder.<locals>.add")
                            .captures({"n"});

ref make_adder_impl(const rt::Call& call) {
    // Slot order must follow the captures list of add_def, so slot 0 is make_adder's n.
    PyObject* captured[] = {call[0]};
    return rt::make_function(add_def, {.globals = call.globals(),
                                       .module_name = rt::id<"_ostrel_probe">(),
                                       .qualname = rt::id<"make_adder.<locals>.add">(),
                                       .captured = captured});
}

ref count_impl(const rt::Call& call) {
    // The built-in range is called with n and an iterator over it is returned, so count(3) yields
    // 0, 1 and 2.
    ref range = rt::call(reinterpret_cast<PyObject*>(&PyRange_Type), call[0]);
    return rt::check(PyObject_GetIter(range.get()));
}

ref shape_init(const rt::Call& call) {
    // The three values come out in parameter order, with self first.
    auto [self, name, kind] = call.args<3>();
    rt::setattr(self, rt::id<"name">(), name);
    rt::setattr(self, rt::id<"kind">(), kind);
    return {};
}

ref shape_describe(const rt::Call& call) {
    ref name = rt::getattr(call[0], rt::id<"name">());
    // %S formats the result of str() on the name, so the attribute need not be a string.
    return rt::check(PyUnicode_FromFormat("shape %S", name.get()));
}

ref square_init(const rt::Call& call) {
    auto [self, name, side, kind] = call.args<4>();
    // Only name and kind are passed up, and side is set once the base initializer has returned.
    call.call_super(rt::id<"__init__">(), {name, kind});
    rt::setattr(self, rt::id<"side">(), side);
    return {};
}

ref fresh_init(const rt::Call& call) {
    auto [self, side] = call.args<2>();
    ref base_init = call.super(rt::id<"__init__">());
    ref name = rt::new_str("fresh");
    // The second positional goes to Square's side parameter and kind keeps its default, so Fresh()
    // builds a square named fresh with side 1.0.
    rt::call(base_init.get(), name.get(), side);
    return {};
}

ref square_area(const rt::Call& call) {
    ref side = rt::getattr(call[0], rt::id<"side">());
    // The area is side times side, so a side of 2.0 gives 4.0.
    return rt::check(PyNumber_Multiply(side.get(), side.get()));
}

ref square_describe(const rt::Call& call) {
    ref base = call.super(rt::id<"describe">());
    ref text = rt::call(base.get());
    // %U needs a str, which Shape.describe gives, so a square named a yields "shape a square".
    return rt::check(PyUnicode_FromFormat("%U square", text.get()));
}

// Serves only as the body of the abstract Shape.area property, which Square overrides.
ref unreachable(const rt::Call&) { return {}; }

ref items_impl(const rt::Call& call) {
    // Index 1 is n, because index 0 is self for this method.
    ref range = rt::call(reinterpret_cast<PyObject*>(&PyRange_Type), call[1]);
    return rt::check(PyObject_GetIter(range.get()));
}

// Parameters after the bare "*" are keyword-only, and the annotations are given as strings.
const rt::Def echo = rt::Def("echo",
                             {{"a"},
                              {"b", "int"},
                              {"c", nullptr, rt::text("x")},
                              {"*"},
                              {"d"},
                              {"e", "float", rt::real(2.5)}},
                             &echo_impl)
                         .returns("tuple")
                         .doc("Echoes its arguments.");
const rt::Def collect = rt::Def("collect", {{"a"}, {"*args"}, {"k", nullptr, rt::none}, {"**kwargs"}}, &echo_impl);
const rt::Def star_only = rt::Def("star_only", {{"*args", "str"}, {"**kwargs", "dict"}}, &echo_impl);
const rt::Def no_args = rt::Def("no_args", {}, &echo_impl);
const rt::Def three = rt::Def("three", {{"a"}, {"b"}, {"c"}, {"*"}, {"d"}, {"e"}, {"f"}}, &echo_impl);
const rt::Def one = rt::Def("one", {{"a"}}, &echo_impl);
const rt::Def two_defaults = rt::Def("two_defaults", {{"a", nullptr, rt::none}, {"b", nullptr, rt::none}}, &echo_impl);
const rt::Def same_defaults = rt::Def("same_defaults", {{"x", nullptr, rt::none}, {"y", nullptr, rt::none}}, &echo_impl);
const rt::Def call_back =
    rt::Def("call_back", {{"callback"}, {"a", nullptr, rt::none}, {"*"}, {"b", nullptr, rt::none}}, &call_back_impl);
const rt::Def use_helper = rt::Def("use_helper", {{"x"}}, &helper_impl);
const rt::Def make_adder = rt::Def("make_adder", {{"n", "int"}}, &make_adder_impl);
const rt::Def count = rt::Def("count", {{"n"}}, &count_impl).generator();

const rt::Class shape{
    .name = "Shape",
    .base = "ABC",
    .doc = "A shape.",
    .body = {
        rt::Enumeration{"Kind", {{"ROUND", 0}, {"SQUARE", 1}, {"OTHER", 7, "int"}}, "Kinds of shape."},
        rt::Def("__init__", {{"self"}, {"name", "str"}, {"kind", "'Shape.Kind'", rt::expr("Kind.ROUND")}},
                &shape_init),
        rt::Def("area", {{"self"}}, &unreachable).returns("float").abstract().property().doc(" The area. "),
        rt::Def("describe", {{"self"}}, &shape_describe).returns("str").abstract(),
    },
};

const rt::Class square{
    .name = "Square",
    .base = "Shape",
    .body = {
        rt::Def("__init__",
                {{"self"},
                 {"name", "str"},
                 {"side", "float"},
                 {"kind", "'Shape.Kind'", rt::expr_call("Shape.Kind", 1)}},
                &square_init)
            .super_call(),
        rt::Def("area", {{"self"}}, &square_area).returns("float").property(),
        rt::Def("describe", {{"self"}}, &square_describe).returns("str").super_call(),
    },
};

const rt::Class plain{
    .name = "Plain",
    .body = {
        rt::Attribute{"label", rt::text("plain")},
        rt::Def("echo", {{"self"}, {"a"}, {"b", nullptr, rt::integer(1)}}, &echo_impl),
        rt::Def("items", {{"self"}, {"n"}}, &items_impl).generator(),
    },
};

// A class statement carried out at each call.
const rt::Class fresh{
    .name = "Fresh",
    .base = "Square",
    .body = {
        rt::Enumeration{"Mode", {{"ON", 1}, {"OFF", 0}}},
        rt::Def("__init__", {{"self"}, {"side", "float", rt::real(1.0)}}, &fresh_init).super_call(),
    },
};

// The class is built from the fresh description on every call, in the caller's scope, so each call
// returns a newly made class.
ref new_class_impl(const rt::Call& call) { return rt::make_class(fresh, rt::scope_of(call)); }

const rt::Def new_class = rt::Def("new_class", {}, &new_class_impl);

void body(rt::Loader& load) {
    // These imports come first because the classes below use ABC as a base, rely on abstract
    // methods and declare enumerations.
    load.import_from("abc", {"ABC", "abstractmethod"});
    load.import_from("enum", {"Enum"});
    for (const rt::Def* def : {&echo, &collect, &star_only, &no_args, &three, &one, &two_defaults, &same_defaults,
                               &call_back, &use_helper, &make_adder, &count})
        load.define_function(*def);
    // Shape is defined before Square, since Square names Shape as its base and uses Shape.Kind for
    // its default.
    load.define_class(shape);
    load.define_class(square);
    load.define_class(plain);
    load.define_function(new_class);
}

rt::Module probe{"_ostrel_probe", "_ostrel_probe", body};

}  // namespace

// Python looks for this entry point, named after the module, when it imports the extension.
PyMODINIT_FUNC PyInit__ostrel_probe() { return probe.init(); }
