// The model document of a check model, its JSON encoder, and the exchange with
// the template service that turns it into the program's input file.

#include "classes.hpp"

#include "runtime/exceptions.hpp"

namespace ostrel::kelda_xsc {

namespace {

// The pairs (class name, object) of the model's list `List`, in its order.
template <fixed_string List>
ref pairs_of(PyObject* self) {
    // Builds a new list each time rather than handing out the model's own list. The items are read
    // through the iterator protocol, so any iterable attribute is accepted.
    ref list = get<List>(self);
    ref pairs = rt::check(PyList_New(0));
    ref iterator = rt::check(PyObject_GetIter(list.get()));
    // PyIter_Next returns null both at the end and on an error. The check after the loop tells the
    // two apart.
    while (ref item = ref::steal(PyIter_Next(iterator.get()))) {
        // The name is that of the item's own type. For example, an item of type CheckMember1D
        // gives the pair ("CheckMember1D", item).
        ref class_name = get<"__name__">(reinterpret_cast<PyObject*>(Py_TYPE(item.get())));
        rt::check(PyList_Append(pairs.get(), rt::tuple(class_name, item).get()));
    }
    if (PyErr_Occurred()) rt::raise();
    return pairs;
}

// ---- _EnumEncoder --------------------------------------------------------------------------------

// The base encoder's hook first; for what it refuses, an enumeration member's
// value or the object's own written form.
ref encoder_default(const rt::Call& call) {
    auto [self, o] = call.args<2>();
    try {
        // json.JSONEncoder.default is tried first. Only its TypeError falls through to the
        // fallbacks below; any other error propagates unchanged.
        return call.call_super(id<"default">(), {o});
    } catch (const rt::python_error&) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw;
    }
    // Taking the raised TypeError out empties the error indicator, so the fallback calls below
    // start with no pending error.
    ref refused = ref::steal(PyErr_GetRaisedException());
    rt::Handling handling(refused.get());
    ref enumeration = call.global<"Enum">();
    // Enumeration members are encoded as their value. Every other object must offer _serialize,
    // and the encoder encodes whatever that returns in turn, so nested objects are serialized
    // recursively.
    if (rt::check(PyObject_IsInstance(o, enumeration.get()))) return get<"value">(o);
    return call_method<"_serialize">(o, {});
}

constexpr const char* kEncoderDoc = "JSON encoder that serialises enumeration values automatically.";

}  // namespace

// ---- _Model._serialize and generate_xml_input ----------------------------------------------------

ref serialize_model(const rt::Call& call) {
    // Each model list becomes (class name, object) pairs. The whole dictionary then goes through
    // json.dumps with _EnumEncoder and back through json.loads. The returned document therefore
    // holds only plain JSON values: tuples come back as lists, enumeration members as their
    // values, and other objects as their _serialize output.
    PyObject* self = call[0];
    ref document = rt::check(PyDict_New());
    auto put = [&](PyObject* key, const ref& value) { rt::check(PyDict_SetItem(document.get(), key, value.get())); };
    put(id<"mat_concrete_list">(), pairs_of<"_mat_concrete_list">(self));
    put(id<"mat_reinforcement_list">(), pairs_of<"_mat_reinforcement_list">(self));
    put(id<"cross_section_list">(), pairs_of<"_cross_section_list">(self));
    put(id<"reinforced_cross_section_list">(), pairs_of<"_reinforced_cross_section_list">(self));
    put(id<"check_member_list">(), pairs_of<"_check_member_list">(self));
    put(id<"check_section_list">(), pairs_of<"_check_section_list">(self));
    put(id<"attribute_list">(), pairs_of<"_attribute_list">(self));
    put(id<"project_data">(), get<"_project_data">(self));
    put(id<"code_settings">(), get<"_code_settings">(self));

    ref json = call.global<"json">();
    ref encoder = call.global<"_EnumEncoder">();
    // The encoder class is given as the keyword cls, which is how json.dumps takes a custom
    // encoder.
    ref text = call_method<"dumps">(json.get(), {document.get(), encoder.get()}, rt::names<"cls">());
    return call_method<"loads">(json.get(), {text.get()});
}

// The request body carries the serialized document as JSON text, UTF-8 encoded, gzip-compressed
// and then base64-encoded into an ASCII string. The reply's input_file is undone in reverse order,
// base64 and then gzip, which gives the input file as bytes.
ref generate_xml_input(const rt::Call& call) {
    auto [self, as_file] = call.args<2>();
    ref document = call_method<"_serialize">(self, {});

    ref json = call.global<"json">();
    ref text = call_method<"dumps">(json.get(), {document.get()});
    ref data = call_method<"encode">(text.get(), {});
    ref compressed = call_method<"compress">(call.global<"gzip">().get(), {data.get()});
    ref encoded = call_method<"b64encode">(call.global<"base64">().get(), {compressed.get()});
    ref payload = call_method<"decode">(encoded.get(), {});

    ref body = rt::check(PyDict_New());
    rt::check(PyDict_SetItem(body.get(), id<"input">(), payload.get()));
    ref endpoint = rt::new_str("fillkeldaxsctemplate/v3/jobs/");
    ref timeout = rt::new_int(60);
    ref post = call.global<"_post_on_addon_endpoint">();
    ref reply;
    try {
        // The endpoint and body are passed by position and the 60 by the keyword timeout.
        reply = rt::call_vector(post.get(), {endpoint.get(), body.get(), timeout.get()}, rt::names<"timeout">());
    } catch (const rt::python_error&) {
        ref failure = ref::steal(PyErr_GetRaisedException());
        rt::Handling handling(failure.get());
        ref internal_error = call.global<"InternalError">();
        // Only InternalError is replaced. It becomes a plain Exception with a message for the
        // user, chained from the original error. Any other error is put back and rethrown as it
        // was.
        if (!PyErr_GivenExceptionMatches(failure.get(), internal_error.get())) {
            // The indicator was emptied when the error was taken out. It must be restored before
            // the rethrow, or the caller would see an exception with no Python error set.
            PyErr_SetRaisedException(failure.release());
            throw;
        }
        ref message = rt::new_str("Input file could not be generated, please check your model");
        rt::raise_message_from(PyExc_Exception, message.get(), failure.get());
    }

    ref item = rt::check(PyObject_GetItem(reply.get(), id<"input_file">()));
    ref packed = call_method<"b64decode">(call.global<"base64">().get(), {item.get()});
    ref input_file = call_method<"decompress">(call.global<"gzip">().get(), {packed.get()});
    // A true as_file wraps the bytes with File.from_data. Otherwise the bytes are returned as an
    // in-memory BytesIO stream that starts at position zero.
    if (rt::truth(as_file)) {
        ref file = call.global<"File">();
        return call_method<"from_data">(file.get(), {input_file.get()});
    }
    ref bytes_io = call.global<"BytesIO">();
    return rt::call(bytes_io.get(), input_file.get());
}

const rt::Class enum_encoder{
    .name = "_EnumEncoder",
    .base = "json.JSONEncoder",
    .doc = kEncoderDoc,
    .body = {
        rt::Def("default", {{"self"}, {"o", "Any"}}, &encoder_default).returns("Any").super_call(),
    },
};

}  // namespace ostrel::kelda_xsc
