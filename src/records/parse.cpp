/*
 * Turns JSON text into a Json tree, with two parsers feeding one builder. parse_json tries the
 * fast parser first, and add_element replays its elements into a Tree. If the fast parser refuses,
 * the reference parser reads the text again from the start, and its callbacks drive the same kind
 * of Tree, so repeated keys are treated alike on both paths. Within an object, key() must come
 * before the value or container it names.
 */
#include "records/parse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/fast_read.h"
#include "records/named_file.h"

namespace qv::records {

namespace {

// Objects up to this size find a repeated key by scanning; larger ones get an index.
constexpr std::size_t kScanLimit = 16;

using ObjectEntries = Json::object_t::Container;

std::string location_text(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

// The tree as parse events arrive, whichever parser sends them: containers nest up to kMaxJsonDepth, and
// a repeated key either replaces the earlier value in its place or is kept beside it.
class Tree {
  public:
    explicit Tree(DuplicateKeys duplicates) : m_duplicates(duplicates) {}

    bool value(Json v) {
        put(std::move(v));
        return true;
    }

    // False when the container would nest too deep.
    bool open(Json container) {
        // The stack holds the containers still open, so the 128th level is accepted with 127 on it
        // and the 129th is refused.
        if (m_stack.size() >= kMaxJsonDepth) return false;
        Json* node = put(std::move(container));
        // The node's address stays valid while its frame is open, because the parent gains no
        // further entry until this container closes.
        m_stack.push_back(Frame{node, nullptr});
        return true;
    }

    void close() { m_stack.pop_back(); }

    void key(std::string name) {
        Frame& frame = m_stack.back();
        // Working on the underlying vector lets a repeated key be appended, which ordered_map's
        // own emplace would refuse.
        auto& entries = static_cast<ObjectEntries&>(*frame.node->get_ptr<Json::object_t*>());
        if (m_duplicates == DuplicateKeys::LastWins) {
            if (auto earlier = find_key(frame, entries, name)) {
                *earlier = Json(nullptr);
                // The next value lands in the earlier entry, so {"a":1,"b":2,"a":3} becomes
                // {"a":3,"b":2}.
                m_slot = earlier;
                return;
            }
        }
        entries.emplace_back(std::move(name), Json(nullptr));
        // An index, once built, must learn of each appended key, or a later repeat would be
        // missed. It stores positions rather than addresses because the entries move when the
        // vector grows.
        if (frame.index) frame.index->emplace(entries.back().first, entries.size() - 1);
        m_slot = &entries.back().second;
    }

    bool has_root() const { return m_has_root; }
    Json take_root() { return std::move(m_root); }

  private:
    struct Frame {
        Json* node;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    Json* find_key(Frame& frame, ObjectEntries& entries, const std::string& name) {
        // The index is built once per object, when a key arrives and 17 entries are already there;
        // smaller objects are scanned without the cost of a hash map.
        if (!frame.index && entries.size() > kScanLimit) {
            frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < entries.size(); ++i) frame.index->emplace(entries[i].first, i);
        }
        if (frame.index) {
            auto found = frame.index->find(name);
            return found == frame.index->end() ? nullptr : &entries[found->second].second;
        }
        for (auto& entry : entries)
            if (entry.first == name) return &entry.second;
        return nullptr;
    }

    // Stores a value where the parse stands: as the root when nothing is open, at the end of an
    // open array, or in the slot that key() chose. The returned address is what open() keeps as
    // the node of the new frame.
    Json* put(Json value) {
        if (m_stack.empty()) {
            m_root = std::move(value);
            m_has_root = true;
            return &m_root;
        }
        Json* parent = m_stack.back().node;
        if (parent->is_array()) {
            parent->get_ptr<Json::array_t*>()->push_back(std::move(value));
            return &parent->get_ptr<Json::array_t*>()->back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }

    DuplicateKeys m_duplicates;
    Json m_root;
    bool m_has_root = false;
    std::vector<Frame> m_stack;
    Json* m_slot = nullptr;
};

// The reference reader, whose refusals name the fault and its place; nlohmann's own builder would
// silently merge repeated keys, hence the SAX interface.
class ReferenceBuilder final : public nlohmann::json_sax<Json> {
  public:
    ReferenceBuilder(std::string_view text, DuplicateKeys duplicates) : m_text(text), m_tree(duplicates) {}

    bool null() override { return m_tree.value(Json(nullptr)); }
    bool boolean(bool value) override { return m_tree.value(Json(value)); }
    bool number_integer(number_integer_t value) override { return m_tree.value(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return m_tree.value(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return m_tree.value(Json(value)); }
    bool string(string_t& value) override { return m_tree.value(Json(std::move(value))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        m_tree.key(std::move(name));
        return true;
    }

    // Reduces nlohmann's message to one of a few fixed wordings by searching its text, so these
    // searches depend on the library's phrasing. Returning false ends the parse.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& failure) override {
        if (!m_error.empty()) return false;
        std::string what = failure.what();
        std::string kind;
        // This test must come before the next one: "unexpected end of input" also contains
        // "expected end of input" and would otherwise be reported as trailing characters.
        if (what.find("unexpected end of input") != std::string::npos)
            kind = "EOF while parsing a value";
        else if (what.find("expected end of input") != std::string::npos)
            kind = "trailing characters";
        else if (what.find("number overflow") != std::string::npos)
            kind = "number out of range";
        else if (what.find("invalid string") != std::string::npos)
            kind = "invalid string";
        else if (what.find("object key") != std::string::npos)
            kind = "key must be a string";
        else
            kind = "expected value";
        // nlohmann counts the offending byte; the column is the bytes before it on its line.
        m_error = kind + location_text(m_text, position == 0 ? 0 : position - 1);
        return false;
    }

    // A recorded error takes precedence over the parser's own result; without one, a failed parse
    // or an absent root is reported as input that ended early, placed at the end of the text.
    Result<Json> finish(bool parsed) {
        if (!m_error.empty()) return error(m_error);
        if (!parsed || !m_tree.has_root())
            return error("EOF while parsing a value" + location_text(m_text, m_text.size()));
        return m_tree.take_root();
    }

  private:
    bool open(Json container) {
        // fail runs only when the tree refuses the container, and the false it returns stops the
        // parser. This refusal carries no line or column.
        return m_tree.open(std::move(container)) || fail("recursion limit exceeded");
    }

    bool close() {
        m_tree.close();
        return true;
    }

    bool fail(std::string text) {
        if (m_error.empty()) m_error = std::move(text);
        return false;
    }

    std::string_view m_text;
    Tree m_tree;
    std::string m_error;
};

Result<Json> reference_parse(std::string_view text, DuplicateKeys duplicates) {
    ReferenceBuilder builder(text, duplicates);
    // The final true makes the parse strict, so anything but whitespace after the first value is
    // an error.
    bool parsed =
        Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    return builder.finish(parsed);
}

// Walks the element depth first and sends the tree the events a parser would: open, the children,
// close. The value_unsafe calls rely on the type tested by the switch.
void add_element(Tree& tree, fast::Element element) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
        case Type::ARRAY: {
            simdjson::dom::array array;
            if (element.get_array().get(array)) return;
            tree.open(Json::array());
            for (fast::Element child : array) add_element(tree, child);
            tree.close();
            return;
        }
        case Type::OBJECT: {
            simdjson::dom::object object;
            if (element.get_object().get(object)) return;
            tree.open(Json::object());
            for (auto [key, child] : object) {
                // The key is copied because simdjson's view points into its parser's buffer, while
                // the tree must own its text.
                tree.key(std::string(key));
                add_element(tree, child);
            }
            tree.close();
            return;
        }
        case Type::INT64: {
            // The reference parser keeps a whole number without a sign as unsigned.
            std::int64_t n = element.get_int64().value_unsafe();
            tree.value(n >= 0 ? Json(static_cast<std::uint64_t>(n)) : Json(n));
            return;
        }
        // simdjson reports this type only for whole numbers above the signed 64-bit maximum;
        // smaller ones arrive as INT64.
        case Type::UINT64:
            tree.value(Json(element.get_uint64().value_unsafe()));
            return;
        case Type::DOUBLE:
            tree.value(Json(element.get_double().value_unsafe()));
            return;
        case Type::STRING:
            tree.value(Json(std::string(element.get_string().value_unsafe())));
            return;
        case Type::BOOL:
            tree.value(Json(element.get_bool().value_unsafe()));
            return;
        case Type::NULL_VALUE:
            tree.value(Json(nullptr));
            return;
    }
}

}  // namespace

Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates) {
    // A byte-order mark is not JSON, although nlohmann would skip it.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        return error("expected value" + location_text(text, 0));
    // The fast parser takes the same documents; a refusal's text and place are the reference parser's.
    std::optional<Json> parsed;
    if (fast::parse(text, [&](fast::Element root) { parsed = fast::to_json(root, duplicates); }))
        return std::move(*parsed);
    return reference_parse(text, duplicates);
}

namespace fast {

Json to_json(Element element, DuplicateKeys duplicates) {
    Tree tree(duplicates);
    add_element(tree, element);
    return tree.take_root();
}

}  // namespace fast

// Rebuilds the value from the leaves up. Assigning through out[key] appends a key when it is first
// met and overwrites it in place afterwards, so the last value wins at the first position. Scalars
// are returned as plain copies.
Json collapse_duplicate_keys(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(collapse_duplicate_keys(element));
        return out;
    }
    if (!value.is_object()) return value;
    Json out = Json::object();
    for (const auto& [key, element] : value.items()) out[key] = collapse_duplicate_keys(element);
    return out;
}

}  // namespace qv::records
