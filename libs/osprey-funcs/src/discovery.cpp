#include "osprey/funcs/discovery.hpp"

#include <algorithm>

#include <fmt/format.h>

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

/// What discovery works on: the inputs and the rows as they stand.
struct Search {
  std::vector<MapRow>& rows;
  MapReport& report;
  std::span<const iso::AddrRange> covered;
  const CodeImage& image;
  const iso::CodeLayout& layout;
  std::vector<std::uint32_t> events;  ///< see body_events

  bool in_code(std::uint32_t address) const { return contains(layout.code, address); }
  bool in_no_code(std::uint32_t address) const { return in_any(layout.no_code, address); }

  std::vector<MapRow>::const_iterator first_row_at_or_above(std::uint32_t address) const {
    return std::ranges::lower_bound(rows, address, {}, &MapRow::start);
  }
  bool row_starts_at(std::uint32_t address) const {
    const auto it = first_row_at_or_above(address);
    return it != rows.end() && it->start == address;
  }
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
/// invalid word and the first word that cannot be read. Built once, so that
/// checking a body is a search and not a walk: many candidates in one long
/// stretch without a return cost no more than one.
std::vector<std::uint32_t> body_events(const CodeImage& image, iso::AddrRange code) {
  std::vector<std::uint32_t> events;
  for (std::uint64_t a = (std::uint64_t{code.start} + 3) & ~std::uint64_t{3}; a < code.end; a += 4) {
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
  if (s.row_starts_at(a)) return Verdict::AlreadyStarts;
  if (s.inside_covered(a)) return Verdict::InsideExisting;
  // A pointer built in registers or found in data may be a data address that
  // happens to lie in the code: it needs a sign that a function begins there.
  if ((c.kind == DiscoveryKind::address_pair || c.kind == DiscoveryKind::data_pointer) && !has_evidence(s.image, a)) {
    return Verdict::Rejected;
  }
  stop = s.layout.code.end;
  if (const auto block = next_start_above(s.layout.no_code, a)) stop = std::min(stop, *block);
  if (const auto next = s.first_row_at_or_above(a); next != s.rows.end()) stop = std::min(stop, next->start);
  const auto first = s.image.word(a);
  if (!first || *first == 0 || mips::is_invalid(*first)) return Verdict::Rejected;
  if (!body_is_code(s, a, stop)) return Verdict::Rejected;
  return Verdict::Accepted;
}

/// One gap of unclaimed code: its first non-zero word, when it sets up a frame.
void prologue_in_gap(const CodeImage& image, iso::AddrRange gap, std::vector<Candidate>& candidates) {
  for (std::uint64_t a = gap.start; a < gap.end; a += 4) {
    if (a % 4 != 0) return;
    const auto w = image.word(a);
    if (!w) return;
    if (*w == 0) continue;
    if (mips::is_frame_setup(*w)) candidates.push_back({static_cast<std::uint32_t>(a), DiscoveryKind::prologue});
    return;
  }
}

/// The unclaimed stretches of the code: neither in a row nor in a data block.
void find_prologues(const Search& s, std::vector<Candidate>& candidates) {
  // Rows are sorted by start and so is no_code: merge the two sorted runs.
  std::vector<iso::AddrRange> occupied;
  occupied.reserve(s.rows.size() + s.layout.no_code.size());
  auto row = s.rows.begin();
  auto block = s.layout.no_code.begin();
  while (row != s.rows.end() || block != s.layout.no_code.end()) {
    if (block == s.layout.no_code.end() || (row != s.rows.end() && row->start <= block->start)) {
      occupied.push_back({row->start, row->end});
      ++row;
    } else {
      occupied.push_back(*block++);
    }
  }
  std::uint32_t cursor = s.layout.code.start;
  const auto take = [&](iso::AddrRange gap) { prologue_in_gap(s.image, gap, candidates); };
  // Merging as the covered ranges do: touching ranges join.
  std::optional<iso::AddrRange> current;
  const auto close = [&](iso::AddrRange r) {
    if (r.start > cursor) take({cursor, r.start});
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
  if (cursor < s.layout.code.end) take({cursor, s.layout.code.end});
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

/// Merges the new rows (sorted, starts not in `rows`) into the row list.
void insert_rows(std::vector<MapRow>& rows, std::vector<MapRow> added) {
  const std::size_t old_size = rows.size();
  rows.insert(rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  std::ranges::inplace_merge(rows, rows.begin() + static_cast<std::ptrdiff_t>(old_size), {}, &MapRow::start);
}

/// A function found later may start inside one found earlier: cut the earlier one.
void cut_added_ends(std::vector<MapRow>& rows, std::span<const std::uint32_t> added_starts) {
  for (std::uint32_t start : added_starts) {
    const auto it = std::ranges::lower_bound(rows, start, {}, &MapRow::start);
    if (it == rows.end() || std::next(it) == rows.end()) continue;
    const std::uint32_t next = std::next(it)->start;
    if (it->end > next) {
      it->end = next;
      it->size = next - it->start;
    }
  }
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
  const Search s{rows, report, covered, image, layout, body_events(image, layout.code)};
  std::vector<Candidate> candidates;
  seed(s, candidates);
  std::vector<std::uint32_t> added_starts;

  for (;;) {
    find_prologues(s, candidates);
    sort_unique(candidates);

    // Candidates are judged in ascending order, so every row accepted earlier
    // in this round starts below the one being judged: it can neither start
    // at its address nor be the next row above it. Judging against the rows
    // as they were at the start of the round therefore gives the same
    // verdicts, and the round's rows are merged in once, at its end.
    std::vector<MapRow> accepted;
    for (const Candidate& c : candidates) {
      std::uint32_t stop = 0;
      switch (judge(s, c, stop)) {
        case Verdict::Rejected:
          ++report.rejected;
          break;
        case Verdict::InsideExisting:
          ++report.inside_existing;
          break;
        case Verdict::AlreadyStarts:
          break;
        case Verdict::Accepted:
          accepted.push_back({fmt::format("FUN_{:08x}", c.address), c.address, stop, stop - c.address});
          ++report.added[c.kind];
          break;
      }
    }
    candidates.clear();
    if (accepted.empty()) return;

    for (const MapRow& row : accepted) added_starts.push_back(row.start);
    // The new rows' code is searched as it was accepted, before any cut.
    for (const MapRow& row : accepted) scan_code(image, layout, {row.start, row.end}, candidates);
    insert_rows(rows, std::move(accepted));
    cut_added_ends(rows, added_starts);
  }
}

}  // namespace osprey::funcs
