// The model document (`_serialize`) and the exchange with the template
// service that turns it into the program's input files (`generate_xml_input`).
//
// The document is what JSON writing (each object written through its own
// `_serialize()`) and reading back make of the model's collections. It is made
// directly, value by value, as that round trip would make it; a value that the
// direct way does not cover (an error on the way, a mapping of a derived type,
// a cycle, deep nesting) hands the whole document to the round trip itself,
// so the result and every error are the JSON module's own.

#include "model.hpp"

#include <cmath>
#include <vector>

namespace ostrel::strux {

namespace {

// ---- the document before writing ---------------------------------------------------------------

// A new list of the concrete material updates whose part equals `member_name`
// of `Concrete.ECPart`, the member looked up for each object.
ref concrete_of_part(const rt::Call& call, PyObject* updates, PyObject* member_name) {
    ref out = rt::check(PyList_New(0));
    ref iterator = rt::check(PyObject_GetIter(updates));
    while (ref item = ref::steal(PyIter_Next(iterator.get()))) {
        ref part = rt::getattr(item.get(), id<"ec_part">());
        ref concrete = call.global<"Concrete">();
        ref parts = rt::getattr(concrete.get(), id<"ECPart">());
        ref member = rt::getattr(parts.get(), member_name);
        if (rt::truth(rt::check(PyObject_RichCompare(part.get(), member.get(), Py_EQ)).get()))
            rt::check(PyList_Append(out.get(), item.get()));
    }
    if (PyErr_Occurred()) rt::raise();
    return out;
}

// A new list of the cross sections that are (or are not) numerical ones.
ref cross_sections_of_kind(const rt::Call& call, PyObject* sections, bool numerical) {
    ref out = rt::check(PyList_New(0));
    ref iterator = rt::check(PyObject_GetIter(sections));
    while (ref item = ref::steal(PyIter_Next(iterator.get()))) {
        ref kind = call.global<"NumericalCrossSection">();
        if ((rt::check(PyObject_IsInstance(item.get(), kind.get())) == 1) == numerical)
            rt::check(PyList_Append(out.get(), item.get()));
    }
    if (PyErr_Occurred()) rt::raise();
    return out;
}

// The keys of the document that hold a collection of the same name, in document order.
constexpr Collection listed_before_planes[] = {
    Collection::nodes, Collection::beams, Collection::cross_links, Collection::arbitrary_profiles,
    Collection::hinges_on_beam, Collection::sections_on_beam,
};
constexpr Collection listed_from_planes[] = {
    Collection::planes, Collection::open_slabs, Collection::internal_edges, Collection::rigid_arms,
    Collection::point_supports, Collection::point_supports_line, Collection::line_supports_line,
    Collection::line_supports_surface, Collection::surface_supports, Collection::hinges_on_plane,
    Collection::load_cases, Collection::load_groups, Collection::load_combinations,
    Collection::nonlinear_load_combinations, Collection::result_classes, Collection::point_loads_node,
    Collection::point_loads, Collection::point_moments_node, Collection::line_loads,
    Collection::line_moments_on_beam, Collection::line_moments_on_plane, Collection::line_force_surface_list,
    Collection::surface_loads, Collection::thermal_loads, Collection::thermal_surface_loads,
    Collection::free_surface_loads, Collection::free_line_loads, Collection::free_point_loads,
    Collection::integration_strips, Collection::averaging_strips, Collection::sections_on_plane,
};

// The key of a collection: its attribute name without the underscore.
PyObject* key_of(Collection c) {
    static PyObject* keys[collection_count] = {};
    PyObject*& key = keys[static_cast<std::size_t>(c)];
    if (!key) key = rt::intern(PyUnicode_AsUTF8(attribute_of(c)) + 1);
    return key;
}

void put(PyObject* dict, PyObject* key, PyObject* value) { rt::check(PyDict_SetItem(dict, key, value)); }

// The dictionary of the 49 keys, holding the model's own objects.
ref gather(const rt::Call& call) {
    PyObject* self = call[0];
    ref doc = rt::check(PyDict_New());
    ref concrete = collection(self, Collection::concrete_materials);
    put(doc.get(), id<"concrete_en1992_1_1">(), concrete_of_part(call, concrete.get(), id<"GENERAL">()).get());
    put(doc.get(), id<"concrete_en1992_2">(), concrete_of_part(call, concrete.get(), id<"BRIDGES">()).get());
    put(doc.get(), id<"layers">(), rt::getattr(self, id<"layers">()).get());
    for (Collection c : {Collection::nonlinear_functions, Collection::subsoils, Collection::orthotropy_objects,
                         Collection::selections})
        put(doc.get(), key_of(c), collection(self, c).get());
    ref sections = collection(self, Collection::cross_sections);
    put(doc.get(), id<"cross_sections">(), cross_sections_of_kind(call, sections.get(), false).get());
    sections = collection(self, Collection::cross_sections);
    put(doc.get(), id<"numerical_cross_sections">(), cross_sections_of_kind(call, sections.get(), true).get());
    for (Collection c : listed_before_planes) put(doc.get(), key_of(c), collection(self, c).get());
    for (Collection c : listed_from_planes) put(doc.get(), key_of(c), collection(self, c).get());
    put(doc.get(), id<"mesh_setup">(), rt::getattr(self, id<"_mesh_setup">()).get());
    put(doc.get(), id<"solver_setup">(), rt::getattr(self, id<"_solver_setup">()).get());
    put(doc.get(), id<"project_data">(), rt::getattr(self, id<"_project_data">()).get());
    return doc;
}

// ---- the JSON round trip, made directly ----------------------------------------------------------

// Thrown where the direct way stops; the round trip itself takes over.
struct not_direct {};

class RoundTrip {
public:
    ref value(PyObject* o) {
        if (o == Py_None || o == Py_True || o == Py_False) return ref::borrow(o);
        PyTypeObject* type = Py_TYPE(o);
        if (type == &PyUnicode_Type || type == &PyLong_Type) return ref::borrow(o);
        if (type == &PyFloat_Type) return real(o);
        if (type == &PyList_Type || type == &PyTuple_Type) return sequence(o);
        if (type == &PyDict_Type) return mapping(o);
        if (PyUnicode_Check(o)) return rt::check(PyUnicode_FromObject(o));
        if (PyLong_Check(o)) return integer_text_value(o);
        if (PyFloat_Check(o)) return real(o);
        if (PyList_Check(o) || PyTuple_Check(o)) return sequence(o);
        if (PyDict_Check(o)) throw not_direct{};
        return written(o);
    }

private:
    static constexpr std::size_t max_depth = 64;

    // Containers being written, outermost first: what finds a cycle.
    std::vector<PyObject*> open_;

    struct Open {
        RoundTrip& trip;
        Open(RoundTrip& t, PyObject* o) : trip(t) {
            if (t.open_.size() >= max_depth) throw not_direct{};
            for (PyObject* seen : t.open_)
                if (seen == o) throw not_direct{};
            t.open_.push_back(o);
        }
        ~Open() { trip.open_.pop_back(); }
    };

    // NaN comes back as the plain NaN; every other float as its own value.
    static ref real(PyObject* o) {
        const double v = PyFloat_AS_DOUBLE(o);
        if (std::isnan(v)) return rt::new_float(std::nan(""));
        if (Py_IS_TYPE(o, &PyFloat_Type)) return ref::borrow(o);
        return rt::new_float(v);
    }

    // An integer of a derived type is written as the integer's digits.
    static ref integer_text_value(PyObject* o) {
        ref digits = rt::check(PyLong_Type.tp_repr(o));
        return rt::check(PyLong_FromUnicodeObject(digits.get(), 10));
    }

    ref sequence(PyObject* o) {
        Open guard(*this, o);
        const bool is_list = PyList_Check(o);
        ref out = rt::check(PyList_New(0));
        for (Py_ssize_t i = 0; i < (is_list ? PyList_GET_SIZE(o) : PyTuple_GET_SIZE(o)); ++i) {
            ref item = ref::borrow(is_list ? PyList_GET_ITEM(o, i) : PyTuple_GET_ITEM(o, i));
            rt::check(PyList_Append(out.get(), value(item.get()).get()));
        }
        return out;
    }

    // A key as JSON writes it and reads it back: always text.
    static ref key(PyObject* k) {
        if (PyUnicode_CheckExact(k)) return ref::borrow(k);
        if (PyUnicode_Check(k)) return rt::check(PyUnicode_FromObject(k));
        if (PyFloat_Check(k)) {
            const double v = PyFloat_AS_DOUBLE(k);
            if (std::isnan(v)) return rt::new_str("NaN");
            if (std::isinf(v)) return rt::new_str(v > 0 ? "Infinity" : "-Infinity");
            return rt::check(PyFloat_Type.tp_repr(k));
        }
        if (k == Py_True) return rt::new_str("true");
        if (k == Py_False) return rt::new_str("false");
        if (k == Py_None) return rt::new_str("null");
        if (PyLong_Check(k)) return rt::check(PyLong_Type.tp_repr(k));
        throw not_direct{};
    }

    ref mapping(PyObject* o) {
        Open guard(*this, o);
        ref items = rt::check(PyDict_Items(o));
        ref out = rt::check(PyDict_New());
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
            PyObject* pair = PyList_GET_ITEM(items.get(), i);
            ref k = key(PyTuple_GET_ITEM(pair, 0));
            ref v = value(PyTuple_GET_ITEM(pair, 1));
            rt::check(PyDict_SetItem(out.get(), k.get(), v.get()));
        }
        return out;
    }

    // An object that JSON cannot write itself: what its `_serialize()` returns.
    ref written(PyObject* o) {
        Open guard(*this, o);
        ref form = rt::check(PyObject_CallMethodNoArgs(o, id<"_serialize">()));
        return value(form.get());
    }
};

// The default hook of the JSON writer: `o._serialize()`.
ref write_object(const rt::Call& call) { return rt::check(PyObject_CallMethodNoArgs(call[0], id<"_serialize">())); }

const rt::Def& default_hook() {
    static const rt::Def def = rt::Def("default", {{"o"}}, &write_object);
    return def;
}

// json.loads(json.dumps(doc, default=<hook>))
ref round_trip(const rt::Call& call, PyObject* doc) {
    ref module_name = rt::lookup_global(call.globals(), nullptr, id<"__name__">());
    ref hook = rt::make_function(default_hook(), {.globals = call.globals(),
                                                  .module_name = module_name.get(),
                                                  .qualname = id<"Model._serialize.<locals>.default">()});
    ref json = call.global<"json">();
    ref dumps = rt::getattr(json.get(), id<"dumps">());
    ref text = rt::call_vector(dumps.get(), {doc, hook.get()}, rt::names<"default">());
    ref loads = rt::getattr(json.get(), id<"loads">());
    return rt::call(loads.get(), text.get());
}

ref model_serialize(const rt::Call& call) {
    ref doc = gather(call);
    try {
        return RoundTrip().value(doc.get());
    } catch (const not_direct&) {
    } catch (const rt::python_error&) {
        PyErr_Clear();
    }
    return round_trip(call, doc.get());
}

// ---- the exchange ------------------------------------------------------------------------------

// `module.<attribute>(*args)` for a module of the namespace.
template <fixed_string Module, fixed_string Attribute>
ref call_module(const rt::Call& call, std::initializer_list<PyObject*> args) {
    ref module = call.global<Module>();
    ref function = rt::getattr(module.get(), id<Attribute>());
    return rt::call_vector(function.get(), args);
}

// The payload text: the document as JSON, UTF-8, gzip, Base64, as text.
ref payload_of(const rt::Call& call, PyObject* doc) {
    ref text = call_module<"json", "dumps">(call, {doc});
    ref data = rt::check(PyUnicode_AsUTF8String(text.get()));
    ref packed = call_module<"gzip", "compress">(call, {data.get()});
    ref encoded = call_module<"base64", "b64encode">(call, {packed.get()});
    return rt::check(PyUnicode_FromEncodedObject(encoded.get(), "utf-8", "strict"));
}

// Posts the request; an InternalError of the service becomes the plain
// Exception that the app sees, with the InternalError as its cause.
ref post(const rt::Call& call, PyObject* payload) {
    ref body = rt::check(PyDict_New());
    put(body.get(), id<"input">(), payload);
    ref endpoint = rt::new_str("fillstruxtemplate/v10/jobs/");
    ref timeout = rt::new_int(60);
    ref service = call.global<"_post_on_addon_endpoint">();
    PyObject* args[] = {nullptr, endpoint.get(), body.get(), timeout.get()};
    PyObject* reply = PyObject_Vectorcall(service.get(), args + 1, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                          rt::names<"timeout">());
    if (reply) return ref::steal(reply);
    ref failure = ref::steal(PyErr_GetRaisedException());
    ref internal = call.global<"InternalError">();
    if (!PyErr_GivenExceptionMatches(failure.get(), internal.get())) {
        PyErr_SetRaisedException(failure.release());
        rt::raise();
    }
    ref message = rt::new_str("Input file could not be generated, please check your model");
    ref error = rt::call(PyExc_Exception, message.get());
    PyException_SetContext(error.get(), ref(failure).release());
    PyException_SetCause(error.get(), failure.release());
    PyErr_SetRaisedException(error.release());
    rt::raise();
}

// The bytes of a reply item: Base64, then gzip.
ref unpacked(const rt::Call& call, PyObject* reply, const char* key) {
    ref k = rt::new_str(key);
    ref item = rt::check(PyObject_GetItem(reply, k.get()));
    ref packed = call_module<"base64", "b64decode">(call, {item.get()});
    return call_module<"gzip", "decompress">(call, {packed.get()});
}

ref file_of(PyObject* reply, const char* key) {
    ref k = rt::new_str(key);
    ref method = rt::getattr(reply, id<"get_value_as_file">());
    return rt::call_vector(method.get(), {k.get(), Py_True}, rt::names<"decompress">());
}

ref generate_xml_input(const rt::Call& call) {
    auto [self, as_file] = call.args<2>();
    ref doc = rt::check(PyObject_CallMethodNoArgs(self, id<"_serialize">()));
    ref payload = payload_of(call, doc.get());
    ref response = post(call, payload.get());
    ref streamed_dict = call.global<"_StreamedDict">();
    ref from_dict = rt::getattr(streamed_dict.get(), id<"from_dict">());
    ref reply = rt::call(from_dict.get(), response.get());
    if (rt::truth(as_file)) {
        ref input_file = file_of(reply.get(), "input_file");
        ref def_file = file_of(reply.get(), "def_file");
        if (!rt::truth(input_file.get())) fail("Could not generate xml input file");
        if (!rt::truth(def_file.get())) fail("Could not generate def-file");
        return rt::tuple(std::move(input_file), std::move(def_file));
    }
    ref input_bytes = unpacked(call, reply.get(), "input_file");
    ref def_bytes = unpacked(call, reply.get(), "def_file");
    ref stream = call.global<"BytesIO">();
    ref input_stream = rt::call(stream.get(), input_bytes.get());
    ref def_stream = rt::call(stream.get(), def_bytes.get());
    return rt::tuple(std::move(input_stream), std::move(def_stream));
}

}  // namespace

Members document_methods() {
    return {
        rt::Def("generate_xml_input", {{"self"}, {"as_file", "bool", rt::boolean_value(false)}}, &generate_xml_input)
            .returns("Union[Tuple[BytesIO, BytesIO], Tuple[File, File]]")
            .doc(method_doc(
                "Returns the input file XML representation of the Strux model and corresponding .def file.\n"
                "\n"
                "        This method needs to be mocked in (automated) unit and integration tests.",
                {{"as_file", "return as BytesIO (default) or File"}}) +
                 ":return: (input_file, def_file): two File objects if as_file is True, two BytesIO objects "
                 "otherwise\n        "),
        rt::Def("_serialize", {{"self"}}, &model_serialize).returns("dict"),
    };
}

}  // namespace ostrel::strux
