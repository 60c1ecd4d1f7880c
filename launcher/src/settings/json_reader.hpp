#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "osprey/core/error.hpp"

namespace osprey::launcher {

struct JsonMember;

/// A parsed JSON value that keeps every member of an object, duplicates
/// included, so that record readers can refuse a key given twice.
struct JsonNode {
  enum class Type { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_value = 0;
  double floating = 0;
  std::string text;
  std::vector<JsonNode> items;
  std::vector<JsonMember> members;

  /// "a string", "an integer", ... for messages.
  std::string describe() const;
};

struct JsonMember {
  std::string key;
  JsonNode value;
};

/// Parses one JSON value with nothing but white space around it.
Result<JsonNode> parse_json(std::string_view text);

/// Reads the members of one record object. The record's keys are matched
/// exactly; unknown keys are skipped; a key given twice fails with
/// "duplicate field `{}`". A record written as an array of its values in key
/// order is accepted too (missing trailing values stay absent).
class RecordReader {
 public:
  /// `what` names the record in messages ("struct Config").
  static Result<RecordReader> open(const JsonNode& node, std::vector<std::string_view> keys,
                                   std::string_view what);
  /// The value given for a key, if any.
  const JsonNode* get(std::string_view key) const;
  /// The value of a required key, or "missing field `{}`".
  Result<const JsonNode*> require(std::string_view key) const;

 private:
  std::map<std::string, const JsonNode*, std::less<>> values_;
};

/// Typed reads with the reader's messages ("invalid type: ..., expected ...").
Result<bool> read_bool(const JsonNode& node);
Result<std::string> read_string(const JsonNode& node);
Result<std::uint8_t> read_u8(const JsonNode& node);
Result<std::int32_t> read_i32(const JsonNode& node);
Result<std::uint32_t> read_u32(const JsonNode& node);

}  // namespace osprey::launcher
