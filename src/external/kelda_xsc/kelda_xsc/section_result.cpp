// XscOutputFileParser.SectionResult: the results of one section of a result
// file, turned into lists and dictionaries per extreme when an accessor asks.

#include "readers.hpp"

#include <array>
#include <optional>
#include <vector>

namespace ostrel::kelda_xsc {

namespace {

using xml::Children;

// ---- the record and its extremes -----------------------------------------------------------------

ref init(const rt::Call& call) {
    // Only the id and the element are stored. Nothing is parsed here, and every accessor reads
    // _element afresh each time it is called.
    auto [self, id_, element] = call.args<3>();
    set<"_id">(self, id_);
    set<"_element">(self, element);
    return {};
}

ref id_getter(const rt::Call& call) { return get<"_id">(call[0]); }

// The children of the section's first `ExtremeResults`, looked up when the
// first one is asked for.
struct ExtremeSteps final : Steps {
    // The record is held by a borrowed-then-owned reference until the first step, so creating the
    // generator reads nothing.
    explicit ExtremeSteps(PyObject* record) : record(ref::borrow(record)) {}

    // The first step reads _element once, finds the first ExtremeResults child and starts
    // iterating its children. It then drops record so that the lookup never repeats. A section
    // without ExtremeResults yields nothing.
    ref next() override {
        if (record) {
            ref element = get<"_element">(record.get());
            record = {};
            ref extremes = xml::child(element.get(), id<"ExtremeResults">());
            if (extremes) children = rt::check(PyObject_GetIter(extremes.get()));
        }
        if (!children) return {};
        return ref::steal(PyIter_Next(children.get()));
    }
    // Both references are reported to the garbage collector, since the record and the element
    // iterator can form cycles with the generator.
    int traverse(visitproc visit, void* arg) override {
        Py_VISIT(record.get());
        Py_VISIT(children.get());
        return 0;
    }
    void release() noexcept override {
        record = {};
        children = {};
    }

    ref record;    // until the walk starts
    ref children;  // once it has
};

// Returns a generator over the extreme elements. Nothing is read until it is first advanced.
ref iter_extreme_results(const rt::Call& call) { return make_generator(std::make_unique<ExtremeSteps>(call[0])); }

// The list of `build(extreme)` over the record's extremes; null entries are None.
template <class Build>
ref each_extreme(PyObject* self, Build&& build) {
    // The extremes come from calling _iter_extreme_results by name, so an override of it is
    // honored. The list always has one entry per extreme. For example, with three extremes where
    // only the second has the check, the result is [None, {...}, None].
    ref extremes = call_method<"_iter_extreme_results">(self, {});
    ref it = rt::check(PyObject_GetIter(extremes.get()));
    ref list = rt::check(PyList_New(0));
    while (ref extreme = ref::steal(PyIter_Next(it.get()))) {
        ref entry = build(extreme.get());
        rt::check(PyList_Append(list.get(), entry ? entry.get() : Py_None));
    }
    // As with PyIter_Next elsewhere, a null may mean an error instead of the end, so it is checked
    // before returning.
    if (PyErr_Occurred()) rt::raise();
    return list;
}

// A check block found under an extreme, when it has children; null otherwise.
ref filled_block(PyObject* extreme, PyObject* check, bool block) {
    // A block that is present but has no children counts as absent, so the extreme reports None.
    ref found = xml::check_block(extreme, check, block);
    if (found && xml::has_children(found.get())) return found;
    return {};
}

void put(PyObject* dict, PyObject* key, PyObject* value) { rt::check(PyDict_SetItem(dict, key, value)); }

ref new_dict() { return rt::check(PyDict_New()); }

// {key: float(block.find(key).text) for key in keys}
ref floats_of(const Children& block, PyObject* keys) {
    // Each key is read with Children::number. A missing child raises AttributeError, and text that
    // is not numeric raises ValueError, so every key is required.
    ref d = new_dict();
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(keys); ++i) {
        PyObject* key = PyTuple_GET_ITEM(keys, i);
        put(d.get(), key, block.number(key).get());
    }
    return d;
}

// The float keys of a block, then its `Result` text.
ref values_with_result(const Children& block, PyObject* keys) {
    ref d = floats_of(block, keys);
    put(d.get(), id<"Result">(), block.text(id<"Result">()).get());
    return d;
}

// The blocks of `results` that carry `[<key>="<value>"]`, in document order.
std::vector<const Children*> marked(const std::vector<Children>& blocks, PyObject* key, PyObject* value) {
    // The pointers point into blocks and stay valid only while that vector lives unchanged.
    std::vector<const Children*> found;
    for (const Children& block : blocks)
        if (block.marked(key, value)) found.push_back(&block);
    return found;
}

// The shear accessor and the fatigue shear results use the same keys.
PyObject* shear_keys() { return rt::names<"Ved", "Vrd", "Vrdc", "Vrdmax", "Vrdr", "Vrds", "CheckValue">(); }

// ---- capacity and shear --------------------------------------------------------------------------

// The internal forces of `block.find(tag)`: {component tag: float}, None when absent or empty.
ref forces(const Children& block, PyObject* tag) {
    // Each child of the group contributes tag: float(text). For example, a Fu group with children
    // N -10 and My 5 gives {"N": -10.0, "My": 5.0}.
    ref group = block.find(tag);
    if (!group) return ref::borrow(Py_None);
    ref d = new_dict();
    xml::any_child(group.get(), [&](PyObject* component) {
        ref key = get<"tag">(component);
        ref text = get<"text">(component);
        put(d.get(), key.get(), rt::check(PyNumber_Float(text.get())).get());
        return false;
    });
    // A group with no children gives None, just as a missing group does.
    if (PyDict_GET_SIZE(d.get()) == 0) return ref::borrow(Py_None);
    return d;
}

// Each of Fu, Fu1 and Fu2 is a forces dictionary or None. CheckValue and Result are required and
// raise when missing.
ref capacity(const rt::Call& call) {
    return each_extreme(call[0], [](PyObject* extreme) -> ref {
        ref found = filled_block(extreme, id<"Capacity">(), true);
        if (!found) return {};
        const Children block(found.get());
        ref d = new_dict();
        for (PyObject* group : {id<"Fu">(), id<"Fu1">(), id<"Fu2">()}) put(d.get(), group, forces(block, group).get());
        put(d.get(), id<"CheckValue">(), block.number(id<"CheckValue">()).get());
        put(d.get(), id<"Result">(), block.text(id<"Result">()).get());
        return d;
    });
}

// The accessors that read a list of floats and the verdict from one block.
template <fixed_string Check>
ref plain_check(PyObject* self, PyObject* keys) {
    // The keys tuple is captured by value into the lambda and stays alive for the whole call,
    // since its owner returns interned names.
    return each_extreme(self, [keys](PyObject* extreme) -> ref {
        ref block = filled_block(extreme, id<Check>(), true);
        return block ? values_with_result(Children(block.get()), keys) : ref();
    });
}

ref shear(const rt::Call& call) { return plain_check<"Shear">(call[0], shear_keys()); }

// ---- torsion, interaction, crack width and detailing ---------------------------------------------

ref torsion(const rt::Call& call) {
    return plain_check<"Torsion">(call[0], rt::names<"Ted", "Trdc", "Trdmax", "Trds", "Trd", "CheckValue">());
}

ref interaction(const rt::Call& call) {
    return plain_check<"Interaction">(
        call[0], rt::names<"Ned", "Medy", "Medz", "Ved", "Ted", "CheckValue", "CheckValueShearAndTorsion",
                           "CheckValueShearTorsionAndBending">());
}

ref crack_width(const rt::Call& call) {
    return each_extreme(call[0], [](PyObject* extreme) -> ref {
        // Here the search stops at CheckResults and does not go down to ConcreteCheckResultBase,
        // because this check has several such blocks, one per term, that are told apart below.
        ref results = filled_block(extreme, id<"CrackWidth">(), false);
        if (!results) return {};
        const std::vector<Children> blocks = xml::children_tagged(results.get(), id<"ConcreteCheckResultBase">());
        // Only the first block marked with a term is used; any later blocks for the same term are
        // ignored.
        auto first_marked = [&](PyObject* term) -> const Children* {
            for (const Children& block : blocks)
                if (block.marked(id<"Check">(), term)) return &block;
            return nullptr;
        };
        const Children* terms[] = {first_marked(id<"CrackWidthShort">()), first_marked(id<"CrackWidthLong">())};
        PyObject* keys[] = {id<"short">(), id<"long">()};
        ref d = new_dict();
        ref values[2];
        // The floats of both terms are read first, and each Result is added in a second pass. As a
        // result, a missing number in either term raises before any Result is read.
        for (int i = 0; i < 2; ++i) {
            values[i] = terms[i] ? floats_of(*terms[i], rt::names<"N", "My", "Mz", "W", "Wlim", "CheckValue">())
                                 : ref::borrow(Py_None);
            put(d.get(), keys[i], values[i].get());
        }
        for (int i = 0; i < 2; ++i)
            if (terms[i]) put(values[i].get(), id<"Result">(), terms[i]->text(id<"Result">()).get());
        return d;
    });
}

ref detailing(const rt::Call& call) {
    return each_extreme(call[0], [](PyObject* extreme) -> ref {
        ref found = filled_block(extreme, id<"Detailing">(), true);
        if (!found) return {};
        const Children block(found.get());
        ref longitudinal = block.find(id<"CheckValueLongReinf">());
        ref shear = block.find(id<"CheckValueShearReinf">());
        // A missing unity check gives None. The same float object is stored under both
        // longitudinal and CheckValueLongReinf, and likewise under shear and CheckValueShearReinf.
        auto value = [](const ref& e) {
            return e ? rt::check(PyNumber_Float(get<"text">(e.get()).get())) : ref::borrow(Py_None);
        };
        ref long_value = value(longitudinal);
        ref shear_value = value(shear);
        ref d = new_dict();
        put(d.get(), id<"longitudinal">(), long_value.get());
        put(d.get(), id<"shear">(), shear_value.get());
        put(d.get(), id<"CheckValue">(), block.number(id<"CheckValue">()).get());
        put(d.get(), id<"CheckValueLongReinf">(), long_value.get());
        put(d.get(), id<"CheckValueShearReinf">(), shear_value.get());
        put(d.get(), id<"Result">(), block.text(id<"Result">()).get());
        return d;
    });
}

// ---- stress limitation and fatigue ---------------------------------------------------------------

PyObject* const* type_checks() {
    // The six names are interned on the first call and kept for the life of the process. names[0]
    // being non-null shows that the array has been filled.
    static PyObject* names[6];
    if (!names[0]) {
        const char* texts[] = {"Check_7_2_2_Concrete_fck",          "Check_7_2_3_Concrete_fck",
                               "Check_7_2_5_Tendons_fpk",           "Check_7_2_5_ReinforcementBars_fyk",
                               "Check_5_10_3_2_Tendons",            "Check_5_10_2_1_1_Tendons"};
        for (int i = 0; i < 6; ++i) names[i] = rt::intern(texts[i]);
    }
    return names;
}

// {TypeCheck text: stress or None} over the elements of one term; None when empty.
ref stress_summary(const rt::Call& call, const std::vector<const Children*>& elements) {
    // Elements without a TypeCheck or a Stress child are skipped. Stress text that is empty or
    // missing is read as "nan", and a NaN stress becomes None. For example, "12.5" gives 12.5,
    // while "" gives None. A later element with the same TypeCheck text overwrites an earlier one.
    ref summary = new_dict();
    for (const Children* element : elements) {
        ref type_check = element->find(id<"TypeCheck">());
        ref stress = element->find(id<"Stress">());
        if (!type_check || !stress) continue;
        ref text = get<"text">(stress.get());
        if (!rt::truth(text.get())) text = rt::new_str("nan");
        ref value = rt::check(PyNumber_Float(text.get()));
        ref math = call.global<"math">();
        ref isnan = get<"isnan">(math.get());
        ref nan = rt::call(isnan.get(), value.get());
        ref key = get<"text">(type_check.get());
        put(summary.get(), key.get(), rt::truth(nan.get()) ? Py_None : value.get());
    }
    if (PyDict_GET_SIZE(summary.get()) == 0) return ref::borrow(Py_None);
    return summary;
}

// Whether a stress text reads "nan" in lower case.
bool is_nan_text(PyObject* text) {
    // Exact strings take a fast path: the text must have length three before it is lowercased. For
    // example, "NaN" matches, but "nan " does not. Other objects fall back to lower() and
    // equality.
    if (PyUnicode_CheckExact(text)) {
        if (PyUnicode_GET_LENGTH(text) != 3) return false;
        ref lower = call_method<"lower">(text, {});
        return PyUnicode_CompareWithASCIIString(lower.get(), "nan") == 0;
    }
    ref lower = call_method<"lower">(text, {});
    ref nan = rt::new_str("nan");
    return rt::equal(lower.get(), nan.get());
}

ref stress_limitation(const rt::Call& call) {
    return each_extreme(call[0], [&call](PyObject* extreme) -> ref {
        ref results = filled_block(extreme, id<"StressLimitation">(), false);
        if (!results) return {};
        const std::vector<Children> blocks = xml::children_tagged(results.get(), id<"ConcreteCheckResultBase">());
        ref d = new_dict();
        const auto short_term = marked(blocks, id<"Check">(), id<"StressLimitationShort">());
        const auto long_term = marked(blocks, id<"Check">(), id<"StressLimitationLong">());
        put(d.get(), id<"short">(), stress_summary(call, short_term).get());
        put(d.get(), id<"long">(), stress_summary(call, long_term).get());
        PyObject* const* names = type_checks();
        for (int n = 0; n < 6; ++n) {
            // All six type-check keys are always present. Each starts as None and is replaced by a
            // per-term dictionary at the first matching element.
            put(d.get(), names[n], Py_None);
            ref by_term;
            for (const Children* element : marked(blocks, id<"TypeCheck">(), names[n])) {
                ref check = element->text(id<"Check">());
                PyObject* term;
                // The Check text of a matched element must name the short or the long term; any
                // other text raises NotImplementedError.
                if (rt::equal(check.get(), id<"StressLimitationShort">())) {
                    term = id<"short">();
                } else if (rt::equal(check.get(), id<"StressLimitationLong">())) {
                    term = id<"long">();
                } else {
                    PyErr_SetNone(PyExc_NotImplementedError);
                    rt::raise();
                }
                if (!by_term) {
                    by_term = new_dict();
                    put(d.get(), names[n], by_term.get());
                }
                ref stress = element->text(id<"Stress">());
                // A false stress, such as None for an element without text, becomes the empty
                // string, so is_nan_text always receives a str.
                if (!rt::truth(stress.get())) stress = rt::new_str("");
                ref entry = new_dict();
                put(entry.get(), id<"Stress">(),
                    is_nan_text(stress.get()) ? Py_None : rt::check(PyNumber_Float(stress.get())).get());
                put(entry.get(), id<"CheckValue">(), element->number(id<"CheckValue">()).get());
                put(entry.get(), id<"Result">(), element->text(id<"Result">()).get());
                // A second element with the same type check and term overwrites the first under
                // that term.
                put(by_term.get(), term, entry.get());
            }
        }
        return d;
    });
}

PyObject* force_keys() { return rt::names<"N", "Qy", "Qz", "Mx", "My", "Mz">(); }

// A shear check of a fatigue block, with the texts of its internal forces
// (found at any depth below it) read as they are first compared.
struct ShearCheck {
    // Holds a reference to a block owned by the caller's vector, which must outlive it. Each force
    // is looked up only when first compared. The known flags let a null result, meaning no such
    // descendant, be cached as well.
    explicit ShearCheck(const Children& check) : check(check) {}

    PyObject* force(Py_ssize_t i) {
        if (!known[i]) {
            forces[i] = xml::descendant_text(check.element.get(), PyTuple_GET_ITEM(force_keys(), i));
            known[i] = true;
        }
        return forces[i].get();
    }

    const Children& check;
    std::array<ref, 6> forces;
    std::array<bool, 6> known{};
};

// Whether the forces of a shear check have, key by key, the texts of the
// children of `extreme_forces` (`InternalForceMax` or `InternalForceMin`; null
// when the fatigue check lacks it, which fails as reading from None fails).
bool same_forces(ShearCheck& shear_check, const Children* extreme_forces) {
    // Forces are compared as texts, not as numbers: "1.0" and "1" differ. A key missing on both
    // sides counts as equal, and a key missing on one side only does not.
    PyObject* keys = force_keys();
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(keys); ++i) {
        PyObject* own = shear_check.force(i);
        if (!extreme_forces) get<"findtext">(Py_None);  // raises
        ref theirs = extreme_forces->findtext(PyTuple_GET_ITEM(keys, i));
        const bool equal = own && theirs ? rt::equal(own, theirs.get()) : !own && !theirs;
        if (!equal) return false;
    }
    return true;
}

// The first `leaf` child of the fatigue checks: `ConcreteCheckResultBase[Check="Fatigue"]/<leaf>`.
ref fatigue_child(const std::vector<const Children*>& checks, PyObject* leaf) {
    // The checks are searched in document order, and the first one that has the leaf wins, even if
    // an earlier check lacks it.
    for (const Children* check : checks)
        if (ref found = check->find(leaf)) return found;
    return {};
}

ref text_of(const ref& e) { return get<"text">(e ? e.get() : Py_None); }

ref fatigue(const rt::Call& call) {
    return each_extreme(call[0], [](PyObject* extreme) -> ref {
        ref results = filled_block(extreme, id<"Fatigue">(), false);
        if (!results) return {};
        const std::vector<Children> blocks = xml::children_tagged(results.get(), id<"ConcreteCheckResultBase">());
        const auto fatigue_checks = marked(blocks, id<"Check">(), id<"Fatigue">());
        ref d = new_dict();
        ref shear = new_dict();
        // Inserting fatigue before shear and replacing its value later keeps the dictionary's key
        // order as fatigue, then shear.
        put(d.get(), id<"fatigue">(), new_dict().get());
        put(d.get(), id<"shear">(), shear.get());
        ref maximum = fatigue_child(fatigue_checks, id<"InternalForceMax">());
        ref minimum = fatigue_child(fatigue_checks, id<"InternalForceMin">());
        ref check = new_dict();
        // CheckValue is required. Without it, text_of raises, and a non-numeric text makes float
        // raise.
        ref check_value = text_of(fatigue_child(fatigue_checks, id<"CheckValue">()));
        put(check.get(), id<"CheckValue">(), rt::check(PyNumber_Float(check_value.get())).get());
        put(check.get(), id<"DecisionMethod">(), text_of(fatigue_child(fatigue_checks, id<"DecissionMethod">())).get());
        put(check.get(), id<"Result">(), text_of(fatigue_child(fatigue_checks, id<"Result">())).get());
        put(d.get(), id<"fatigue">(), check.get());
        // The maximum and minimum force elements are each read once with their children, and are
        // then compared against every shear check.
        std::optional<Children> max_forces, min_forces;
        if (maximum) max_forces.emplace(maximum.get());
        if (minimum) min_forces.emplace(minimum.get());
        // Every shear block is compared with both extremes, so one block can fill both max and
        // min. A later matching block overwrites an earlier one under the same key.
        for (const Children* found : marked(blocks, id<"Check">(), id<"Shear">())) {
            ShearCheck shear_check(*found);
            if (same_forces(shear_check, max_forces ? &*max_forces : nullptr))
                put(shear.get(), id<"max">(), values_with_result(*found, shear_keys()).get());
            if (same_forces(shear_check, min_forces ? &*min_forces : nullptr))
                put(shear.get(), id<"min">(), values_with_result(*found, shear_keys()).get());
        }
        return d;
    });
}

// ---- all checks per extreme ----------------------------------------------------------------------

ref extremes(const rt::Call& call) {
    // Each accessor is called by name, so overrides are honored, and each one walks the extremes
    // again through its own generator. The lists are then zipped into one dictionary per extreme.
    // For example, two extremes give two dictionaries with all eight keys.
    PyObject* self = call[0];
    PyObject* const kinds[] = {id<"capacity">(),    id<"shear">(),     id<"torsion">(),
                               id<"interaction">(), id<"crack_width">(), id<"detailing">(),
                               id<"stress_limitation">(), id<"fatigue">()};
    constexpr std::size_t n = std::size(kinds);
    std::array<ref, n> lists;
    for (std::size_t k = 0; k < n; ++k) lists[k] = call_method(self, kinds[k], {});
    std::array<ref, n> its;
    for (std::size_t k = 0; k < n; ++k) its[k] = rt::check(PyObject_GetIter(lists[k].get()));
    ref out = rt::check(PyList_New(0));
    for (;;) {
        ref d = new_dict();
        for (std::size_t k = 0; k < n; ++k) {
            ref entry = ref::steal(PyIter_Next(its[k].get()));
            // The walk ends as soon as any list runs out, and the dictionary filled so far for
            // that round is dropped.
            if (!entry) {
                if (PyErr_Occurred()) rt::raise();
                return out;
            }
            put(d.get(), kinds[k], entry.get());
        }
        rt::check(PyList_Append(out.get(), d.get()));
    }
}

// ---- declarations --------------------------------------------------------------------------------

constexpr const char* kClassDoc = R"doc(
        One parsed section of the result file, from which the results of each check are retrieved.
        )doc";

constexpr const char* kInitDoc = R"doc(
            Not to be made directly: obtain section results from
            ``XscOutputFileParser.section_results`` or ``XscOutputFileParser.section_result``.
            )doc";

constexpr const char* kExtremesDoc = R"doc(
            All results of the section, per extreme.

            :return: one dictionary per extreme with the keys 'capacity', 'shear', 'torsion',
                'interaction', 'crack_width', 'detailing', 'stress_limitation' and 'fatigue', each
                holding what the accessor of that name gives for the extreme.
            )doc";

constexpr const char* kCapacityDoc = R"doc(
            Capacity (ultimate limit state) results, per extreme.

            :return: per extreme None when it has no capacity check, else a dictionary with the keys
                'Fu', 'Fu1', 'Fu2' (internal forces by component, or None), 'CheckValue' and
                'Result'.
            )doc";

constexpr const char* kShearDoc = R"doc(
            Shear results, per extreme.

            :return: per extreme None when it has no shear check, else a dictionary with the keys
                'Ved', 'Vrd', 'Vrdc', 'Vrdmax', 'Vrdr', 'Vrds', 'CheckValue' and 'Result'.
            )doc";

constexpr const char* kTorsionDoc = R"doc(
            Torsion results, per extreme.

            :return: per extreme None when it has no torsion check, else a dictionary with the keys
                'Ted', 'Trdc', 'Trdmax', 'Trds', 'Trd', 'CheckValue' and 'Result'.
            )doc";

constexpr const char* kInteractionDoc = R"doc(
            Interaction results (shear, torsion and bending), per extreme.

            :return: per extreme None when it has no interaction check, else a dictionary with the
                keys 'Ned', 'Medy', 'Medz', 'Ved', 'Ted', 'CheckValue', 'CheckValueShearAndTorsion',
                'CheckValueShearTorsionAndBending' and 'Result'.
            )doc";

constexpr const char* kCrackWidthDoc = R"doc(
            Crack width results, short and long term, per extreme.

            :return: per extreme None when it has no crack width check, else a dictionary with the
                keys 'short' and 'long', each None or a dictionary with the keys 'N', 'My', 'Mz',
                'W', 'Wlim', 'CheckValue' and 'Result'.
            )doc";

constexpr const char* kDetailingDoc = R"doc(
            Detailing results, per extreme.

            :return: per extreme None when it has no detailing check, else a dictionary with the
                keys 'longitudinal' and 'shear' (the unity checks of the longitudinal and the shear
                reinforcement, or None), 'CheckValue', 'CheckValueLongReinf',
                'CheckValueShearReinf' and 'Result'.
            )doc";

constexpr const char* kStressDoc = R"doc(
            Stress limitation results, short and long term, per extreme.

            :return: per extreme None when it has no stress limitation check, else a dictionary with
                the keys 'short' and 'long' (the stress of each type check, or None) and the type
                checks 'Check_7_2_2_Concrete_fck', 'Check_7_2_3_Concrete_fck',
                'Check_7_2_5_Tendons_fpk', 'Check_7_2_5_ReinforcementBars_fyk',
                'Check_5_10_3_2_Tendons' and 'Check_5_10_2_1_1_Tendons', each None or a dictionary
                of 'short' and/or 'long' results with the keys 'Stress', 'CheckValue' and 'Result'.
            )doc";

constexpr const char* kFatigueDoc = R"doc(
            Fatigue results, per extreme.

            :return: per extreme None when it has no fatigue check, else a dictionary with the keys
                'fatigue' ('CheckValue', 'DecisionMethod' and 'Result') and 'shear' (the shear
                results at the maximum and minimum internal forces under 'max' and 'min', where
                present).
            )doc";

constexpr const char* kPerExtreme = "List[Optional[dict]]";

}  // namespace

// _iter_extreme_results is declared as a generator, and every accessor goes through it to reach
// the extremes.
const rt::Class section_result{
    .name = "SectionResult",
    .doc = kClassDoc,
    .body = {
        rt::Def("__init__", {{"self"}, {"id_", "int"}, {"element", "ET.Element"}}, &init).doc(kInitDoc),
        rt::Def("id_", {{"self"}}, &id_getter).returns("int").doc("The id of the section.").property(),
        rt::Def("extremes", {{"self"}}, &extremes).returns("List[dict]").doc(kExtremesDoc),
        rt::Def("_iter_extreme_results", {{"self"}}, &iter_extreme_results)
            .returns("Iterator[ET.Element]")
            .generator(),
        rt::Def("capacity", {{"self"}}, &capacity).returns(kPerExtreme).doc(kCapacityDoc),
        rt::Def("shear", {{"self"}}, &shear).returns(kPerExtreme).doc(kShearDoc),
        rt::Def("torsion", {{"self"}}, &torsion).returns(kPerExtreme).doc(kTorsionDoc),
        rt::Def("interaction", {{"self"}}, &interaction).returns(kPerExtreme).doc(kInteractionDoc),
        rt::Def("crack_width", {{"self"}}, &crack_width).returns(kPerExtreme).doc(kCrackWidthDoc),
        rt::Def("detailing", {{"self"}}, &detailing).returns(kPerExtreme).doc(kDetailingDoc),
        rt::Def("stress_limitation", {{"self"}}, &stress_limitation).returns(kPerExtreme).doc(kStressDoc),
        rt::Def("fatigue", {{"self"}}, &fatigue).returns(kPerExtreme).doc(kFatigueDoc),
    },
};

}  // namespace ostrel::kelda_xsc
