/*
 * Reads the JSON that osprey prints into Disc and Check values, and writes such values back out as
 * JSON under the page's key names. Both parsers run the text through parse_json and then open each
 * object with a RecordReader, giving it the keys to know and a name for the type. The first value
 * that is missing or of the wrong type ends the parse with its error, so a caller never receives a
 * half-filled value.
 */
#include "cli/reports.hpp"

#include "osprey/core/disc_report_format.hpp"
#include "osprey/core/json_optional.hpp"
#include "osprey/core/pc_checks_format.hpp"
#include "settings/json_reader.hpp"

namespace osprey::launcher {
namespace {

Result<std::string> required_string(const RecordReader& record, std::string_view key) {
  auto node = record.require(key);
  if (!node) return fail(std::move(node.error()));
  return read_string(**node);
}

Result<std::optional<std::string>> optional_string(const RecordReader& record, std::string_view key) {
  const JsonNode* node = record.get(key);
  // A missing key and an explicit null mean the same here: success with no value. Anything else
  // has to pass read_string, so a bad value is an error and is not taken as absent.
  if (!node || node->type == JsonNode::Type::Null) return std::optional<std::string>{};
  auto text = read_string(*node);
  if (!text) return fail(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

Result<Game> game_from_json(const JsonNode& node) {
  namespace field = disc_report::game;
  auto record = RecordReader::open(node, {field::TITLE, field::REGION, field::SERIAL}, "struct Game");
  if (!record) return fail(std::move(record.error()));
  Game game;
  // Each key is paired with the field it fills, and the pairs run in order: if title and serial
  // are both missing, the error is about title.
  for (auto [key, out] :
       {std::pair{field::TITLE, &game.title}, {field::REGION, &game.region}, {field::SERIAL, &game.serial}}) {
    auto value = required_string(*record, key);
    if (!value) return fail(std::move(value.error()));
    *out = std::move(*value);
  }
  return game;
}

Result<Disc> disc_from_json(const JsonNode& node) {
  // Only the keys that the page uses; the others are skipped.
  auto record = RecordReader::open(node,
                                   {disc_report::VOLUME_ID, disc_report::BOOT2, disc_report::VERSION, disc_report::VIDEO_MODE,
                                    disc_report::ELF_SHA1, disc_report::GAME, disc_report::PROBLEMS},
                                   "struct Disc");
  if (!record) return fail(std::move(record.error()));
  Disc disc;
  for (auto [key, out] : {std::pair{disc_report::VOLUME_ID, &disc.volume_id}, {disc_report::BOOT2, &disc.boot2},
                          {disc_report::ELF_SHA1, &disc.elf_sha1}}) {
    auto value = required_string(*record, key);
    if (!value) return fail(std::move(value.error()));
    *out = std::move(*value);
  }
  // Unlike the three texts above, these two may be absent or null and then stay empty.
  for (auto [key, out] : {std::pair{disc_report::VERSION, &disc.version}, {disc_report::VIDEO_MODE, &disc.video_mode}}) {
    auto value = optional_string(*record, key);
    if (!value) return fail(std::move(value.error()));
    *out = std::move(*value);
  }
  // A report without a game, or with null, is valid and leaves disc.game empty. Once a game is
  // given, its three texts are required, and a broken one fails the whole report.
  if (const JsonNode* game = record->get(disc_report::GAME); game && game->type != JsonNode::Type::Null) {
    auto value = game_from_json(*game);
    if (!value) return fail(std::move(value.error()));
    disc.game = std::move(*value);
  }
  auto problems = record->require(disc_report::PROBLEMS);
  if (!problems) return fail(std::move(problems.error()));
  // An empty array passes and leaves disc.problems empty; null or a single text is refused.
  if ((*problems)->type != JsonNode::Type::Array) {
    return fail("invalid type: {}, expected a sequence", (*problems)->describe());
  }
  for (const JsonNode& item : (*problems)->items) {
    auto text = read_string(item);
    if (!text) return fail(std::move(text.error()));
    disc.problems.push_back(std::move(*text));
  }
  return disc;
}

Result<Check> check_from_json(const JsonNode& node) {
  auto record = RecordReader::open(node, {pc_checks::KEYS.begin(), pc_checks::KEYS.end()}, "struct Check");
  if (!record) return fail(std::move(record.error()));
  Check check;
  // The texts are not compared with a list of known values, so a state that is new to the launcher
  // still reaches the page.
  for (auto [key, out] : {std::pair{pc_checks::ID, &check.id}, {pc_checks::TITLE, &check.title},
                          {pc_checks::STATE, &check.state}, {pc_checks::DETAIL, &check.detail},
                          {pc_checks::NEEDED_FOR, &check.needed_for}}) {
    auto value = required_string(*record, key);
    if (!value) return fail(std::move(value.error()));
    *out = std::move(*value);
  }
  return check;
}

}  // namespace

Result<Disc> parse_disc_report(std::string_view text) {
  auto node = parse_json(text);
  if (!node) return fail(std::move(node.error()));
  return disc_from_json(*node);
}

Result<std::vector<Check>> parse_checks(std::string_view text) {
  auto node = parse_json(text);
  if (!node) return fail(std::move(node.error()));
  if (node->type != JsonNode::Type::Array) return fail("invalid type: {}, expected a sequence", node->describe());
  std::vector<Check> checks;
  for (const JsonNode& item : node->items) {
    auto check = check_from_json(item);
    // One bad entry discards the whole list, including the checks already read.
    if (!check) return fail(std::move(check.error()));
    checks.push_back(std::move(*check));
  }
  return checks;
}

nlohmann::ordered_json disc_to_json(const Disc& disc) {
  // Starts as null, so that a disc without a game still sends the key; version and videoMode keep
  // their keys in the same way.
  nlohmann::ordered_json game = nullptr;
  if (disc.game) game = {{"title", disc.game->title}, {"region", disc.game->region}, {"serial", disc.game->serial}};
  return {{"volumeId", disc.volume_id}, {"boot2", disc.boot2},       {"version", json_or_null(disc.version)},
          {"videoMode", json_or_null(disc.video_mode)},             {"elfSha1", disc.elf_sha1},
          {"game", game},               {"problems", disc.problems}};
}

nlohmann::ordered_json checks_to_json(const std::vector<Check>& checks) {
  // An explicit array makes an empty list come out as []; a default-constructed value would be
  // written as null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Check& c : checks) {
    list.push_back({{"id", c.id}, {"title", c.title}, {"state", c.state}, {"detail", c.detail},
                    {"neededFor", c.needed_for}});
  }
  return list;
}

}  // namespace osprey::launcher
