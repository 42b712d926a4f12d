// The XML parser of the interpreter's `pyexpat` module, reached through the
// table of entry points that the module publishes as a capsule, and what the
// readers of the programs' XML files build on it.
//
// The declarations below are the parts of the parser's public interface that
// the capsule's table names; `pyexpat.h` expects them to be in place.
#pragma once

#include "runtime/ref.hpp"

#include <cstddef>
#include <memory>

extern "C" {
typedef struct XML_ParserStruct* XML_Parser;
typedef char XML_Char;
typedef char XML_LChar;
typedef unsigned long XML_Size;

enum XML_Status { XML_STATUS_ERROR = 0, XML_STATUS_OK = 1, XML_STATUS_SUSPENDED = 2 };
enum XML_Error {
    XML_ERROR_NONE = 0,
    XML_ERROR_UNDEFINED_ENTITY = 11,
    XML_ERROR_ABORTED = 35,
    XML_ERROR_FORCE_INT = 0x7fffffff
};

typedef struct {
    void* (*malloc_fcn)(std::size_t size);
    void* (*realloc_fcn)(void* ptr, std::size_t size);
    void (*free_fcn)(void* ptr);
} XML_Memory_Handling_Suite;

typedef struct {
    int map[256];
    void* data;
    int (*convert)(void* data, const char* s);
    void (*release)(void* data);
} XML_Encoding;

typedef void (*XML_StartElementHandler)(void* user_data, const XML_Char* name, const XML_Char** atts);
typedef void (*XML_EndElementHandler)(void* user_data, const XML_Char* name);
typedef void (*XML_CharacterDataHandler)(void* user_data, const XML_Char* s, int len);
typedef void (*XML_CommentHandler)(void* user_data, const XML_Char* data);
typedef void (*XML_DefaultHandler)(void* user_data, const XML_Char* s, int len);
typedef void (*XML_StartNamespaceDeclHandler)(void* user_data, const XML_Char* prefix, const XML_Char* uri);
typedef void (*XML_EndNamespaceDeclHandler)(void* user_data, const XML_Char* prefix);
typedef void (*XML_ProcessingInstructionHandler)(void* user_data, const XML_Char* target, const XML_Char* data);
typedef int (*XML_UnknownEncodingHandler)(void* handler_data, const XML_Char* name, XML_Encoding* info);
typedef void (*XML_StartDoctypeDeclHandler)(void* user_data, const XML_Char* doctype_name, const XML_Char* sysid,
                                            const XML_Char* pubid, int has_internal_subset);
}

#include <pyexpat.h>

namespace ostrel::expat {

namespace rt = ostrel::rt;
using rt::ref;

// The capsule's table, checked once and kept with its capsule for the life of
// the process.
const PyExpat_CAPI& api();

struct ParserDeleter {
    void operator()(XML_Parser p) const noexcept { api().ParserFree(p); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

// A parser as the element tree makes one: "}" between a namespace and a
// local name, encodings that the parser does not know taken from the
// interpreter's codecs, `user_data` handed to every handler. Its memory comes
// through `SubsetGuard`, which can cut it off.
Parser new_parser(void* user_data);

// The largest piece handed to the parser at once; a longer one goes in parts
// of this size, as the interpreter's own parser module feeds it.
inline constexpr std::size_t kMaxPart = std::size_t{1} << 20;

// Parses one part (its size must fit in an int). Returns false when the parser
// failed; an error that a handler or the encoding lookup raised is then still
// set in the interpreter.
bool parse_part(XML_Parser parser, const char* data, std::size_t size, bool final);

// The bytes of a piece that a stream gave, as the element tree feeds them to
// its parser: a text as UTF-8 (the parser told so before each piece), anything
// else through the buffer interface. `f(data, size)` sees them while they are
// held.
template <class F>
void with_bytes(XML_Parser parser, PyObject* piece, F&& f) {
    if (PyUnicode_Check(piece)) {
        Py_ssize_t size = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(piece, &size);
        if (!utf8) rt::raise();
        api().SetEncoding(parser, "utf-8");
        f(utf8, static_cast<std::size_t>(size));
        return;
    }
    Py_buffer view;
    rt::check(PyObject_GetBuffer(piece, &view, PyBUF_SIMPLE));
    std::unique_ptr<Py_buffer, decltype(&PyBuffer_Release)> release(&view, &PyBuffer_Release);
    f(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
}

// The parser's error, worded and filled in as the element tree reports it:
// an instance of `type` with `code` and `position`.
ref parse_error(PyObject* type, int code, XML_Size line, XML_Size column, const char* message);

// Raises the error at which the parser stopped.
[[noreturn]] void raise_parse_error(PyObject* type, XML_Parser parser);

// Refuses a document whose document type declaration has an internal subset.
// The programs' files carry none, and the entities that one can declare are
// expanded by the parser recursively, without bound. The handler of the
// declaration's start (`on_doctype`) runs before anything in the subset has
// been read: for a subset, it cuts the parser's memory off until the current
// `parse_part` returns, so that no entity can be declared any more and the
// parser stops at once with an error of its own; the caller then raises the
// refusal instead (`raise_refusal`). The handler runs no Python code.
struct SubsetGuard {
    bool refused = false;
    XML_Size line = 0;
    XML_Size column = 0;

    void on_doctype(XML_Parser parser, int has_internal_subset) noexcept;
    [[noreturn]] void raise_refusal(PyObject* parse_error_type) const;
};

// The check that a document handed to the element tree's own parser has no
// internal subset, made on the same bytes before that parser gets them: from
// the start of the document up to the start of its root element (or the
// first error of the document, which that parser then reports itself).
class PrologCheck {
public:
    PrologCheck();

    // Checks the next piece of the document (a text or a bytes-like object;
    // anything else is left to the element tree). `parse_error_type` gives the
    // class of the error that refuses the document, asked for only then.
    template <class ErrorType>
    void check(PyObject* piece, ErrorType parse_error_type) {
        if (done_) return;
        if (!PyUnicode_Check(piece) && !PyObject_CheckBuffer(piece)) return;
        if (feed(piece)) return;
        ref type = parse_error_type();
        guard_.raise_refusal(type.get());
    }

    bool done() const noexcept { return done_; }

private:
    // Whether the piece passed; false when the document is refused.
    bool feed(PyObject* piece);
    static void on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int has_internal_subset);
    static void on_start(void* user, const XML_Char*, const XML_Char**);

    Parser parser_;
    SubsetGuard guard_;
    bool done_ = false;
    // The parser may read on past the root element's start up to the end of
    // the part it was given: parts start small and grow, so that what the
    // check parses beyond the prolog stays within the prolog's own size.
    std::size_t part_ = 1 << 14;
};

// A stream that hands what `file.read` gives through a `PrologCheck`, for the
// element tree's incremental parser; everything else of it is `file`'s own.
// The error that refuses a document is `element_tree.ParseError`.
ref checked_stream(PyObject* file, PyObject* element_tree);

}  // namespace ostrel::expat
