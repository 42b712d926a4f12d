// Declarations: what a module's functions, classes and enumerations are, as data.
//
// A declaration reads like the Python it stands for:
//
//     def("__init__", {{"self"},
//                      {"files", "Optional[List[str]]", none},
//                      {"*"},
//                      {"mode", "str", text("r")}},
//         &analysis_init)
//         .doc("Makes the analysis.")
//         .super_call();
//
// Parameters are written in source order; "*" is the bare keyword-only marker,
// "*args" and "**kwargs" collect further arguments. Behaviour is a plain C++
// function that receives the bound arguments (see `Call` in function.hpp).
#pragma once

#include "ref.hpp"

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel::rt {

// The file name that the code objects and traceback entries of a declaration
// carry: the module and the C++ file of the declaration, in angle brackets, as
// the interpreter names code that has no source file ("<string>", "<frozen
// ...>"), so that no tool (coverage, `linecache`, `inspect`, pdb) takes it for
// a file of the app and reads or measures it: "<ostrel.external.strux.strux:
// model_members.cpp>"; "<model_members.cpp>" when no module is known.
inline std::string code_file_name(std::string_view module, const std::source_location& where) {
    std::string_view file = where.file_name();
    if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    std::string name = "<";
    if (!module.empty()) (name += module) += ": ";
    return (name += file) += '>';
}

class Call;
using Impl = ref (*)(const Call&);

// A parameter default: a constant, or an expression that is evaluated once,
// when the function object is made (an enumeration member, say).
class Default {
public:
    enum class Tag : std::uint8_t { required, none, boolean, integer, real, text, expr, expr_call };

    constexpr Default() = default;

    static constexpr Default of_none() { return Default(Tag::none); }
    static constexpr Default of_bool(bool v) {
        Default d(Tag::boolean);
        d.integer_ = v;
        return d;
    }
    static constexpr Default of_int(long long v) {
        Default d(Tag::integer);
        d.integer_ = v;
        return d;
    }
    static constexpr Default of_real(double v) {
        Default d(Tag::real);
        d.real_ = v;
        return d;
    }
    static constexpr Default of_text(const char* v) {
        Default d(Tag::text);
        d.text_ = v;
        return d;
    }
    // A dotted name: the first part is looked up in the namespace of the
    // class being made, the module namespace, then the built-ins; the rest
    // are attributes ("Freedom.FREE").
    static constexpr Default of_expr(const char* dotted) {
        Default d(Tag::expr);
        d.text_ = dotted;
        return d;
    }
    // The dotted name called with one integer ("Validity(0)").
    static constexpr Default of_expr_call(const char* dotted, long long arg) {
        Default d(Tag::expr_call);
        d.text_ = dotted;
        d.integer_ = arg;
        return d;
    }

    constexpr Tag tag() const { return tag_; }
    constexpr bool required() const { return tag_ == Tag::required; }
    constexpr bool constant() const { return tag_ != Tag::expr && tag_ != Tag::expr_call; }
    constexpr long long integer() const { return integer_; }
    constexpr double real() const { return real_; }
    constexpr const char* text() const { return text_; }

private:
    constexpr explicit Default(Tag t) : tag_(t) {}
    Tag tag_ = Tag::required;
    long long integer_ = 0;
    double real_ = 0;
    const char* text_ = nullptr;
};

inline constexpr Default none = Default::of_none();
constexpr Default boolean_value(bool v) { return Default::of_bool(v); }
constexpr Default integer(long long v) { return Default::of_int(v); }
constexpr Default real(double v) { return Default::of_real(v); }
constexpr Default text(const char* v) { return Default::of_text(v); }
constexpr Default expr(const char* dotted) { return Default::of_expr(dotted); }
constexpr Default expr_call(const char* dotted, long long arg) { return Default::of_expr_call(dotted, arg); }

enum class Kind : std::uint8_t { positional, keyword_only, var_positional, var_keyword };

// One entry of a parameter list, as written in a def ("*" included).
struct Param {
    const char* name;
    const char* annotation = nullptr;  // the annotation text; null when none
    Default value = {};
};

// A function or method.
class Def {
public:
    Def(const char* name, std::vector<Param> params, Impl impl,
        std::source_location where = std::source_location::current())
        : name_(name), params_(std::move(params)), impl_(impl), where_(where) {}

    // Docstring (none unless given).
    Def&& doc(std::string text) && {
        doc_ = std::move(text);
        return std::move(*this);
    }
    // Return annotation text.
    Def&& returns(const char* annotation) && {
        returns_ = annotation;
        return std::move(*this);
    }
    // Decorated with `abstractmethod` (applied before `property`).
    Def&& abstract() && {
        abstract_ = true;
        return std::move(*this);
    }
    // Wrapped in the built-in `property`: a read-only property.
    Def&& property() && {
        property_ = true;
        return std::move(*this);
    }
    // Decorated with `classmethod`: the first argument is the class.
    Def&& classmethod() && {
        binding_ = Binding::class_method;
        return std::move(*this);
    }
    // Decorated with `staticmethod`: no implicit first argument.
    Def&& staticmethod() && {
        binding_ = Binding::static_method;
        return std::move(*this);
    }
    // Uses `super()`: receives its defining class through a `__class__` cell.
    Def&& super_call() && {
        super_call_ = true;
        return std::move(*this);
    }
    // A generator function: the behaviour returns an iterator, whose items the
    // generator that a call makes yields one by one.
    Def&& generator() && {
        generator_ = true;
        return std::move(*this);
    }
    // Names of the variables that a nested function captures, in the order of
    // the values handed to `make_function`.
    Def&& captures(std::vector<const char*> names) && {
        captures_ = std::move(names);
        return std::move(*this);
    }
    // Qualified name of a function that is not a class member (nested ones).
    Def&& qualname(const char* q) && {
        qualname_ = q;
        return std::move(*this);
    }

    const char* name() const { return name_; }
    const std::vector<Param>& params() const { return params_; }
    Impl impl() const { return impl_; }
    const std::optional<std::string>& doc() const { return doc_; }
    const char* return_annotation() const { return returns_; }
    bool is_abstract() const { return abstract_; }
    bool is_property() const { return property_; }
    bool is_classmethod() const { return binding_ == Binding::class_method; }
    bool is_staticmethod() const { return binding_ == Binding::static_method; }
    bool needs_class() const { return super_call_; }
    bool is_generator() const { return generator_; }
    const std::vector<const char*>& captured_names() const { return captures_; }
    const char* explicit_qualname() const { return qualname_; }
    const std::source_location& where() const { return where_; }

private:
    const char* name_;
    std::vector<Param> params_;
    Impl impl_;
    std::source_location where_;
    std::optional<std::string> doc_;
    const char* returns_ = nullptr;
    const char* qualname_ = nullptr;
    std::vector<const char*> captures_;
    bool abstract_ = false;
    bool property_ = false;
    bool super_call_ = false;
    bool generator_ = false;
    enum class Binding : std::uint8_t { instance, class_method, static_method } binding_ = Binding::instance;
};

// A member of an enumeration. The annotation text defaults to the
// enumeration's qualified name in single quotes. A member with a `text` has
// that string as its value instead of the integer:
// `{.name = "NONE", .text = "XML"}`.
struct EnumMember {
    const char* name;
    long long value = 0;
    const char* annotation = nullptr;
    const char* text = nullptr;
};

// An enumeration made through `enum.Enum`'s metaclass: nested in a class, or
// at module level (`Loader::define_enumeration`).
struct Enumeration {
    const char* name;
    std::vector<EnumMember> members;
    std::optional<std::string> doc = std::nullopt;
};

// A plain class attribute with a constant value.
struct Attribute {
    const char* name;
    Default value;
};

// A class attribute whose value is made when the class statement runs (a
// dictionary, say): `make` returns a new reference.
struct ComputedAttribute {
    const char* name;
    ref (*make)();
};

struct Class;

// A class statement nested in a class body: the class is made while the body
// runs and bound in it under its name (its `__qualname__` is dotted).
struct Nested {
    const Class* decl;
};

using Member = std::variant<Enumeration, Attribute, Def, ComputedAttribute, Nested>;

// A class statement: base looked up by name when the class is made. A base
// name may be dotted ("json.JSONEncoder"): the first part is looked up, the
// rest are attributes.
struct Class {
    const char* name;
    const char* base = nullptr;  // null: no base (derives from object)
    std::optional<std::string> doc = std::nullopt;
    std::vector<Member> body = {};
    std::vector<const char*> more_bases = {};  // further bases after `base`, in order
};

}  // namespace ostrel::rt
