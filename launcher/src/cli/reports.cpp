#include "cli/reports.hpp"

#include "osprey/core/json_optional.hpp"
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
  if (!node || node->type == JsonNode::Type::Null) return std::optional<std::string>{};
  auto text = read_string(*node);
  if (!text) return fail(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

Result<Game> game_from_json(const JsonNode& node) {
  auto record = RecordReader::open(node, {"title", "region", "serial"}, "struct Game");
  if (!record) return fail(std::move(record.error()));
  Game game;
  for (auto [key, out] : {std::pair{"title", &game.title}, {"region", &game.region}, {"serial", &game.serial}}) {
    auto value = required_string(*record, key);
    if (!value) return fail(std::move(value.error()));
    *out = std::move(*value);
  }
  return game;
}

Result<Disc> disc_from_json(const JsonNode& node) {
  auto record = RecordReader::open(
      node, {"volume_id", "boot2", "version", "video_mode", "elf_sha1", "game", "problems"}, "struct Disc");
  if (!record) return fail(std::move(record.error()));
  Disc disc;
  for (auto [key, out] :
       {std::pair{"volume_id", &disc.volume_id}, {"boot2", &disc.boot2}, {"elf_sha1", &disc.elf_sha1}}) {
    auto value = required_string(*record, key);
    if (!value) return fail(std::move(value.error()));
    *out = std::move(*value);
  }
  for (auto [key, out] : {std::pair{"version", &disc.version}, {"video_mode", &disc.video_mode}}) {
    auto value = optional_string(*record, key);
    if (!value) return fail(std::move(value.error()));
    *out = std::move(*value);
  }
  if (const JsonNode* game = record->get("game"); game && game->type != JsonNode::Type::Null) {
    auto value = game_from_json(*game);
    if (!value) return fail(std::move(value.error()));
    disc.game = std::move(*value);
  }
  auto problems = record->require("problems");
  if (!problems) return fail(std::move(problems.error()));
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
  auto record = RecordReader::open(node, {"id", "title", "state", "detail", "neededFor"}, "struct Check");
  if (!record) return fail(std::move(record.error()));
  Check check;
  for (auto [key, out] : {std::pair{"id", &check.id}, {"title", &check.title}, {"state", &check.state},
                          {"detail", &check.detail}, {"neededFor", &check.needed_for}}) {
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
    if (!check) return fail(std::move(check.error()));
    checks.push_back(std::move(*check));
  }
  return checks;
}

nlohmann::ordered_json disc_to_json(const Disc& disc) {
  nlohmann::ordered_json game = nullptr;
  if (disc.game) game = {{"title", disc.game->title}, {"region", disc.game->region}, {"serial", disc.game->serial}};
  return {{"volumeId", disc.volume_id}, {"boot2", disc.boot2},       {"version", json_or_null(disc.version)},
          {"videoMode", json_or_null(disc.video_mode)},             {"elfSha1", disc.elf_sha1},
          {"game", game},               {"problems", disc.problems}};
}

nlohmann::ordered_json checks_to_json(const std::vector<Check>& checks) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Check& c : checks) {
    list.push_back({{"id", c.id}, {"title", c.title}, {"state", c.state}, {"detail", c.detail},
                    {"neededFor", c.needed_for}});
  }
  return list;
}

}  // namespace osprey::launcher
