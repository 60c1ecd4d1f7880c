/*
 * Maps the page's window operations onto a PageWindow. dispatch_window_op() finds the name in the
 * WINDOW_OPS table and runs its entry, which reads the JSON arguments, acts on the window and
 * passes an Answer to the reply: at once, or for the file dialog when the choice arrives.
 * Operations without a result answer null. The names are the ones the bridge script sends, so both
 * sides have to change together.
 */
#include "page/window_protocol.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "settings/config.hpp"

namespace osprey::launcher {
namespace {

using Json = nlohmann::json;

// Text from the system, such as a chosen path, may not be valid UTF-8; replacing bad bytes keeps
// dump() from throwing.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

Answer done() { return Answer::success("null"); }

// The page's arguments are read leniently, member by member: one of the
// wrong type counts as absent rather than failing the operation.
bool flag(const Json& args, std::string_view key) {
  const auto at = args.find(key);
  return at != args.end() && at->is_boolean() && at->get<bool>();
}

std::optional<std::string> text(const Json& args, std::string_view key) {
  const auto at = args.find(key);
  if (at == args.end() || !at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

std::vector<DialogFilter> filters(const Json& args) {
  std::vector<DialogFilter> out;
  const auto list = args.find("filters");
  if (list == args.end() || !list->is_array()) return out;
  for (const Json& f : *list) {
    // A malformed entry is skipped and the others are kept.
    if (!f.is_object()) continue;
    DialogFilter filter{text(f, "name").value_or(""), {}};
    if (const auto extensions = f.find("extensions"); extensions != f.end() && extensions->is_array()) {
      for (const Json& e : *extensions) {
        if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
      }
    }
    out.push_back(std::move(filter));
  }
  return out;
}

DialogOptions dialog_options(const Json& args) {
  return {flag(args, "directory"), text(args, "title").value_or(""), text(args, "defaultPath"), filters(args)};
}

void set_zoom(PageWindow& window, const Json& args, const Reply& reply) {
  double factor = 1.0;
  // No factor means 1.0; one of the wrong type becomes 0.0, which the range test refuses.
  if (const auto at = args.find("factor"); at != args.end()) factor = at->is_number() ? at->get<double>() : 0.0;
  // Both bounds are excluded, and the negated form also refuses NaN, for which each comparison is
  // false.
  if (!(factor > 0.1 && factor < 10)) {
    reply(Answer::failure("invalid zoom factor"));
    return;
  }
  const Status zoomed = window.set_zoom(factor);
  reply(zoomed ? done() : Answer::failure(one_line(zoomed.error())));
}

void open_dialog(PageWindow& window, const Json& args, const Reply& reply) {
  // The reply is captured by copy because the choice can come after this function has returned. A
  // cancelled dialog is a success with null.
  window.open_dialog(dialog_options(args), [reply](std::optional<std::string> chosen) {
    reply(Answer::success(chosen ? dump(Json(*chosen)) : "null"));
  });
}

struct WindowOp {
  std::string_view name;
  // A plain function pointer is enough, as the table's lambdas capture nothing, and it lets the
  // table be constexpr.
  void (*run)(PageWindow& window, const Json& args, const Reply& reply);
};

constexpr std::array<WindowOp, 9> WINDOW_OPS = {{
    {"minimize", [](PageWindow& w, const Json&, const Reply& r) {
       w.minimize();
       r(done());
     }},
    {"toggleMaximize", [](PageWindow& w, const Json&, const Reply& r) {
       w.toggle_maximize();
       r(done());
     }},
    {"close", [](PageWindow& w, const Json&, const Reply& r) {
       w.close();
       r(done());
     }},
    {"isMaximized",
     [](PageWindow& w, const Json&, const Reply& r) { r(Answer::success(w.is_maximized() ? "true" : "false")); }},
    {"innerSize", [](PageWindow& w, const Json&, const Reply& r) { r(Answer::success(size_json(w.inner_size()))); }},
    {"scaleFactor", [](PageWindow& w, const Json&, const Reply& r) { r(Answer::success(dump(w.scale_factor()))); }},
    {"startDragging", [](PageWindow& w, const Json&, const Reply& r) {
       w.start_dragging();
       r(done());
     }},
    {"setZoom", set_zoom},
    {"openDialog", open_dialog},
}};

}  // namespace

std::string size_json(PixelSize size) { return Json{{"width", size.width}, {"height", size.height}}.dump(); }

std::vector<std::string_view> window_op_names() {
  std::vector<std::string_view> names;
  for (const auto& op : WINDOW_OPS) names.push_back(op.name);
  return names;
}

bool dispatch_window_op(PageWindow& window, std::string_view op, const nlohmann::json& args, const Reply& reply) {
  const auto entry = std::ranges::find(WINDOW_OPS, op, &WindowOp::name);
  if (entry == WINDOW_OPS.end()) return false;
  // Arguments that are not an object become an empty one, so the entries see each member as
  // absent.
  entry->run(window, args.is_object() ? args : Json::object(), reply);
  return true;
}

std::string unknown_window_op_text(std::string_view op) { return fmt::format("unknown window operation `{}`", op); }

}  // namespace osprey::launcher
