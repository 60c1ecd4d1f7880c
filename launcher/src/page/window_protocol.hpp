#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_interface.hpp"

// The window operations that the page asks for through the bridge script
// (window.__OSPREY__.window, .webview and .dialog), with their arguments and
// answers. Each host implements them on its own window.
namespace osprey::launcher {

/// A size in physical pixels.
struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  ///< without the dot
};

/// What the page's file or folder dialog shows.
struct DialogOptions {
  bool directory = false;
  std::string title;
  std::optional<std::string> default_path;
  std::vector<DialogFilter> filters;
};

/// The page's window, as a host offers it. Called on the host's main thread.
class PageWindow {
 public:
  virtual ~PageWindow() = default;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  /// Asks the window to close as the system's close button does: the close
  /// rule still decides.
  virtual void close() = 0;
  virtual bool is_maximized() = 0;
  virtual PixelSize inner_size() = 0;
  virtual double scale_factor() = 0;
  /// Moves the window with the pointer, from the page's last primary press.
  virtual void start_dragging() = 0;
  /// The web view's zoom; the factor lies between 0.1 and 10.
  virtual Status set_zoom(double factor) = 0;
  /// Shows the dialog; `chosen` gets the path, or none when it was
  /// cancelled, at once or later, on the main thread.
  virtual void open_dialog(const DialogOptions& options, std::function<void(std::optional<std::string>)> chosen) = 0;
};

/// The event by which the page learns the window's new inner size.
inline constexpr std::string_view RESIZED_EVENT = "__resized";
/// The JSON of a size, as `innerSize` answers and RESIZED_EVENT carries it.
std::string size_json(PixelSize size);

/// The operations' names, as the bridge script sends them.
std::vector<std::string_view> window_op_names();

/// Runs the named operation with its arguments (a JSON object) and answers
/// it. Returns false for a name that is not one of them; nothing is
/// answered then.
bool dispatch_window_op(PageWindow& window, std::string_view op, const nlohmann::json& args, const Reply& reply);

/// The failure text for an unknown operation.
std::string unknown_window_op_text(std::string_view op);

}  // namespace osprey::launcher
