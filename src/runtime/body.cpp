#include "body.hpp"

#include "exceptions.hpp"
#include "names.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ostrel::rt {

namespace {

// What the instructions of a body depend on: how many parameters and cells it
// hands over, and whether it is a generator's. Names, counts of each kind of
// parameter and flags are filled in per declaration.
struct Shape {
    Py_ssize_t parameters;
    Py_ssize_t free;  // captured variables and __class__
    bool generator;
    auto operator<=>(const Shape&) const = default;
};

// The source of a body of `shape`: the parameters a0, a1, ... (all by
// position), the free variables c000, c001, ... (the compiler orders free
// variables by name); the behaviour is the constant 0, replaced later. A
// generator's body hands on the items of the behaviour's iterator one by one
// at a `yield` of its own: it does not delegate to the iterator (`yield
// from`), so that `throw` meets the generator as it meets any generator
// function's `yield`.
std::string body_source(const Shape& s) {
    std::string params, args, frees;
    for (Py_ssize_t i = 0; i < s.parameters; ++i) params += (i ? ", a" : "a") + std::to_string(i);
    for (Py_ssize_t i = 0; i < s.free; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "c%03zd", i);
        frees += (i ? " = " : "") + std::string(name);
        args += ", " + std::string(name);
    }
    const std::string call = "0(" + params + args + ")";
    const std::string indent = s.free ? " " : "";
    const std::string def = indent + "def f(" + params + "):" +
                            (s.generator ? "\n" + indent + " for item in " + call + ": yield item\n"
                                         : " return " + call + "\n");
    return s.free ? "def o():\n " + frees + " = None\n" + def : def;
}

// Adds to a line table `units` code units that have no location, or that lie
// on the first line without columns: entries of up to eight units.
void add_line_run(std::string& table, Py_ssize_t units, bool located) {
    for (; units > 0; units -= 8) {
        const Py_ssize_t length = std::min<Py_ssize_t>(units, 8);
        table += static_cast<char>(0x80 | (located ? 13 : 15) << 3 | (length - 1));
        if (located) table += '\0';  // the line: no change
    }
}

ref bytes_of(const std::string& s) { return check(PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()))); }

// The names of the parameters of a body: a0, a1, ...
std::vector<PyObject*> parameter_names(Py_ssize_t count) {
    std::vector<PyObject*> names;
    for (Py_ssize_t i = 0; i < count; ++i) names.push_back(intern(("a" + std::to_string(i)).c_str()));
    return names;
}

PyObject* code_named(PyObject* container, const char* name) {
    PyObject* consts = reinterpret_cast<PyCodeObject*>(container)->co_consts;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(consts); ++i) {
        PyObject* c = PyTuple_GET_ITEM(consts, i);
        if (PyCode_Check(c) && PyUnicode_CompareWithASCIIString(reinterpret_cast<PyCodeObject*>(c)->co_name, name) == 0)
            return c;
    }
    raise_format(PyExc_SystemError, "no code object '%s' in a compiled body", name);
}

// The compiler's body of `shape`.
ref compile_body(const Shape& shape) {
    // Calling a constant draws a SyntaxWarning, which is of no concern here.
    ref warnings = check(PyImport_ImportModule("warnings"));
    ref catch_warnings = getattr(warnings.get(), "catch_warnings");
    ref ignore = new_str("ignore");
    ref manager = call_vector(catch_warnings.get(), {ignore.get()}, names<"action">());
    ref module;
    with_block(manager.get(), [&](PyObject*) {
        module = check(Py_CompileString(body_source(shape).c_str(), "<ostrel>", Py_file_input));
    });
    ref code = ref::borrow(shape.free ? code_named(code_named(module.get(), "o"), "f") : code_named(module.get(), "f"));
    PyObject* consts = reinterpret_cast<PyCodeObject*>(code.get())->co_consts;
    if (PyTuple_GET_SIZE(consts) != 2 || PyTuple_GET_ITEM(consts, 0) != Py_None ||
        !PyLong_CheckExact(PyTuple_GET_ITEM(consts, 1)))
        raise(PyExc_SystemError, "unexpected constants in a compiled body");
    return code;
}

// A line table that puts every instruction of `code` that has a location on
// its first line, without columns, as if its source were one line.
ref one_line_table(PyObject* code) {
    std::string table;
    ref ranges = check(PyObject_CallMethod(code, "co_lines", nullptr));
    ref it = check(PyObject_GetIter(ranges.get()));
    while (ref range = ref::steal(PyIter_Next(it.get()))) {
        const Py_ssize_t start = PyLong_AsSsize_t(PyTuple_GET_ITEM(range.get(), 0));
        const Py_ssize_t end = PyLong_AsSsize_t(PyTuple_GET_ITEM(range.get(), 1));
        add_line_run(table, (end - start) / 2, PyTuple_GET_ITEM(range.get(), 2) != Py_None);
    }
    if (PyErr_Occurred()) raise();
    return bytes_of(table);
}

// The compiler's body of a generator of `shape`, on one line. Its loop
// variable is named so that it cannot be a parameter's name.
ref generator_body(const Shape& shape) {
    ref code = compile_body(shape);
    std::vector<PyObject*> varnames = parameter_names(shape.parameters);
    varnames.push_back(intern(".item"));
    return replace_code(code.get(), {{"co_linetable", one_line_table(code.get())}, {"co_varnames", name_tuple(varnames)}});
}

// The bodies of functions that are no generators, assembled from the
// instructions of one compiled body rather than compiled each (compiling is
// what importing a module would spend most of its time on):
//
//     [COPY_FREE_VARS f]  RESUME 0  PUSH_NULL  LOAD_CONST 1  LOAD_FAST 0 ... n-1
//     LOAD_DEREF n ... n+f-1  CALL n+f (and its cache)  RETURN_VALUE
//
// every instruction but the first on the first line, as the compiler lays
// out `def f(a0, ...): return 0(a0, ..., c000, ...)`.
class Assembler {
public:
    Assembler() : model_(compile_body({1, 1, false})) {
        ref bytes = check(PyCode_GetCode(reinterpret_cast<PyCodeObject*>(model_.get())));
        const auto* code = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(bytes.get()));
        const Py_ssize_t units = PyBytes_GET_SIZE(bytes.get()) / 2;
        auto unit = [&](Py_ssize_t i, std::uint8_t& op, int arg) {
            op = code[2 * i];
            return code[2 * i + 1] == arg;
        };
        caches_ = units - 8;
        bool expected = caches_ >= 0 && unit(0, copy_free_vars_, 1) && unit(1, resume_, 0) && unit(2, push_null_, 0) &&
                        unit(3, load_const_, 1) && unit(4, load_fast_, 0) && unit(5, load_deref_, 1) &&
                        unit(6, call_, 2) && unit(units - 1, return_value_, 0);
        for (Py_ssize_t i = 7; expected && i < units - 1; ++i) expected = code[2 * i] == 0 && code[2 * i + 1] == 0;
        if (!expected) raise(PyExc_SystemError, "unexpected instructions in a compiled body");
    }

    ref body(const Shape& s) const {
        const Py_ssize_t handed = s.parameters + s.free;
        if (handed > 255) raise(PyExc_SystemError, "too many parameters and captured variables");
        std::string code;
        auto emit = [&](std::uint8_t op, Py_ssize_t arg) {
            code += static_cast<char>(op);
            code += static_cast<char>(arg);
        };
        if (s.free) emit(copy_free_vars_, s.free);
        const std::size_t located = code.size() / 2;
        emit(resume_, 0);
        emit(push_null_, 0);
        emit(load_const_, 1);
        for (Py_ssize_t i = 0; i < s.parameters; ++i) emit(load_fast_, i);
        for (Py_ssize_t i = 0; i < s.free; ++i) emit(load_deref_, s.parameters + i);
        emit(call_, handed);
        code.append(static_cast<std::size_t>(2 * caches_), '\0');
        emit(return_value_, 0);

        // Locations: none for COPY_FREE_VARS, then the first line without columns.
        std::string lines;
        add_line_run(lines, static_cast<Py_ssize_t>(located), false);
        add_line_run(lines, static_cast<Py_ssize_t>(code.size() / 2 - located), true);

        std::vector<PyObject*> freevars;
        for (Py_ssize_t i = 0; i < s.free; ++i) freevars.push_back(intern(("c" + std::to_string(i)).c_str()));
        return replace_code(
            model_.get(),
            {{"co_code", bytes_of(code)},
             {"co_linetable", bytes_of(lines)},
             {"co_stacksize", new_int(handed + 2)},
             {"co_argcount", new_int(s.parameters)},
             {"co_nlocals", new_int(s.parameters)},
             {"co_varnames", name_tuple(parameter_names(s.parameters))},
             {"co_freevars", name_tuple(freevars)}});
    }

private:
    ref model_;
    Py_ssize_t caches_ = 0;
    std::uint8_t copy_free_vars_ = 0, resume_ = 0, push_null_ = 0, load_const_ = 0, load_fast_ = 0, load_deref_ = 0,
                 call_ = 0, return_value_ = 0;
};

}  // namespace

ref replace_code(PyObject* code, std::initializer_list<std::pair<const char*, ref>> changes) {
    ref kwargs = check(PyDict_New());
    for (const auto& [key, value] : changes) check(PyDict_SetItemString(kwargs.get(), key, value.get()));
    ref replace = getattr(code, id<"replace">());
    ref empty = check(PyTuple_New(0));
    return call_with_keywords(replace.get(), empty.get(), kwargs.get());
}

PyObject* body_code(Py_ssize_t parameters, Py_ssize_t free, bool generator) {
    const Shape shape{parameters, free, generator};
    static std::map<Shape, PyObject*> bodies;
    static const Assembler* assembler = nullptr;
    if (auto it = bodies.find(shape); it != bodies.end()) return it->second;
    if (!shape.generator && !assembler) assembler = new Assembler;
    ref code = shape.generator ? generator_body(shape) : assembler->body(shape);
    bodies.emplace(shape, code.get());
    return code.release();
}

}  // namespace ostrel::rt
