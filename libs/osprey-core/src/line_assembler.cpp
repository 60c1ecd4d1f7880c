#include "osprey/core/line_assembler.hpp"

#include <algorithm>

namespace osprey {
namespace {

/// The longest UTF-8 sequence is four bytes: at most three follow its lead byte.
constexpr std::size_t MAX_CONTINUATION_BYTES = 3;

constexpr bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

LineAssembler::LineAssembler(LineCap cap)
    : max_bytes_(std::max<std::size_t>(cap.bytes, 1)), counts_line_feed_(cap.counts_line_feed) {}

bool LineAssembler::fits(std::string_view raw, bool ended_by_feed) const {
  if (counts_line_feed_) return raw.size() < max_bytes_;
  if (ended_by_feed && raw.ends_with('\r')) raw.remove_suffix(1);
  return raw.size() <= max_bytes_;
}

std::optional<std::string_view> LineAssembler::next(std::string_view& bytes) {
  forget_handed_out();
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, feed);
    bytes.remove_prefix(feed == std::string_view::npos ? bytes.size() : feed + 1);
    if (feed == std::string_view::npos) {
      take(piece);
      return std::nullopt;
    }
    // A whole line within one read needs no copy.
    if (pending_.empty() && !dropping_ && fits(piece, true)) {
      return piece.ends_with('\r') ? piece.substr(0, piece.size() - 1) : piece;
    }
    take(piece);
    return complete(true);
  }
  return std::nullopt;
}

std::optional<std::string_view> LineAssembler::finish() {
  forget_handed_out();
  if (pending_.empty() && !dropping_) return std::nullopt;
  // Without a line feed after it, a carriage return is part of the line.
  return complete(false);
}

void LineAssembler::forget_handed_out() {
  if (!handed_out_) return;
  pending_.clear();
  dropping_ = false;
  handed_out_ = false;
}

void LineAssembler::take(std::string_view piece) {
  if (dropping_) return;
  const std::size_t room = max_bytes_ + 1 - pending_.size();
  if (piece.size() > room) {
    pending_.append(piece.substr(0, room));
    dropping_ = true;
    return;
  }
  pending_.append(piece);
}

std::string_view LineAssembler::complete(bool ended_by_feed) {
  handed_out_ = true;
  if (!dropping_ && fits(pending_, ended_by_feed)) {
    if (ended_by_feed && pending_.ends_with('\r')) pending_.pop_back();
    return pending_;
  }
  // Over the cap: keep the cap's worth, moved back to the start of a
  // character that the cut would split.
  std::size_t cut = max_bytes_;
  for (std::size_t step = 0; step < MAX_CONTINUATION_BYTES && cut > 0 && is_continuation(pending_[cut]); ++step) --cut;
  pending_.resize(cut);
  pending_.append(LINE_CUT_MARK);
  return pending_;
}

}  // namespace osprey
