/*
 * Parses JSON text into JsonNode trees and reads typed values out of them with messages that name
 * what was found and what was expected. parse_json drives NodeBuilder through nlohmann's SAX
 * parser; RecordReader::open then indexes the members of one node, and the read functions convert
 * single values. The index holds pointers into the tree, so the tree has to outlive each reader
 * opened on it. Failures are returned as errors: the builder stops the parse by returning false
 * and leaves its reason in `error`.
 */
#include "settings/json_reader.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "osprey/core/utf8.hpp"

namespace osprey::launcher {
namespace {

// Counts scalars and containers alike, but not object keys.
constexpr std::size_t MAX_VALUES = 65536;

// Builds JsonNode trees from nlohmann's SAX events, which report every key
// as it comes, so duplicates are kept instead of overwritten.
class NodeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Complete only once sax_parse has returned true, since the outermost container is stored here
  // when it closes.
  JsonNode root;
  std::string error;

  bool null() override { return add(JsonNode{}); }
  bool boolean(bool value) override {
    JsonNode node;
    node.type = JsonNode::Type::Bool;
    node.boolean = value;
    return add(std::move(node));
  }
  // nlohmann reports only numbers with a minus sign here: -5 arrives as Integer, while 5 goes to
  // number_unsigned. Readers of integers therefore have to handle both types.
  bool number_integer(number_integer_t value) override {
    JsonNode node;
    node.type = JsonNode::Type::Integer;
    node.integer = value;
    return add(std::move(node));
  }
  bool number_unsigned(number_unsigned_t value) override {
    JsonNode node;
    node.type = JsonNode::Type::Unsigned;
    node.unsigned_value = value;
    return add(std::move(node));
  }
  // Also receives whole numbers too large for 64 bits, such as 18446744073709551616, which
  // read_integer then refuses by type and not by range.
  bool number_float(number_float_t value, const string_t&) override {
    JsonNode node;
    node.type = JsonNode::Type::Float;
    node.floating = value;
    return add(std::move(node));
  }
  bool string(string_t& value) override {
    JsonNode node;
    node.type = JsonNode::Type::String;
    node.text = std::move(value);
    return add(std::move(node));
  }
  // JSON text has no binary values, so this handler exists only because the interface requires it.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    JsonNode node;
    node.type = JsonNode::Type::Object;
    return open(std::move(node));
  }
  // The key waits in the slot of the innermost open object until add() takes it for the value that
  // follows. A nested container gets a slot of its own, so it does not disturb this one.
  bool key(string_t& value) override {
    pending_keys_.back() = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    JsonNode node;
    node.type = JsonNode::Type::Array;
    return open(std::move(node));
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // The message quotes the last bytes read, which may be the invalid UTF-8
    // that stopped the parse: it must not carry them into a reply.
    error = utf8_lossy(ex.what());
    // nlohmann's texts start with "[json.exception.parse_error.101] ".
    if (const auto pos = error.find("] "); pos != std::string::npos) error.erase(0, pos + 2);
    return false;
  }

 private:
  // Containers under construction, innermost last, with the key that the
  // next member of each object gets.
  std::vector<JsonNode> stack_;
  // Has one entry for each entry of stack_, arrays included, where it stays unused; open() and
  // close() must change both together.
  std::vector<std::string> pending_keys_;
  std::size_t values_ = 0;

  bool add(JsonNode node) {
    // The launcher's JSON texts are small: a bound on the number of values
    // keeps a crafted text from taking memory out of proportion.
    if (++values_ > MAX_VALUES) {
      error = fmt::format("the JSON text holds more than {} values", MAX_VALUES);
      return false;
    }
    // With no container open, the node is the whole document.
    if (stack_.empty()) {
      root = std::move(node);
      return true;
    }
    JsonNode& parent = stack_.back();
    if (parent.type == JsonNode::Type::Object) {
      parent.members.push_back(JsonMember{std::move(pending_keys_.back()), std::move(node)});
    } else {
      parent.items.push_back(std::move(node));
    }
    return true;
  }
  // A container is counted by add() only when it closes. Until then the depth limit bounds it: 512
  // may be open at once and the next one is refused.
  bool open(JsonNode node) {
    // The tree is destroyed recursively: nesting is bounded too.
    if (stack_.size() >= 512) {
      error = "recursion limit exceeded";
      return false;
    }
    stack_.push_back(std::move(node));
    pending_keys_.emplace_back();
    return true;
  }
  // Takes the finished container off the stack first, so that add() sees its parent as the
  // innermost one and attaches it there.
  bool close() {
    JsonNode node = std::move(stack_.back());
    stack_.pop_back();
    pending_keys_.pop_back();
    return add(std::move(node));
  }
};

std::unexpected<Error> invalid_type(const JsonNode& node, std::string_view expected) {
  return fail("invalid type: {}, expected {}", node.describe(), expected);
}

// Accepts either integer type if the value fits T. For a u8, 255 passes, 300 and -1 fail as
// invalid values, and 30.0 fails as an invalid type because floats are not converted.
template <typename T>
Result<T> read_integer(const JsonNode& node, std::string_view expected) {
  using Limits = std::numeric_limits<T>;
  if (node.type == JsonNode::Type::Unsigned) {
    if (node.unsigned_value <= static_cast<std::uint64_t>(Limits::max())) return static_cast<T>(node.unsigned_value);
    return fail("invalid value: integer `{}`, expected {}", node.unsigned_value, expected);
  }
  if (node.type == JsonNode::Type::Integer) {
    // The sign is tested before the cast to unsigned, since a negative number would turn into a
    // huge one and fail the upper bound.
    if (node.integer >= static_cast<std::int64_t>(Limits::min()) &&
        (node.integer < 0 || static_cast<std::uint64_t>(node.integer) <= static_cast<std::uint64_t>(Limits::max()))) {
      return static_cast<T>(node.integer);
    }
    return fail("invalid value: integer `{}`, expected {}", node.integer, expected);
  }
  return invalid_type(node, expected);
}

}  // namespace

// Numbers and booleans show their value; strings and containers show only their kind, which keeps
// messages short.
std::string JsonNode::describe() const {
  switch (type) {
    case Type::Null: return "null";
    case Type::Bool: return fmt::format("boolean `{}`", boolean);
    case Type::Integer: return fmt::format("integer `{}`", integer);
    case Type::Unsigned: return fmt::format("integer `{}`", unsigned_value);
    case Type::Float: return fmt::format("floating point `{}`", floating);
    case Type::String: return "string";
    case Type::Array: return "sequence";
    case Type::Object: return "map";
  }
  return "value";
}

Result<JsonNode> parse_json(std::string_view text) {
  NodeBuilder builder;
  // The final `true` asks for strict parsing: anything but white space after the value is an
  // error.
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                            nlohmann::json::input_format_t::json, true);
  // The fallback text serves a parse that a handler stopped without giving a reason.
  if (!ok) return fail("{}", builder.error.empty() ? std::string("invalid JSON") : builder.error);
  return std::move(builder.root);
}

// `keys` is used only during this call, but `node` must stay alive and unchanged while the reader
// is in use.
Result<RecordReader> RecordReader::open(const JsonNode& node, std::vector<std::string_view> keys,
                                        std::string_view what) {
  RecordReader reader;
  if (node.type == JsonNode::Type::Array) {
    if (node.items.size() > keys.size()) {
      return fail("invalid length {}, expected {} with {} elements", node.items.size(), what, keys.size());
    }
    // Item i belongs to keys[i], which the length check above keeps in range. Two items for three
    // keys leave the third key absent.
    for (std::size_t i = 0; i < node.items.size(); ++i) reader.values_.emplace(std::string(keys[i]), &node.items[i]);
    return reader;
  }
  if (node.type != JsonNode::Type::Object) return invalid_type(node, what);
  for (const auto& [key, value] : node.members) {
    bool known = false;
    for (const auto k : keys) known = known || k == key;
    // Skipped before the duplicate check, so an unknown key may appear twice without an error.
    if (!known) continue;
    if (!reader.values_.emplace(key, &value).second) return fail("duplicate field `{}`", key);
  }
  return reader;
}

const JsonNode* RecordReader::get(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? nullptr : it->second;
}

// Asks only for presence: a null value is returned like any other, and the typed read refuses it.
Result<const JsonNode*> RecordReader::require(std::string_view key) const {
  if (const JsonNode* node = get(key)) return node;
  return fail("missing field `{}`", key);
}

// Nothing is coerced: 1 and "true" are refused.
Result<bool> read_bool(const JsonNode& node) {
  if (node.type != JsonNode::Type::Bool) return invalid_type(node, "a boolean");
  return node.boolean;
}

Result<std::string> read_string(const JsonNode& node) {
  if (node.type != JsonNode::Type::String) return invalid_type(node, "a string");
  return node.text;
}

Result<std::uint8_t> read_u8(const JsonNode& node) { return read_integer<std::uint8_t>(node, "u8"); }
Result<std::int32_t> read_i32(const JsonNode& node) { return read_integer<std::int32_t>(node, "i32"); }
Result<std::uint32_t> read_u32(const JsonNode& node) { return read_integer<std::uint32_t>(node, "u32"); }

}  // namespace osprey::launcher
