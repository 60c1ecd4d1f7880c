/*
 * Parses a comma-separated list of log directives and decides from it whether an event is logged.
 * A directive is either a bare level or target=level. Filter::parse keeps one level per target and
 * one bare level; Filter::enabled then picks the directive that fits the event's target best,
 * falling back to the bare level. Levels are compared as numbers on the LevelFilter scale.
 */
#include <algorithm>
#include <array>

#include "osprey/core/ascii.hpp"
#include "osprey/core/log.hpp"

namespace osprey::log {
namespace {

struct LevelName {
  std::string_view name;
  LevelFilter filter;
};
constexpr std::array<LevelName, 6> LEVEL_NAMES{{
    {"off", LevelFilter::Off},
    {"error", LevelFilter::Error},
    {"warn", LevelFilter::Warn},
    {"info", LevelFilter::Info},
    {"debug", LevelFilter::Debug},
    {"trace", LevelFilter::Trace},
}};

std::optional<LevelFilter> parse_level(std::string_view text) {
  for (const auto& entry : LEVEL_NAMES) {
    if (ascii_iequal(text, entry.name)) return entry.filter;
  }
  return std::nullopt;
}

// A target is a run of visible characters without the directive syntax's own.
bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::ranges::none_of(target, [](char c) { return ascii_is_space(c) || c == '=' || c == ','; });
}

// Verbosity rank of an event level, on the LevelFilter scale.
int rank(Level level) {
  switch (level) {
    case Level::Error: return static_cast<int>(LevelFilter::Error);
    case Level::Warn: return static_cast<int>(LevelFilter::Warn);
    case Level::Info: return static_cast<int>(LevelFilter::Info);
    case Level::Debug: return static_cast<int>(LevelFilter::Debug);
    case Level::Trace: return static_cast<int>(LevelFilter::Trace);
  }
  return static_cast<int>(LevelFilter::Trace);
}

// Needs LevelFilter's values to rise from Off to Trace: a Warn filter then lets Error and Warn
// through and stops Info.
bool passes(LevelFilter filter, Level level) { return rank(level) <= static_cast<int>(filter); }

// `target` covers `event` when equal or a `::`-separated prefix of it.
bool covers(std::string_view target, std::string_view event) {
  // With the target "net", the events "net" and "net::tcp" are covered but "network" is not.
  if (!event.starts_with(target)) return false;
  return event.size() == target.size() || event.substr(target.size()).starts_with("::");
}

}  // namespace

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = trim_ascii(text.substr(0, comma));
    // Blank pieces are skipped, so "info,,net=debug," parses, while one malformed piece rejects
    // the whole text.
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        auto level = parse_level(piece);
        if (!level) return std::nullopt;
        filter.bare_ = *level;
      } else {
        const std::string_view target = trim_ascii(piece.substr(0, eq));
        auto level = parse_level(trim_ascii(piece.substr(eq + 1)));
        if (!valid_target(target) || !level) return std::nullopt;
        // A later directive for the same target replaces the earlier one.
        std::erase_if(filter.targets_, [&](const Directive& d) { return d.target == target; });
        filter.targets_.push_back({std::string(target), *level});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

Filter Filter::info() {
  Filter filter;
  filter.bare_ = LevelFilter::Info;
  return filter;
}

bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& directive : targets_) {
    // The longest covering target wins whatever the order of the directives; parse leaves no two
    // equal targets, so there are no ties.
    if (covers(directive.target, target) && (best == nullptr || directive.target.size() > best->target.size())) {
      best = &directive;
    }
  }
  // The chosen directive decides alone: under "info,net=error" an Info event from "net::tcp" is
  // dropped although the bare level would pass it.
  if (best != nullptr) return passes(best->level, level);
  if (bare_) return passes(*bare_, level);
  return false;
}

}  // namespace osprey::log
