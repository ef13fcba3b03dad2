#include "records/parse.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// Builds the tree through the SAX interface; nlohmann's own builder would silently merge repeated keys.
class TreeBuilder final : public nlohmann::json_sax<Json> {
  public:
    TreeBuilder(std::string_view text, DuplicateKeys duplicates) : m_text(text), m_duplicates(duplicates) {}

    bool null() override { return place(Json(nullptr)); }
    bool boolean(bool value) override { return place(Json(value)); }
    bool number_integer(number_integer_t value) override { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return place(Json(value)); }
    bool string(string_t& value) override { return place(Json(std::move(value))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        Frame& frame = m_stack.back();
        auto& entries = static_cast<ObjectEntries&>(*frame.node->get_ptr<Json::object_t*>());
        if (m_duplicates == DuplicateKeys::LastWins) {
            if (auto earlier = find_key(frame, entries, name)) {
                *earlier = Json(nullptr);
                m_slot = earlier;
                return true;
            }
        }
        entries.emplace_back(std::move(name), Json(nullptr));
        if (frame.index) frame.index->emplace(entries.back().first, entries.size() - 1);
        m_slot = &entries.back().second;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& failure) override {
        if (!m_error.empty()) return false;
        std::string what = failure.what();
        std::string kind;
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

    Result<Json> finish(bool parsed) {
        if (!m_error.empty()) return error(m_error);
        if (!parsed || !m_has_root)
            return error("EOF while parsing a value" + location_text(m_text, m_text.size()));
        return std::move(m_root);
    }

  private:
    struct Frame {
        Json* node;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    Json* find_key(Frame& frame, ObjectEntries& entries, const std::string& name) {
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

    bool place(Json value) {
        put(std::move(value));
        return true;
    }

    bool open(Json container) {
        if (m_stack.size() >= kMaxJsonDepth) return fail("recursion limit exceeded");
        Json* node = put(std::move(container));
        m_stack.push_back(Frame{node, nullptr});
        return true;
    }

    bool close() {
        m_stack.pop_back();
        return true;
    }

    bool fail(std::string text) {
        if (m_error.empty()) m_error = std::move(text);
        return false;
    }

    std::string_view m_text;
    DuplicateKeys m_duplicates;
    Json m_root;
    bool m_has_root = false;
    std::vector<Frame> m_stack;
    Json* m_slot = nullptr;
    std::string m_error;
};

}  // namespace

Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates) {
    // A byte-order mark is not JSON, although nlohmann would skip it.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        return error("expected value" + location_text(text, 0));
    TreeBuilder builder(text, duplicates);
    bool parsed =
        Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    return builder.finish(parsed);
}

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
