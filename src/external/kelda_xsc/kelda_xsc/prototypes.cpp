// Section prototypes: the shape of a member's cross section before the check
// model holds any object of it.

#include "classes.hpp"

namespace ostrel::kelda_xsc {

namespace {

constexpr const char* kRectDoc = R"doc(
        Rectangular section; its origin lies in the centroid of the section.

        :param width: width of the section.
        :param height: height of the section.
        )doc";

constexpr const char* kGeneralDoc = R"doc(
        General cross section, defined by a set of coordinates.

        :param outline: the vertices (y, z) of the outline; at least three. The outline is closed
            automatically.
        :param openings: the openings, each given by its vertices (y, z); at least three per opening.
            Each opening is closed automatically.
        )doc";

// The base constructor takes only self and does nothing, so a subclass can call it through super
// with no arguments.
ref does_nothing(const rt::Call&) { return {}; }

// This is the body of the abstract members. It has no return statement and relies on rt::raise
// never returning once NotImplementedError is set.
ref not_implemented(const rt::Call&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    rt::raise();
}

// The three abstract members of a prototype base; `init` is its constructor.
std::vector<rt::Member> abstract_members(rt::Def init) {
    // Each prototype base gets its own constructor plus the properties _type and _parameters, all
    // three marked abstract. Under ABC, a subclass therefore cannot be instantiated until it
    // overrides every one of them.
    return {
        std::move(init).abstract(),
        rt::Def("_type", {{"self"}}, &not_implemented).returns("CrossSectionType").abstract().property(),
        rt::Def("_parameters", {{"self"}}, &not_implemented).returns("dict").abstract().property(),
    };
}

ref rect_init(const rt::Call& call) {
    auto [self, width, height] = call.args<3>();
    set<"_width">(self, width);
    set<"_height">(self, height);
    return {};
}

// The member CrossSectionType.RECT is looked up by name each time the property is read.
ref rect_type(const rt::Call& call) { return member_of<"CrossSectionType", "RECT">(call); }

// The keys are the parameter names that OpenModel's documentation lists for a RECT section. For
// example, RectSection(0.3, 0.5) gives {"Width": 0.3, "Height": 0.5}.
ref rect_parameters(const rt::Call& call) {
    PyObject* self = call[0];
    ref parameters = rt::check(PyDict_New());
    rt::check(PyDict_SetItem(parameters.get(), id<"Width">(), get<"_width">(self).get()));
    rt::check(PyDict_SetItem(parameters.get(), id<"Height">(), get<"_height">(self).get()));
    return parameters;
}

// Both values are stored as given; openings stays None when omitted, since it can only be passed
// by keyword.
ref general_init(const rt::Call& call) {
    auto [self, outline, openings] = call.args<3>();
    set<"_outline">(self, outline);
    set<"_openings">(self, openings);
    return {};
}

ref general_type(const rt::Call& call) { return member_of<"CrossSectionType", "GENERAL">(call); }

// A general shape has no named dimensions: its geometry lives in _outline and _openings, so its
// parameters are an empty dictionary.
ref general_parameters(const rt::Call&) { return rt::check(PyDict_New()); }

// The 2D base's constructor stores the thickness, so its subclasses can call it through super to
// set _thickness.
ref plate_init(const rt::Call& call) {
    auto [self, thickness] = call.args<2>();
    set<"_thickness">(self, thickness);
    return {};
}

}  // namespace

const rt::Class section_prototype{
    .name = "_SectionPrototype",
    .base = "ABC",
    .doc = "Abstract base class of all section prototypes.",
    .body = abstract_members(rt::Def("__init__", {{"self"}}, &does_nothing).returns("None")),
};

// The 1D base's constructor raises instead of doing nothing, so a subclass that calls it through
// super fails with NotImplementedError. RectSection and GeneralShape replace it with constructors
// of their own.
const rt::Class section_prototype_1d{
    .name = "SectionPrototype1D",
    .base = "_SectionPrototype",
    .doc = "Abstract base class of all 1D (beam-like) section prototypes.",
    .body = abstract_members(rt::Def("__init__", {{"self"}}, &not_implemented).returns("None")),
    .more_bases = {"ABC"},
};

const rt::Class rect_section{
    .name = "RectSection",
    .base = "SectionPrototype1D",
    .body = {
        rt::Def("__init__", {{"self"}, {"width", "float"}, {"height", "float"}}, &rect_init).doc(kRectDoc),
        rt::Def("_type", {{"self"}}, &rect_type).returns("CrossSectionType").property(),
        rt::Def("_parameters", {{"self"}}, &rect_parameters).returns("dict").property(),
    },
};

const rt::Class general_shape{
    .name = "GeneralShape",
    .base = "SectionPrototype1D",
    .body = {
        rt::Def("__init__",
                {{"self"},
                 {"outline", "Sequence[Tuple[float, float]]"},
                 {"*"},
                 {"openings", "Sequence[Sequence[Tuple[float, float]]]", rt::none}},
                &general_init)
            .doc(kGeneralDoc),
        rt::Def("_type", {{"self"}}, &general_type).returns("CrossSectionType").property(),
        rt::Def("_parameters", {{"self"}}, &general_parameters).returns("dict").property(),
    },
};

// Unlike the 1D base, the 2D base's constructor does real work, yet it is still marked abstract,
// so subclasses must declare their own __init__.
const rt::Class section_prototype_2d{
    .name = "_SectionPrototype2D",
    .base = "_SectionPrototype",
    .doc = "Abstract base class of all 2D (plate-like) section prototypes.",
    .body = abstract_members(rt::Def("__init__", {{"self"}, {"thickness", "float"}}, &plate_init)),
    .more_bases = {"ABC"},
};

}  // namespace ostrel::kelda_xsc
