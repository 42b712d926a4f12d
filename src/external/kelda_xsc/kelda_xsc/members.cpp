// Members: the design model's handles on a member's reinforced cross section
// and check section, through which bars, stirrups and extremes are added.

#include "classes.hpp"

namespace ostrel::kelda_xsc {

namespace {

// The docstring of `create_bar`, whose arguments are forwarded unchanged to the cross section.
constexpr const char* kBarDoc = R"doc(
        Adds a single reinforcement bar.

        :param coordinates: position (X, Y) of the bar [m].
        :param diameter: diameter of the bar [m].
        :param material: the reinforcement material, made by ``Model.create_reinforcement_material``.
        )doc";

// The docstring of `create_bar_layer`. Its arguments are keyword-only in the signature below.
constexpr const char* kBarLayerDoc = R"doc(
        Adds a layer of bars on a line from the first (origin) bar to the last bar.

        :param origin: position (Y, Z) of the first bar [m].
        :param diameter: diameter of the bars [m].
        :param material: the reinforcement material, made by ``Model.create_reinforcement_material``.
        :param number_of_bars: number of bars in the layer; at least 2.
        :param delta_y: distance from the first to the last bar in y-direction [m].
        :param delta_z: distance from the first to the last bar in z-direction [m].
        )doc";

// The docstring of `create_stirrup`. Its four flags and factors default to `rt::none` in the
// signature and are forwarded as given.
constexpr const char* kStirrupDoc = R"doc(
        Adds a stirrup.

        :param points: the vertices (X, Y) of the stirrup [m], joined by straight segments; an arc
            segment is given as a pair (end point, point on the arc).
        :param diameter: diameter of the stirrup [m].
        :param material: the reinforcement material, made by ``Model.create_reinforcement_material``.
        :param distance: longitudinal spacing of the stirrups [m].
        :param shear_check: whether the stirrup counts in the shear check (default False).
        :param torsion_check: whether the stirrup counts in the torsion check (default False).
        :param mandrel_diameter_factor: inner diameter of the mandrel as a multiple of the stirrup
            diameter (default 1.0).
        :param anchorage_length: anchorage length [m] (default 0.0).
        )doc";

// The docstring of `create_extreme`. It sets up an extreme on the check section rather than on the
// cross section.
constexpr const char* kExtremeDoc = R"doc(
        Adds an extreme (a set of internal forces to be checked) to the section.

        :param description: description of the extreme; default: the section's name, " - E " and the
            number of the extreme.
        :param accidental: the accidental loading (ultimate limit state).
        :param fatigue: the fatigue loading.
        :param frequent: the frequent loading (serviceability limit state).
        :param fundamental: the fundamental loading (ultimate limit state).
        :param characteristic: the characteristic loading (serviceability limit state).
        :param quasi_permanent: the quasi-permanent loading (serviceability limit state).
        )doc";

// Stores the two handles that every other `Member` method reads: `_xsc` for bars and stirrups, and
// `_check_section` for extremes. `__init__` must have run before any of them is used.
ref member_init(const rt::Call& call) {
    auto [self, xsc, check_section] = call.args<3>();
    set<"_xsc">(self, xsc);
    set<"_check_section">(self, check_section);
    return {};
}

// A new list of the items of `Holder.Items`.
template <fixed_string Holder, fixed_string Items>
ref listed(const rt::Call& call) {
    // Example: `bars` returns `list(self._xsc.bars)`. The list is new on each access, so changing
    // it does not change the holder's own sequence.
    ref holder = get<Holder>(call[0]);
    ref items = get<Items>(holder.get());
    return rt::check(PySequence_List(items.get()));
}

ref create_bar(const rt::Call& call) {
    auto [self, coordinates, diameter, material] = call.args<4>();
    ref xsc = get<"_xsc">(self);
    // Forwards positionally, so the argument order must match the cross section's `create_bar`.
    // Its result is discarded and None is returned.
    call_method<"create_bar">(xsc.get(), {coordinates, diameter, material});
    return {};
}

ref create_bar_layer(const rt::Call& call) {
    auto [self, origin, diameter, material, number_of_bars, delta_y, delta_z] = call.args<7>();
    ref xsc = get<"_xsc">(self);
    // All six arguments are passed by name, so the callee's parameter order does not matter.
    // `delta_y` and `delta_z` are always passed, including their default values, so the callee's
    // own defaults never apply.
    call_method<"create_bar_layer">(xsc.get(), {origin, diameter, material, number_of_bars, delta_y, delta_z},
                                    rt::names<"origin", "diameter", "material", "number_of_bars", "delta_y",
                                              "delta_z">());
    return {};
}

ref create_stirrup(const rt::Call& call) {
    auto [self, points, diameter, material, distance, shear_check, torsion_check, mandrel_diameter_factor,
          anchorage_length] = call.args<9>();
    ref xsc = get<"_xsc">(self);
    // Forwarded positionally, so the order here must match the cross section's `create_stirrup`
    // exactly. The optional flags and factors are always passed, including their default values.
    call_method<"create_stirrup">(xsc.get(), {points, diameter, material, distance, shear_check, torsion_check,
                                              mandrel_diameter_factor, anchorage_length});
    return {};
}

ref create_extreme(const rt::Call& call) {
    auto [self, description, accidental, fatigue, frequent, fundamental, characteristic, quasi_permanent] =
        call.args<8>();
    // Extremes belong to the check section, not to the cross section that holds the bars and
    // stirrups.
    ref section = get<"_check_section">(self);
    // Every loading is passed by name, including the unset ones. The check section receives all
    // seven keywords on each call.
    call_method<"create_extreme">(section.get(),
                                  {description, accidental, fatigue, frequent, fundamental, characteristic,
                                   quasi_permanent},
                                  rt::names<"description", "accidental", "fatigue", "frequent", "fundamental",
                                            "characteristic", "quasi_permanent">());
    return {};
}

}  // namespace

// `*` makes the arguments after it keyword-only in `create_bar_layer` and `create_extreme`. The
// list properties read through the handles stored by `__init__`.
const rt::Class member{
    .name = "Member",
    .doc = "Base class of all member types.",
    .body = {
        rt::Def("__init__", {{"self"}, {"xsc", "ReinforcedCrossSection"}, {"check_section", "CheckSection"}},
                &member_init),
        rt::Def("bars", {{"self"}}, &listed<"_xsc", "bars">).returns("List[ReinforcedBar]").property(),
        rt::Def("stirrups", {{"self"}}, &listed<"_xsc", "stirrups">).returns("List[Stirrup]").property(),
        rt::Def("extremes", {{"self"}}, &listed<"_check_section", "extremes">)
            .returns("List[CheckSectionExtreme]")
            .property(),
        rt::Def("create_bar",
                {{"self"},
                 {"coordinates", "Tuple[float, float]"},
                 {"diameter", "float"},
                 {"material", "MatReinforcement"}},
                &create_bar)
            .returns("None")
            .doc(kBarDoc),
        rt::Def("create_bar_layer",
                {{"self"},
                 {"*"},
                 {"origin", "Tuple[float, float]"},
                 {"diameter", "float"},
                 {"material", "MatReinforcement"},
                 {"number_of_bars", "int"},
                 {"delta_y", "float", rt::none},
                 {"delta_z", "float", rt::none}},
                &create_bar_layer)
            .returns("None")
            .doc(kBarLayerDoc),
        rt::Def("create_stirrup",
                {{"self"},
                 {"points", "Sequence[Union[Tuple[float, float], Tuple[Tuple[float, float], Tuple[float, float]]]]"},
                 {"diameter", "float"},
                 {"material", "MatReinforcement"},
                 {"distance", "float"},
                 {"shear_check", "bool", rt::none},
                 {"torsion_check", "bool", rt::none},
                 {"mandrel_diameter_factor", "float", rt::none},
                 {"anchorage_length", "float", rt::none}},
                &create_stirrup)
            .returns("None")
            .doc(kStirrupDoc),
        rt::Def("create_extreme",
                {{"self"},
                 {"*"},
                 {"description", "str", rt::none},
                 {"accidental", "LoadingULS", rt::none},
                 {"fatigue", "FatigueLoading", rt::none},
                 {"frequent", "LoadingSLS", rt::none},
                 {"fundamental", "LoadingULS", rt::none},
                 {"characteristic", "LoadingSLS", rt::none},
                 {"quasi_permanent", "LoadingSLS", rt::none}},
                &create_extreme)
            .returns("None")
            .doc(kExtremeDoc),
    },
};

// `Beam` has no body of its own and inherits all of `Member`; only its docstring differs.
const rt::Class beam{
    .name = "Beam",
    .base = "Member",
    .doc = "Do not use this constructor directly, but create the object through Model.create_beam.",
};

// Like `Beam`, `CompressionMember` adds nothing to `Member` except its docstring.
const rt::Class compression_member{
    .name = "CompressionMember",
    .base = "Member",
    .doc = "Do not use this constructor directly, but create the object through Model.create_compression_member.",
};

// Like `Beam`, `OneWaySlab` adds nothing to `Member` except its docstring.
const rt::Class one_way_slab{
    .name = "OneWaySlab",
    .base = "Member",
    .doc = "Do not use this constructor directly, but create the object through Model.create_one_way_slab.",
};

}  // namespace ostrel::kelda_xsc
