#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "osprey/funcs/discovery.hpp"

namespace osprey::funcs {

/// How the report counted the verdict on a gap's prologue candidate.
enum class GapCount { None, Rejected, InsideExisting };

/// The unclaimed stretches of the code (in no row and no data block) and the
/// prologue candidate of each: its first non-zero word when that sets up a
/// frame.
///
/// Discovery searches every gap again in every round, but a gap that no new
/// row has touched yields the same candidate with the same verdict: nothing
/// the verdict depends on (the rows starting in it, the next row above it)
/// has changed. Such a gap is settled: its candidate is counted each round
/// without being judged again, so a round costs what changed in it rather
/// than the whole row list.
class CodeGaps {
 public:
  /// `gaps` in address order, none overlapping; all are searched in the first round.
  CodeGaps(const CodeImage& image, std::span<const iso::AddrRange> gaps);

  /// Appends the prologue candidates of the gaps not yet settled.
  void add_fresh_candidates(std::vector<Candidate>& candidates);
  /// Whether `address` is the candidate of a settled gap.
  bool is_settled_candidate(std::uint32_t address) const;
  /// Notes how the candidate at `address` was counted, if it is a fresh gap's.
  void record(std::uint32_t address, GapCount count);
  /// A new row [start, end) claims the part of the gap it starts in.
  void claim(std::uint32_t start, std::uint32_t end);
  /// At the end of a round: the gaps judged in it and left untouched settle.
  void settle();

  /// What the settled gaps add to the report in every round.
  std::uint64_t settled_rejected() const { return settled_rejected_; }
  std::uint64_t settled_inside_existing() const { return settled_inside_; }

 private:
  enum class State { Fresh, Judged, Settled };
  struct Gap {
    std::uint32_t end = 0;
    /// Where the search met its first non-zero word; none when it met only
    /// zero words before the gap's end or a word it could not read.
    std::optional<std::uint32_t> first_nonzero;
    std::optional<std::uint32_t> candidate;
    State state = State::Fresh;
    GapCount count = GapCount::None;
  };

  void add(std::uint32_t start, Gap gap);
  void search(std::uint32_t start, Gap& gap) const;
  /// The gap that `address` lies in, or the map's end.
  template <typename Gaps>
  static auto containing(Gaps& gaps, std::uint32_t address) -> decltype(gaps.begin());
  void count_settled(const Gap& gap, int sign);

  const CodeImage& image_;
  std::map<std::uint32_t, Gap> gaps_;
  std::vector<std::uint32_t> judging_;  ///< starts of the gaps whose candidates this round judges
  std::vector<std::uint32_t> fresh_;    ///< starts of the gaps made in this round
  std::uint64_t settled_rejected_ = 0;
  std::uint64_t settled_inside_ = 0;
};

}  // namespace osprey::funcs
