/*
 * Remembers where the window was: it reads the saved placement at start, fits it to the monitors
 * present, follows move and resize events, and writes changes back. read_initial_placement and
 * fit_placement serve the start; afterwards WindowTracker::track_event captures the window and
 * wakes a saver thread, which writes once events have been quiet for a while. The tracked
 * placement, the last saved one and the remember flag are shared between threads under mutex_,
 * while notice_mutex_ guards only the saver's wake-up flags. The file write also holds the
 * settings lock that was passed in.
 */
#include "settings/window_state.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "osprey/core/whole_file.hpp"
#include "osprey/platform/env.hpp"
#include "settings/config.hpp"
#include "settings/json_reader.hpp"

namespace osprey::launcher {
namespace {

constexpr auto SAVE_QUIET_TIME = std::chrono::milliseconds(500);

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t round_away(double value) { return static_cast<std::int64_t>(std::llround(value)); }

// Casting a double outside the target range is undefined, so the limits are tested first and NaN
// becomes 0.
std::int32_t saturate_i32(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

std::uint32_t saturate_u32(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  const double r = std::round(value);
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// Keeps a window of `size` inside the stretch that starts at `low` and is `span` long. With low 0,
// span 1920 and size 1200 the highest start is 720, so 1000 becomes 720. If the window is larger
// than the span, `low` wins and its start stays visible. The sums are made in 64 bits because low
// plus span can exceed an int32.
std::int32_t clamp_coordinate(std::int32_t value, std::int32_t low, std::uint32_t span, std::uint32_t size) {
  const std::int64_t high64 = static_cast<std::int64_t>(low) + (static_cast<std::int64_t>(span) - size);
  const std::int64_t high = std::min<std::int64_t>(high64, std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::max<std::int64_t>(low, std::min<std::int64_t>(value, high)));
}

}  // namespace

std::string placement_json(const Placement& p) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["x"] = p.x;
  out["y"] = p.y;
  out["width"] = p.width;
  out["height"] = p.height;
  out["maximized"] = p.maximized;
  return out.dump();
}

// Stricter than the configuration: all five members are required, as a placement with a guessed
// part would be of no use.
Result<Placement> parse_placement(std::string_view text) {
  auto node = parse_json(text);
  if (!node) return fail(std::move(node.error()));
  auto record = RecordReader::open(*node, {"x", "y", "width", "height", "maximized"}, "struct Placement");
  if (!record) return fail(std::move(record.error()));
  Placement p;
  // T follows from the reader passed in, so each field comes back with its own type.
  auto field = [&]<typename T>(std::string_view key, Result<T> (*read)(const JsonNode&)) -> Result<T> {
    auto member = record->require(key);
    if (!member) return std::unexpected(member.error());
    return read(**member);
  };
  auto x = field("x", read_i32);
  auto y = field("y", read_i32);
  auto w = field("width", read_u32);
  auto h = field("height", read_u32);
  auto m = field("maximized", read_bool);
  if (!x) return fail(x.error());
  if (!y) return fail(y.error());
  if (!w) return fail(w.error());
  if (!h) return fail(h.error());
  if (!m) return fail(m.error());
  return Placement{*x, *y, *w, *h, *m};
}

// Picks the monitor that shares the largest area with the placement. None comes back only for an
// empty list; if nothing overlaps, the result has overlap 0, which callers must test.
std::optional<BestMonitor> best_monitor(const std::vector<Monitor>& monitors, const Placement& r) {
  std::optional<BestMonitor> best;
  for (const Monitor& m : monitors) {
    const std::int64_t ml = m.left, mt = m.top, mr = ml + m.width, mb = mt + m.height;
    const std::int64_t rl = r.x, rt = r.y, rr = rl + r.width, rb = rt + r.height;
    // The shared width, or 0 when the two lie apart. A monitor from 0 to 1920 and a window from
    // 1800 to 2200 share 1920 - 1800 = 120.
    const std::int64_t w = std::max<std::int64_t>(0, std::min(mr, rr) - std::max(ml, rl));
    const std::int64_t h = std::max<std::int64_t>(0, std::min(mb, rb) - std::max(mt, rt));
    const std::int64_t overlap = w * h;
    // With equal areas the later monitor in the list wins.
    if (!best || overlap >= best->overlap) best = BestMonitor{m, overlap};
  }
  return best;
}

Placement scale_to_monitor(const Placement& p, const Monitor& m, double min_width, double min_height) {
  Placement out = p;
  // The minimum is given in logical units and the placement in physical pixels: 800 at a scale of
  // 1.5 asks for 1200.
  const std::uint32_t min_w = saturate_u32(static_cast<double>(round_away(min_width * m.scale)));
  const std::uint32_t min_h = saturate_u32(static_cast<double>(round_away(min_height * m.scale)));
  // The monitor's size is applied last, so it wins over the minimum on a small screen. The
  // position is then clamped with the size found here.
  out.width = std::min(std::max(p.width, min_w), m.width);
  out.height = std::min(std::max(p.height, min_h), m.height);
  out.x = clamp_coordinate(p.x, m.left, m.width, out.width);
  out.y = clamp_coordinate(p.y, m.top, m.height, out.height);
  return out;
}

// Gives the placement to keep while the window is maximized: the earlier normal rectangle, marked
// maximized and moved to the monitor the window is on now. If that monitor is unknown, the
// rectangle stays as it was.
Placement clamp_placement(WindowOps& window, Placement p) {
  p.maximized = true;
  auto current = window.current_monitor();
  if (!current || !*current) return p;
  const Monitor& cur = **current;
  std::optional<BestMonitor> best;
  if (auto monitors = window.monitors(); monitors && !monitors->empty()) {
    best = best_monitor(*monitors, p);
    if (best && best->overlap <= 0) best.reset();
  }
  if (best && best->monitor.left == cur.left && best->monitor.top == cur.top && best->monitor.scale == cur.scale) {
    return p;
  }
  if (best) {
    // Carries the offset from the old monitor's corner over to the new one, adjusted for scale.
    // From a monitor at left 0 with scale 1 to one at left 1920 with scale 2, x 100 becomes 100 *
    // 2 + 1920 = 2120 and a width of 800 becomes 1600.
    const double factor = cur.scale / best->monitor.scale;
    Placement moved = p;
    moved.x = saturate_i32((static_cast<double>(p.x) - best->monitor.left) * factor + cur.left);
    moved.y = saturate_i32((static_cast<double>(p.y) - best->monitor.top) * factor + cur.top);
    moved.width = saturate_u32(static_cast<double>(p.width) * factor);
    moved.height = saturate_u32(static_cast<double>(p.height) * factor);
    return scale_to_monitor(moved, cur, 0, 0);
  }
  return scale_to_monitor(p, cur, 0, 0);
}

// Returns the placement to track from now on, which is `current` itself when the window's present
// state says nothing useful. A failed window query is an error, and track_event then changes
// nothing.
Result<std::optional<Placement>> capture_placement(WindowOps& window, const std::optional<Placement>& current,
                                                   bool is_move) {
  auto minimized = window.is_minimized();
  if (!minimized) return fail(minimized.error());
  if (*minimized) return current;
  auto maximized = window.is_maximized();
  if (!maximized) return fail(maximized.error());
  // The size of a maximized window is not stored, since it would replace the rectangle to restore.
  // Without an earlier rectangle there is nothing to keep.
  if (*maximized) {
    if (!current) return std::optional<Placement>{};
    return std::optional<Placement>(clamp_placement(window, *current));
  }
  auto position = window.outer_position();
  if (!position) return fail(position.error());
  auto size = window.inner_size();
  if (!size) return fail(size.error());
  const auto [w, h] = *size;
  if (w == 0 || h == 0) return current;
  // A move that comes with another size is left out; the size is taken over by an event that is
  // not a move.
  if (is_move && current && (w != current->width || h != current->height)) return current;
  return std::optional<Placement>(Placement{position->first, position->second, w, h, false});
}

// Gives none, so that the saved placement is not used, when its size is out of bounds, the
// monitors are unknown, or it overlaps none of them, as after a screen was unplugged.
std::optional<Placement> fit_placement(const std::optional<Placement>& loaded,
                                       const Result<std::vector<Monitor>>& monitors) {
  if (!loaded) return std::nullopt;
  if (loaded->width < MIN_INNER_WIDTH || loaded->height < MIN_INNER_HEIGHT) return std::nullopt;
  if (loaded->width > MAX_SAVED_SIZE || loaded->height > MAX_SAVED_SIZE) return std::nullopt;
  if (!monitors || monitors->empty()) return std::nullopt;
  const auto best = best_monitor(*monitors, *loaded);
  if (!best || best->overlap == 0) return std::nullopt;
  return scale_to_monitor(*loaded, best->monitor, MIN_INNER_WIDTH, MIN_INNER_HEIGHT);
}

std::optional<Placement> initial_tracked_placement(WindowOps& window, const std::optional<Placement>& fitted) {
  if (fitted) return fitted;
  auto captured = capture_placement(window, std::nullopt, false);
  return captured ? *captured : std::nullopt;
}

InitialPlacement read_initial_placement(const std::filesystem::path& base_dir) {
  InitialPlacement initial;
  auto config = load_config(base_dir);
  if (!config) {
    initial.remember = false;
  } else {
    // Without a configuration file the default applies and the placement is remembered. A file
    // that cannot be loaded turns remembering off, because the user's choice is not known.
    initial.remember = !*config || (*config)->remember_window_state;
  }
  if (initial.remember) {
    // Whatever stops the reading (a FIFO, a file too large, bad text) only
    // leaves the placement absent: the window opens at its default place.
    auto text = read_settings_file(base_dir / WINDOW_FILE_NAME);
    if (text && *text) {
      if (auto placement = parse_placement(**text)) initial.loaded = *placement;
    }
  }
  return initial;
}

WindowTracker::WindowTracker(std::optional<Placement> current, std::optional<Placement> last_saved, bool remember,
                             std::filesystem::path base_dir, std::shared_ptr<std::mutex> settings_lock)
    : current_(current),
      last_saved_(last_saved),
      remember_(remember),
      base_dir_(std::move(base_dir)),
      settings_lock_(std::move(settings_lock)) {
  // Started in the body, when all members are initialised, because the thread uses them at once.
  saver_ = std::thread([this] { saver(); });
}

WindowTracker::~WindowTracker() {
  {
    // The flag is set under the mutex so that the saver cannot miss it between testing its
    // condition and going to sleep. The join has to finish before the members are destroyed, and
    // may wait for one last save.
    std::lock_guard lock(notice_mutex_);
    closed_ = true;
  }
  notice_cv_.notify_all();
  saver_.join();
}

void WindowTracker::notify() {
  {
    std::lock_guard lock(notice_mutex_);
    notice_ = true;  // a second notice while one waits is the same notice
  }
  notice_cv_.notify_all();
}

void WindowTracker::saver() {
  std::unique_lock lock(notice_mutex_);
  while (true) {
    notice_cv_.wait(lock, [&] { return notice_ || closed_; });
    if (!notice_ && closed_) return;
    notice_ = false;
    // Wait for 500 ms of quiet: every further notice starts the wait again.
    while (!closed_) {
      // False means that the time passed without a notice, which ends the wait. Closing ends it
      // early, so shutdown does not sit out the 500 ms.
      const bool more = notice_cv_.wait_for(lock, SAVE_QUIET_TIME, [&] { return notice_ || closed_; });
      if (!more || closed_) break;
      notice_ = false;
    }
    // Released during the save so that notify() does not block an event on a disk write.
    lock.unlock();
    save_window_state();
    lock.lock();
    if (closed_) return;
  }
}

void WindowTracker::track_event(WindowOps& window, bool is_move, bool is_close) {
  std::optional<Placement> current;
  {
    // Only the copy is made under the lock; the window is queried without it.
    std::lock_guard lock(mutex_);
    current = current_;
  }
  if (auto captured = capture_placement(window, current, is_move); captured && *captured != current) {
    {
      std::lock_guard lock(mutex_);
      current_ = *captured;
    }
    notify();
  }
  // A close saves at once on the calling thread. If the saver wakes later for the same change, it
  // finds the placement already saved and writes nothing.
  if (is_close) save_window_state();
}

void WindowTracker::save_window_state() {
  // The settings lock is taken before mutex_; code that needs both must keep this order or risk a
  // deadlock.
  std::lock_guard settings(*settings_lock_);
  std::lock_guard lock(mutex_);
  if (!remember_ || !current_ || (last_saved_ && *last_saved_ == *current_)) return;
  if (auto written = write_atomically(base_dir_ / WINDOW_FILE_NAME, placement_json(*current_)); written) {
    // Updated only after a successful write, so a placement that failed to save still counts as
    // unsaved at the next attempt.
    last_saved_ = current_;
    ++writes_;
  } else {
    std::fprintf(stderr, "Saving launcher window state: %s\n", one_line(written.error()).c_str());
  }
}

void WindowTracker::set_remember_window_state(bool remember) {
  bool now_on = false;
  {
    std::lock_guard lock(mutex_);
    if (remember == remember_) return;
    remember_ = remember;
    now_on = remember;
  }
  // Turning it on schedules a save of the placement tracked meanwhile, since events are followed
  // even while remembering is off. Turning it off leaves the existing file in place.
  if (now_on) notify();
}

std::optional<Placement> WindowTracker::current() {
  std::lock_guard lock(mutex_);
  return current_;
}
std::optional<Placement> WindowTracker::last_saved() {
  std::lock_guard lock(mutex_);
  return last_saved_;
}
// Counts successful writes only, not skipped or failed ones.
int WindowTracker::writes() {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace osprey::launcher
