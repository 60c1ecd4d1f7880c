#include "code_gaps.hpp"

#include <utility>

#include "mips.hpp"

namespace osprey::funcs {

CodeGaps::CodeGaps(const CodeImage& image, std::span<const iso::AddrRange> gaps) : image_(image) {
  for (const iso::AddrRange& range : gaps) {
    Gap gap{.end = range.end};
    search(range.start, gap);
    add(range.start, gap);
  }
}

void CodeGaps::search(std::uint32_t start, Gap& gap) const {
  // Stepping as scan_code does: the search ends at the first address that is
  // not a multiple of 4 or cannot be read.
  for (std::uint64_t a = start; a < gap.end; a += 4) {
    if (a % 4 != 0) return;
    const auto w = image_.word(a);
    if (!w) return;
    if (*w == 0) continue;
    gap.first_nonzero = static_cast<std::uint32_t>(a);
    if (mips::is_frame_setup(*w)) gap.candidate = gap.first_nonzero;
    return;
  }
}

void CodeGaps::add(std::uint32_t start, Gap gap) {
  gaps_.insert_or_assign(start, gap);
  fresh_.push_back(start);
}

template <typename Gaps>
auto CodeGaps::containing(Gaps& gaps, std::uint32_t address) -> decltype(gaps.begin()) {
  auto it = gaps.upper_bound(address);
  if (it == gaps.begin()) return gaps.end();
  --it;
  return address < it->second.end ? it : gaps.end();
}

void CodeGaps::add_fresh_candidates(std::vector<Candidate>& candidates) {
  for (std::uint32_t start : fresh_) {
    Gap& gap = gaps_.at(start);
    gap.state = State::Judged;
    if (gap.candidate) candidates.push_back({*gap.candidate, DiscoveryKind::prologue});
  }
  judging_ = std::exchange(fresh_, {});
}

bool CodeGaps::is_settled_candidate(std::uint32_t address) const {
  const auto it = containing(gaps_, address);
  return it != gaps_.end() && it->second.state == State::Settled && it->second.candidate == address;
}

void CodeGaps::record(std::uint32_t address, GapCount count) {
  const auto it = containing(gaps_, address);
  if (it != gaps_.end() && it->second.state == State::Judged && it->second.candidate == address) {
    it->second.count = count;
  }
}

void CodeGaps::count_settled(const Gap& gap, int sign) {
  if (!gap.candidate) return;
  std::uint64_t* counter = gap.count == GapCount::Rejected         ? &settled_rejected_
                           : gap.count == GapCount::InsideExisting ? &settled_inside_
                                                                   : nullptr;
  if (counter) *counter = sign > 0 ? *counter + 1 : *counter - 1;
}

void CodeGaps::claim(std::uint32_t start, std::uint32_t end) {
  const auto it = containing(gaps_, start);
  if (it == gaps_.end()) return;  // in a row already: the occupied stretch stays as it was
  const std::uint32_t gap_start = it->first;
  const Gap old = it->second;
  if (old.state == State::Settled) count_settled(old, -1);
  gaps_.erase(it);
  if (start > gap_start) {
    // The part below the new row begins as the old gap did: its search meets
    // the same words up to the new start, which is a non-zero word itself.
    Gap below{.end = start};
    if (old.first_nonzero && *old.first_nonzero < start) {
      below.first_nonzero = old.first_nonzero;
      below.candidate = old.candidate;
    }
    add(gap_start, below);
  }
  if (end < old.end) {
    Gap above{.end = old.end};
    search(end, above);
    add(end, above);
  }
}

void CodeGaps::settle() {
  for (std::uint32_t start : judging_) {
    const auto it = gaps_.find(start);
    if (it == gaps_.end() || it->second.state != State::Judged) continue;
    it->second.state = State::Settled;
    count_settled(it->second, +1);
  }
  judging_.clear();
}

}  // namespace osprey::funcs
