// One streaming pass of the parser over an XML output file or input file,
// driven from here: the parts of the document that a search passes over
// become no Python objects at all.
#pragma once

#include "runtime/ref.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::strux {

namespace rt = ostrel::rt;
using rt::ref;

// The namespace of the program's XML files.
inline constexpr const char* kStruxNamespace = "urn:ostrel:strux:xml";

// The subtree of a table as the parser reported it, kept compact: a table of
// tens of megabytes is held in little more than its own size. Names are kept
// as the parser gives them: "uri}local" for a name in a namespace, "local"
// otherwise.
class Recording {
public:
    static constexpr std::uint32_t none = UINT32_MAX;

    struct Span {
        std::uint32_t begin = 0;
        std::uint32_t size = 0;
    };
    struct Attribute {
        std::uint32_t name;
        Span value;
    };
    struct Node {
        std::uint32_t name;
        std::uint32_t attributes_begin;  // they end where the next node's begin
        std::uint32_t first_child = none;
        std::uint32_t next_sibling = none;
        bool cleared = false;  // emptied: no children, attributes or text
    };

    const Node& node(std::uint32_t i) const { return nodes_[i]; }
    std::uint32_t attributes_end(std::uint32_t node) const {
        return node + 1 < nodes_.size() ? nodes_[node + 1].attributes_begin
                                        : static_cast<std::uint32_t>(attributes_.size());
    }
    const Attribute& attribute(std::uint32_t i) const { return attributes_[i]; }
    std::string_view text(Span s) const { return std::string_view(arena_).substr(s.begin, s.size); }
    // Text and tail of a node, when the recording keeps text.
    Span node_text(std::uint32_t node) const { return keep_text_ ? texts_[node] : Span{}; }
    Span node_tail(std::uint32_t node) const { return keep_text_ ? tails_[node] : Span{}; }
    std::size_t name_count() const { return names_.size(); }
    std::string_view name(std::uint32_t id) const { return *names_[id]; }
    // The part of a name after its namespace.
    std::string_view local_name(std::uint32_t id) const;
    // The id of a name, or `none` when the recording holds no such name.
    std::uint32_t find_name(std::string_view name) const;
    // The value of the attribute without namespace called `name`, if the node has it.
    const Span* attribute_value(std::uint32_t node, std::string_view name) const;

    // Building, in document order.
    void reset(bool keep_text);
    std::uint32_t start(const char* name, const char** attributes);  // a child of the open node
    void end();
    void add_text(const char* s, int len);
    void clear(std::uint32_t node) { nodes_[node].cleared = true; }
    bool recording() const { return !open_.empty(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    struct Open {
        std::uint32_t node;
        std::uint32_t last_child = none;
    };
    std::uint32_t intern(std::string_view name);
    Span store(const char* s, std::size_t size);
    void flush();

    std::deque<Node> nodes_;
    std::deque<Attribute> attributes_;
    std::string arena_;
    bool keep_text_ = false;
    std::vector<Span> texts_, tails_;
    std::vector<const std::string*> names_;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> name_ids_;
    std::vector<Open> open_;
    std::uint32_t last_closed_ = none;
    Span pending_{};
};

// What a table search looks for: the rules by which the tables that end one
// after the other are passed over, remembered as the parent, or taken.
struct TableQuery {
    PyObject* file;
    PyObject* table_name;
    PyObject* parent;
    PyObject* parse_error;  // the class of the XML parser's errors
    PyObject* not_found;    // the class of the error for a missing table
};

// Searches the stream from its current position; returns the node of the
// table in `recording` or raises. Text is kept only when `keep_text`.
std::uint32_t find_table(const TableQuery& query, Recording& recording, bool keep_text);

// The same search, with every element of the document built as an element of
// `element_tree` (the module) and the local name of each taken from
// `tag_without_ns`: returns the table element.
ref find_table_element(const TableQuery& query, PyObject* element_tree, PyObject* tag_without_ns);

// The element of `node` with its subtree, built by `element_tree`'s TreeBuilder.
ref build_element(const Recording& recording, std::uint32_t node, PyObject* element_tree);

// A name as an element's tag shows it: "{uri}local" or "local".
ref tag_text(std::string_view name);

// Reads the whole stream from its current position and returns the attribute
// "uri" of the element "def" of the program's namespace that ends last ("" when none).
ref definition_name(PyObject* file, PyObject* parse_error);

}  // namespace ostrel::strux
