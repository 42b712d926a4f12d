// The XML parser of the interpreter's `pyexpat` module, reached through the
// table of entry points that the module publishes as a capsule.
//
// The declarations below are the parts of the parser's public interface that
// the capsule's table names; `pyexpat.h` expects them to be in place.
#pragma once

#include "runtime/ref.hpp"

#include <cstddef>

extern "C" {
typedef struct XML_ParserStruct* XML_Parser;
typedef char XML_Char;
typedef char XML_LChar;
typedef unsigned long XML_Size;

enum XML_Status { XML_STATUS_ERROR = 0, XML_STATUS_OK = 1, XML_STATUS_SUSPENDED = 2 };
enum XML_Error { XML_ERROR_NONE = 0, XML_ERROR_UNDEFINED_ENTITY = 11, XML_ERROR_FORCE_INT = 0x7fffffff };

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

namespace ostrel::strux {

// The capsule's table, checked once and kept for the life of the process.
const PyExpat_CAPI& expat();

}  // namespace ostrel::strux
