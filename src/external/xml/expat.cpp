#include "expat.hpp"

#include "runtime/names.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ostrel::expat {

namespace {

// Whether the parser that runs on this thread gets no more memory: set by
// `SubsetGuard::on_doctype`, cleared when `parse_part` returns. Nothing else
// runs on the thread in between, so no other parser's memory is cut off.
thread_local bool cut_off = false;

void* guarded_malloc(std::size_t size) { return cut_off ? nullptr : PyMem_RawMalloc(size); }
void* guarded_realloc(void* p, std::size_t size) { return cut_off ? nullptr : PyMem_RawRealloc(p, size); }
void guarded_free(void* p) { PyMem_RawFree(p); }

const XML_Memory_Handling_Suite guarded_memory{&guarded_malloc, &guarded_realloc, &guarded_free};

// The part in which the check feeds a long piece grows up to this size.
constexpr std::size_t kLargestPart = std::size_t{1} << 30;

constexpr const char* kRefusal = "internal DTD subset not allowed";

}  // namespace

const PyExpat_CAPI& api() {
    static const PyExpat_CAPI* table = nullptr;
    if (!table) {
        // The table lives as long as its capsule: the capsule is kept (its reference never
        // released), so that a parser freed at exit after the interpreter has let go of the
        // module (a stream left in a reference cycle) still frees through a live table.
        ref module = rt::check(PyImport_ImportModule("pyexpat"));
        ref capsule = rt::getattr(module.get(), "expat_CAPI");
        auto* found = static_cast<const PyExpat_CAPI*>(PyCapsule_GetPointer(capsule.get(), PyExpat_CAPSULE_NAME));
        if (!found) rt::raise();
        if (std::strcmp(found->magic, PyExpat_CAPI_MAGIC) != 0 ||
            static_cast<std::size_t>(found->size) < sizeof(PyExpat_CAPI))
            rt::raise(PyExc_ImportError, "pyexpat.expat_CAPI does not match the interface this module was built for");
        capsule.release();
        table = found;
    }
    return *table;
}

Parser new_parser(void* user_data) {
    const auto& a = api();
    Parser parser(a.ParserCreate_MM(nullptr, &guarded_memory, "}"));
    if (!parser) {
        PyErr_NoMemory();
        rt::raise();
    }
    a.SetUserData(parser.get(), user_data);
    a.SetUnknownEncodingHandler(parser.get(), a.DefaultUnknownEncodingHandler, nullptr);
    return parser;
}

bool parse_part(XML_Parser parser, const char* data, std::size_t size, bool final) {
    struct Restore {
        ~Restore() { cut_off = false; }
    } restore;
    if (size > static_cast<std::size_t>(INT_MAX)) rt::raise(PyExc_OverflowError, "size does not fit in an int");
    return api().Parse(parser, data, static_cast<int>(size), final) != XML_STATUS_ERROR;
}

ref parse_error(PyObject* type, int code, XML_Size line, XML_Size column, const char* message) {
    if (!message) message = api().ErrorString(static_cast<XML_Error>(code));
    ref text = rt::check(PyUnicode_FromFormat("%s: line %zd, column %zd", message, static_cast<Py_ssize_t>(line),
                                              static_cast<Py_ssize_t>(column)));
    ref error = rt::call(type, text.get());
    rt::setattr(error.get(), rt::id<"code">(), rt::new_int(code).get());
    rt::setattr(error.get(), rt::id<"position">(),
                rt::tuple(rt::new_int(static_cast<long long>(line)), rt::new_int(static_cast<long long>(column))).get());
    return error;
}

void raise_parse_error(PyObject* type, XML_Parser parser) {
    const auto& a = api();
    ref error = parse_error(type, a.GetErrorCode(parser), a.GetErrorLineNumber(parser), a.GetErrorColumnNumber(parser),
                            nullptr);
    PyErr_SetObject(type, error.get());
    rt::raise();
}

void SubsetGuard::on_doctype(XML_Parser parser, int has_internal_subset) noexcept {
    if (!has_internal_subset || refused) return;
    refused = true;
    line = api().GetErrorLineNumber(parser);
    column = api().GetErrorColumnNumber(parser);
    cut_off = true;
}

void SubsetGuard::raise_refusal(PyObject* parse_error_type) const {
    ref error = parse_error(parse_error_type, XML_ERROR_ABORTED, line, column, kRefusal);
    PyErr_SetObject(parse_error_type, error.get());
    rt::raise();
}

// ---- the check before the element tree's parser ------------------------------------------------

PrologCheck::PrologCheck() : parser_(new_parser(this)) {
    api().SetStartDoctypeDeclHandler(parser_.get(), &PrologCheck::on_doctype);
    api().SetElementHandler(parser_.get(), &PrologCheck::on_start, nullptr);
}

void PrologCheck::on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int has_internal_subset) {
    auto* check = static_cast<PrologCheck*>(user);
    check->guard_.on_doctype(check->parser_.get(), has_internal_subset);
}

void PrologCheck::on_start(void* user, const XML_Char*, const XML_Char**) { static_cast<PrologCheck*>(user)->done_ = true; }

bool PrologCheck::feed(PyObject* piece) {
    if (guard_.refused) return false;
    with_bytes(parser_.get(), piece, [&](const char* data, std::size_t size) {
        while (size && !done_) {
            const std::size_t part = std::min(size, part_);
            const bool ok = parse_part(parser_.get(), data, part, false);
            if (guard_.refused) return;
            if (!ok) {
                // The element tree's parser meets the same error and reports it, unless the
                // encoding lookup raised: that error is the one the element tree raises too.
                done_ = true;
                if (PyErr_Occurred()) rt::raise();
            }
            data += part;
            size -= part;
            part_ = std::min(part_ * 2, kLargestPart);
        }
    });
    if (guard_.refused || done_) parser_.reset();
    return !guard_.refused;
}

// ---- a stream checked on its way to the element tree ---------------------------------------------

namespace {

struct CheckedStreamObject {
    PyObject_HEAD
    PyObject* file;
    PyObject* element_tree;
    PrologCheck* check;
    // A read is under way. The file's read, and taking the bytes of what it gave (`__buffer__`, an
    // encoding's lookup), run Python code: a read of this stream from there is refused, so that the
    // check is neither fed nor deleted while it is checking a piece.
    bool reading;
};

CheckedStreamObject* as_stream(PyObject* o) { return reinterpret_cast<CheckedStreamObject*>(o); }

PyObject* stream_read(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return rt::entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
        CheckedStreamObject* s = as_stream(self);
        if (s->reading) rt::raise(PyExc_ValueError, "checked stream re-entered: read while a read of it is under way");
        s->reading = true;
        struct Done {
            CheckedStreamObject* s;
            ~Done() { s->reading = false; }
        } done{s};
        ref file = ref::borrow(s->file);
        ref element_tree = ref::borrow(s->element_tree);
        ref read = rt::getattr(file.get(), rt::id<"read">());
        ref piece = rt::check(PyObject_Vectorcall(read.get(), args, static_cast<std::size_t>(nargs), kwnames));
        if (s->check) {
            s->check->check(piece.get(), [&] {
                return rt::getattr(element_tree.get(), rt::id<"ParseError">());
            });
            if (s->check->done()) delete std::exchange(s->check, nullptr);
        }
        return piece.release();
    });
}

// Whatever else is asked of the stream is the file's own.
PyObject* stream_getattro(PyObject* self, PyObject* name) {
    PyObject* found = PyObject_GenericGetAttr(self, name);
    if (found || !PyErr_ExceptionMatches(PyExc_AttributeError)) return found;
    PyErr_Clear();
    return PyObject_GetAttr(as_stream(self)->file, name);
}

int stream_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(as_stream(self)->file);
    Py_VISIT(as_stream(self)->element_tree);
    return 0;
}

int stream_clear(PyObject* self) {
    Py_CLEAR(as_stream(self)->file);
    Py_CLEAR(as_stream(self)->element_tree);
    return 0;
}

void stream_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    stream_clear(self);
    delete std::exchange(as_stream(self)->check, nullptr);
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyMethodDef stream_methods[] = {
    {"read", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&stream_read)),
     METH_FASTCALL | METH_KEYWORDS, "The file's read, its result checked before the parser gets it."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot stream_slots[] = {
    {Py_tp_methods, stream_methods},
    {Py_tp_getattro, reinterpret_cast<void*>(&stream_getattro)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&stream_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&stream_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&stream_clear)},
    {0, nullptr},
};

PyType_Spec stream_spec = {
    "ostrel.checked_stream",
    sizeof(CheckedStreamObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    stream_slots,
};

}  // namespace

ref checked_stream(PyObject* file, PyObject* element_tree) {
    auto check = std::make_unique<PrologCheck>();
    PyTypeObject* type = rt::type_of<stream_spec>();
    ref stream = rt::check(reinterpret_cast<PyObject*>(PyObject_GC_New(CheckedStreamObject, type)));
    CheckedStreamObject* s = as_stream(stream.get());
    s->file = Py_NewRef(file);
    s->element_tree = Py_NewRef(element_tree);
    s->check = check.release();
    s->reading = false;
    PyObject_GC_Track(stream.get());
    return stream;
}

}  // namespace ostrel::expat
