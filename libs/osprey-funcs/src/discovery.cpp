#include "osprey/funcs/discovery.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "code_gaps.hpp"
#include "mips.hpp"
#include "osprey/funcs/map_builder.hpp"
#include "ranges.hpp"

namespace osprey::funcs {
namespace {

/// How many instructions after a LUI may complete the address it starts.
constexpr std::uint32_t LUI_LOOKAHEAD = 8;
/// How many zero words of padding may stand between a return and a function.
constexpr std::uint32_t MAX_PADDING_WORDS = 16;

enum class Verdict { Accepted, AlreadyStarts, InsideExisting, Rejected };

/// The rows as discovery sees them: Ghidra's, which it never changes, and
/// the ones it has added so far (start to end), apart so that adding one costs
/// no more than a lookup; they are merged into the row list at the end.
struct Rows {
  const std::vector<MapRow>& ghidra;
  std::map<std::uint32_t, std::uint32_t> added;

  bool starts_at(std::uint32_t address) const {
    const auto it = std::ranges::lower_bound(ghidra, address, {}, &MapRow::start);
    return (it != ghidra.end() && it->start == address) || added.contains(address);
  }
  /// The smallest row start at or above `address`.
  std::optional<std::uint32_t> next_start(std::uint32_t address) const {
    std::optional<std::uint32_t> next;
    if (const auto it = std::ranges::lower_bound(ghidra, address, {}, &MapRow::start); it != ghidra.end()) {
      next = it->start;
    }
    if (const auto it = added.lower_bound(address); it != added.end() && (!next || it->first < *next)) {
      next = it->first;
    }
    return next;
  }
  /// A function found later may start inside one found earlier: the row right
  /// below a new row is the only one whose next row changed, so it is the only
  /// one that may need its end cut back.
  void cut_row_below(std::uint32_t start) {
    auto below = added.lower_bound(start);
    if (below == added.begin()) return;
    --below;
    const auto ghidra_above = std::ranges::lower_bound(ghidra, start, {}, &MapRow::start);
    if (ghidra_above != ghidra.begin() && std::prev(ghidra_above)->start > below->first) return;
    below->second = std::min(below->second, start);
  }
};

/// What discovery works on: the inputs and the rows as they stand.
struct Search {
  Rows& rows;
  MapReport& report;
  std::span<const iso::AddrRange> covered;
  const CodeImage& image;
  const iso::CodeLayout& layout;
  std::vector<std::uint32_t> events;  ///< see body_events

  bool in_code(std::uint32_t address) const { return contains(layout.code, address); }
  bool in_no_code(std::uint32_t address) const { return in_any(layout.no_code, address); }

  bool inside_covered(std::uint32_t address) const {
    const auto it = std::ranges::upper_bound(covered, address, {}, &iso::AddrRange::start);
    return it != covered.begin() && address < std::prev(it)->end;
  }
  bool readable_valid(std::uint64_t address) const {
    const auto w = image.word(address);
    return w && !mips::is_invalid(*w);
  }
};

/// Seeds from the constructor table and the data ranges: every word of
/// [start, end) at a multiple of 4 that can be read.
template <typename Visit>
void for_each_word(const CodeImage& image, iso::AddrRange range, Visit visit) {
  const std::uint64_t words = range.end > range.start ? (std::uint64_t{range.end} - range.start + 3) / 4 : 0;
  const std::uint64_t image_end = std::uint64_t{image.base} + image.bytes.size();
  for (std::uint64_t k = 0; k < words; ++k) {
    const std::uint64_t a = range.start + 4 * k;
    if (a >= image_end) break;  // nothing further can be read
    if (a % 4 != 0) continue;
    if (const auto w = image.word(a)) visit(*w);
  }
}

/// A return word just before `address`, over at most 16 words of zero padding.
bool return_before(const CodeImage& image, std::uint32_t address) {
  std::uint64_t p = address;
  for (std::uint32_t stepped = 0; stepped < MAX_PADDING_WORDS && p >= 4; ++stepped) {
    const auto w = image.word(p - 4);
    if (!w || *w != 0) break;
    p -= 4;
  }
  const auto is_return_at = [&](std::uint64_t back) {
    if (p < back) return false;
    const auto w = image.word(p - back);
    return w && mips::is_return(*w);
  };
  return is_return_at(8) || is_return_at(4);
}

bool has_evidence(const CodeImage& image, std::uint32_t address) {
  const auto w = image.word(address);
  if (w && mips::is_frame_setup(*w)) return true;
  return return_before(image, address);
}

/// The words that end a body check, in address order: every return, every
/// invalid word and the first word past the image's end. Built once, so that
/// checking a body is a search and not a walk: many candidates in one long
/// stretch without a return cost no more than one. Words below the image
/// are left out: a body starts at a readable word and runs upwards, so it
/// never reaches them.
std::vector<std::uint32_t> body_events(const CodeImage& image, iso::AddrRange code) {
  std::vector<std::uint32_t> events;
  const std::uint64_t first = std::max(std::uint64_t{code.start}, std::uint64_t{image.base});
  for (std::uint64_t a = (first + 3) & ~std::uint64_t{3}; a < code.end; a += 4) {
    const auto w = image.word(a);
    if (!w) {
      events.push_back(static_cast<std::uint32_t>(a));  // nothing after it can be read either
      break;
    }
    if (mips::is_invalid(*w) || mips::is_return(*w)) events.push_back(static_cast<std::uint32_t>(a));
  }
  return events;
}

/// The body runs from `address` to `stop` or to the delay slot of its first
/// return; none of its words may be invalid or unreadable.
bool body_is_code(const Search& s, std::uint32_t address, std::uint32_t stop) {
  const auto event = std::ranges::lower_bound(s.events, address);
  if (event == s.events.end() || *event >= stop) return true;
  const auto w = s.image.word(*event);
  if (!w || mips::is_invalid(*w)) return false;
  return std::uint64_t{*event} + 4 >= stop || s.readable_valid(std::uint64_t{*event} + 4);
}

Verdict judge(const Search& s, const Candidate& c, std::uint32_t& stop) {
  const std::uint32_t a = c.address;
  if (a % 4 != 0 || !s.in_code(a) || s.in_no_code(a)) return Verdict::Rejected;
  if (s.rows.starts_at(a)) return Verdict::AlreadyStarts;
  if (s.inside_covered(a)) return Verdict::InsideExisting;
  // A pointer built in registers or found in data may be a data address that
  // happens to lie in the code: it needs a sign that a function begins there.
  if ((c.kind == DiscoveryKind::address_pair || c.kind == DiscoveryKind::data_pointer) && !has_evidence(s.image, a)) {
    return Verdict::Rejected;
  }
  stop = s.layout.code.end;
  if (const auto block = next_start_above(s.layout.no_code, a)) stop = std::min(stop, *block);
  if (const auto next = s.rows.next_start(a)) stop = std::min(stop, *next);
  const auto first = s.image.word(a);
  if (!first || *first == 0 || mips::is_invalid(*first)) return Verdict::Rejected;
  if (!body_is_code(s, a, stop)) return Verdict::Rejected;
  return Verdict::Accepted;
}

/// The unclaimed stretches of the code: neither in a row nor in a data block.
std::vector<iso::AddrRange> find_gaps(const std::vector<MapRow>& rows, const iso::CodeLayout& layout) {
  // Rows are sorted by start and so is no_code: merge the two sorted runs.
  std::vector<iso::AddrRange> occupied;
  occupied.reserve(rows.size() + layout.no_code.size());
  auto row = rows.begin();
  auto block = layout.no_code.begin();
  while (row != rows.end() || block != layout.no_code.end()) {
    if (block == layout.no_code.end() || (row != rows.end() && row->start <= block->start)) {
      occupied.push_back({row->start, row->end});
      ++row;
    } else {
      occupied.push_back(*block++);
    }
  }
  std::vector<iso::AddrRange> gaps;
  std::uint32_t cursor = layout.code.start;
  // Merging as the covered ranges do: touching ranges join.
  std::optional<iso::AddrRange> current;
  const auto close = [&](iso::AddrRange r) {
    if (r.start > cursor) gaps.push_back({cursor, r.start});
    cursor = std::max(cursor, r.end);
  };
  for (const iso::AddrRange& r : occupied) {
    if (current && r.start <= current->end) {
      current->end = std::max(current->end, r.end);
      continue;
    }
    if (current) close(*current);
    current = r;
  }
  if (current) close(*current);
  if (cursor < layout.code.end) gaps.push_back({cursor, layout.code.end});
  return gaps;
}

void seed(const Search& s, std::vector<Candidate>& candidates) {
  for_each_word(s.image, s.layout.ctors, [&](std::uint32_t w) {
    if (w != 0 && s.in_no_code(w)) s.report.table_targets_in_no_code.push_back(w);
    candidates.push_back({w, DiscoveryKind::pointer_table});
  });
  for (const iso::AddrRange& range : s.layout.data) {
    for_each_word(s.image, range, [&](std::uint32_t w) {
      if (w % 4 == 0 && s.in_code(w)) candidates.push_back({w, DiscoveryKind::data_pointer});
    });
  }
  for (const iso::AddrRange& range : s.covered) scan_code(s.image, s.layout, range, candidates);
}

/// Keeps one candidate per address, the most trusted kind, in address order.
void sort_unique(std::vector<Candidate>& candidates) {
  std::ranges::sort(candidates);
  const auto repeats = std::ranges::unique(candidates, {}, &Candidate::address);
  candidates.erase(repeats.begin(), repeats.end());
}

/// Merges the added rows into the row list.
void merge_added(std::vector<MapRow>& rows, const std::map<std::uint32_t, std::uint32_t>& added) {
  const std::size_t old_size = rows.size();
  rows.reserve(old_size + added.size());
  for (const auto& [start, end] : added) rows.push_back({fmt::format("FUN_{:08x}", start), start, end, end - start});
  std::ranges::inplace_merge(rows, rows.begin() + static_cast<std::ptrdiff_t>(old_size), {}, &MapRow::start);
}

GapCount gap_count(Verdict verdict) {
  switch (verdict) {
    case Verdict::Rejected:
      return GapCount::Rejected;
    case Verdict::InsideExisting:
      return GapCount::InsideExisting;
    case Verdict::Accepted:
    case Verdict::AlreadyStarts:
      break;
  }
  return GapCount::None;
}

}  // namespace

std::optional<std::uint32_t> CodeImage::word(std::uint64_t address) const {
  if (address < base) return std::nullopt;
  const std::uint64_t offset = address - base;
  if (offset + 4 > bytes.size()) return std::nullopt;
  const std::uint8_t* p = bytes.data() + offset;
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void scan_code(const CodeImage& image, const iso::CodeLayout& layout, iso::AddrRange range,
               std::vector<Candidate>& candidates) {
  const auto add_if_code = [&](std::uint32_t target, DiscoveryKind kind) {
    if (contains(layout.code, target)) candidates.push_back({target, kind});
  };
  for (std::uint64_t a = range.start; a < range.end; a += 4) {
    if (a % 4 != 0) return;
    const auto w = image.word(a);
    if (!w) return;
    if (mips::op(*w) == mips::Op::Jal) {
      add_if_code(mips::jal_target(static_cast<std::uint32_t>(a), *w), DiscoveryKind::jal);
      continue;
    }
    if (!mips::is_lui(*w)) continue;
    const unsigned reg = mips::rt(*w);
    const std::uint32_t upper = *w << 16;
    for (std::uint64_t b = a + 4; b <= a + 4 * LUI_LOOKAHEAD && b < range.end; b += 4) {
      const auto x = image.word(b);
      if (!x) break;
      const mips::Op op = mips::op(*x);
      if ((op != mips::Op::Ori && op != mips::Op::Addiu) || mips::rs(*x) != reg) continue;
      const std::uint32_t low = *x & 0xFFFF;
      const std::uint32_t value =
          op == mips::Op::Ori ? upper | low : upper + static_cast<std::uint32_t>(static_cast<std::int16_t>(low));
      if (value % 4 == 0) add_if_code(value, DiscoveryKind::address_pair);
      if (mips::rt(*x) == reg) break;  // the register is overwritten
    }
  }
}

void discover_functions(std::vector<MapRow>& rows, MapReport& report, std::span<const iso::AddrRange> covered,
                        const CodeImage& image, const iso::CodeLayout& layout) {
  Rows current{rows, {}};
  const Search s{current, report, covered, image, layout, body_events(image, layout.code)};
  std::vector<Candidate> candidates;
  seed(s, candidates);
  CodeGaps gaps(image, find_gaps(rows, layout));

  for (;;) {
    gaps.add_fresh_candidates(candidates);
    report.rejected += gaps.settled_rejected();
    report.inside_existing += gaps.settled_inside_existing();
    sort_unique(candidates);

    // Candidates are judged in ascending order, so every row accepted earlier
    // in this round starts below the one being judged: it can neither start
    // at its address nor be the next row above it. Judging against the rows
    // as they were at the start of the round therefore gives the same
    // verdicts, and the round's rows are added once, at its end.
    std::vector<MapRow> accepted;
    for (const Candidate& c : candidates) {
      if (gaps.is_settled_candidate(c.address)) continue;  // counted with its gap
      std::uint32_t stop = 0;
      const Verdict verdict = judge(s, c, stop);
      gaps.record(c.address, gap_count(verdict));
      switch (verdict) {
        case Verdict::Rejected:
          ++report.rejected;
          break;
        case Verdict::InsideExisting:
          ++report.inside_existing;
          break;
        case Verdict::AlreadyStarts:
          break;
        case Verdict::Accepted:
          accepted.push_back({{}, c.address, stop, stop - c.address});
          ++report.added[c.kind];
          break;
      }
    }
    candidates.clear();
    if (accepted.empty()) break;

    // The new rows' code is searched as it was accepted, before any cut.
    for (const MapRow& row : accepted) scan_code(image, layout, {row.start, row.end}, candidates);
    for (const MapRow& row : accepted) {
      current.added.emplace(row.start, row.end);
      gaps.claim(row.start, row.end);
    }
    for (const MapRow& row : accepted) current.cut_row_below(row.start);
    gaps.settle();
  }
  merge_added(rows, current.added);
}

}  // namespace osprey::funcs
