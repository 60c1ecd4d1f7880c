#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace osprey {

/// The longest line the readers of a child's output or of a tool's log keep
/// whole, in bytes.
inline constexpr std::size_t MAX_LINE_BYTES = 64 * 1024;
/// What follows the kept head of a line that was longer than its cap.
inline constexpr std::string_view LINE_CUT_MARK = " [truncated]";

/// How long a line may be before it is cut.
struct LineCap {
  std::size_t bytes = MAX_LINE_BYTES;
  /// Whether the line feed counts inside `bytes`: a line is then whole only
  /// when its bytes (a carriage return before the line feed included) and the
  /// line feed fit, so 16383 bytes and a line feed are whole under a cap of
  /// 16384 and 16384 are cut. Otherwise a line of `bytes` is whole, and so is
  /// one with a carriage return past the cap. A cut line keeps `bytes` either way.
  bool counts_line_feed = false;
};

/// Cuts a stream of bytes, fed in pieces as they are read, into lines. A line
/// ends at a line feed; the line feed, and a carriage return directly before
/// it, are not part of it. A line longer than the cap keeps its first bytes
/// (never half a UTF-8 character) followed by LINE_CUT_MARK, and the rest is
/// dropped as it arrives until the line ends: a stream without line feeds
/// costs no more memory than the cap, and every byte is looked at once.
///
///   LineAssembler lines;
///   while (reading) {
///     std::string_view piece = ...;  // the bytes just read
///     while (auto line = lines.next(piece)) use(*line);
///   }
///   if (auto last = lines.finish()) use(*last);
class LineAssembler {
 public:
  explicit LineAssembler(LineCap cap = {});

  /// Takes bytes from the front of `bytes` up to the end of the next line and
  /// returns that line; none once `bytes` is used up without a line ending
  /// (its bytes are kept for the next call). The line stays valid until the
  /// next call, or until the bytes it was read from change.
  std::optional<std::string_view> next(std::string_view& bytes);
  /// The last line, when the stream ended without a line feed after it.
  std::optional<std::string_view> finish();

 private:
  /// Adds the piece of a line, keeping at most one byte past the cap (a
  /// carriage return there may still turn out to end the line).
  void take(std::string_view piece);
  /// The pending line cut to the cap; without the carriage return before
  /// the line feed that ended it.
  std::string_view complete(bool ended_by_feed);
  /// Whether a line of these bytes (its line feed not among them) is whole.
  bool fits(std::string_view raw, bool ended_by_feed) const;
  void forget_handed_out();

  std::size_t max_bytes_;
  bool counts_line_feed_;
  std::string pending_;
  bool dropping_ = false;  ///< the line is over its cap; its rest goes
  bool handed_out_ = false;  ///< pending_ holds the line last returned
};

}  // namespace osprey
