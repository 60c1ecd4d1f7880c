// The Linux host: GTK 3 and WebKitGTK. The page is served from the embedded
// files through the osprey:// scheme; commands come in through a script
// message handler with a reply; events go out by script evaluation on the
// main loop, in the order they were emitted.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "commands/commands.hpp"
#include "host/launcher_app.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "page/bridge_script.hpp"
#include "page/page_assets.hpp"
#include "page/page_message.hpp"
#include "platform/desktop.hpp"

namespace osprey::launcher {
namespace {

// Kept so that the executable carries the build marker.
[[gnu::used]] const char BUILD_MARKER[] = "OSPREY-BUILD-ID:dev;";

constexpr const char* SCHEME = "osprey";
constexpr const char* PAGE_URL = "osprey://app/index.html";

struct App;

// Runs a function on the main loop; calls queued from any thread run in order.
void on_main(std::function<void()> fn) {
  // GLib carries a bare pointer, so the function lives on the heap; the destroy notify deletes it
  // once it has run, or when the source is dropped unrun. Default priority, rather than idle
  // priority, keeps these calls from waiting behind redraws.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// GTK measures in logical units and the launcher in physical pixels; this is the factor between
// them. It is at least 1, since set_outer_position() and set_inner_size() divide by it.
int window_scale(GtkWindow* window) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))); }

// The Host for commands and window handlers. It is shared with command tasks and can outlast the
// App it points to, so detach() clears the pointer and scripts emitted after that do nothing.
class GtkHost final : public Host {
 public:
  explicit GtkHost(App* app) : app_(app) {}
  void emit(std::string_view event, std::string payload_json) override;
  Status open_folder(const std::filesystem::path& folder) override { return platform::open_in_explorer(folder); }
  void detach() { app_ = nullptr; }

 private:
  App* app_;
};

// Lets the placement code see and move the GTK window in physical pixels. At scale 2 a window at
// logical (100, 50) is reported at (200, 100), and setting (200, 100) moves it to (100, 50). The
// setters divide as integers, so 201 also becomes 100.
class GtkWindowOps final : public WindowOps {
 public:
  explicit GtkWindowOps(GtkWindow* window) : window_(window) {}
  Result<bool> is_minimized() override { return (state() & GDK_WINDOW_STATE_ICONIFIED) != 0; }
  // The window system's state: GtkWindow's own flag follows only after the
  // handlers of the state event have run, the tracker's among them.
  Result<bool> is_maximized() override { return (state() & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
  Result<std::pair<std::int32_t, std::int32_t>> outer_position() override {
    gint x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    const int s = scale();
    return std::pair{x * s, y * s};
  }
  Result<std::pair<std::uint32_t, std::uint32_t>> inner_size() override {
    gint w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    const int s = scale();
    return std::pair{static_cast<std::uint32_t>(w * s), static_cast<std::uint32_t>(h * s)};
  }
  Result<std::optional<Monitor>> current_monitor() override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (!gdk || !display) return std::optional<Monitor>{};
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
    if (!monitor) return std::optional<Monitor>{};
    return std::optional<Monitor>(describe(monitor));
  }
  Result<std::vector<Monitor>> monitors() override {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    std::vector<Monitor> list;
    for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
      list.push_back(describe(gdk_display_get_monitor(display, i)));
    }
    return list;
  }
  Status set_outer_position(std::int32_t x, std::int32_t y) override {
    const int s = scale();
    gtk_window_move(window_, x / s, y / s);
    return {};
  }
  Status set_inner_size(std::uint32_t width, std::uint32_t height) override {
    const int s = scale();
    gtk_window_resize(window_, static_cast<gint>(width) / s, static_cast<gint>(height) / s);
    return {};
  }
  Status maximize() override {
    gtk_window_maximize(window_);
    return {};
  }

 private:
  int scale() { return window_scale(window_); }
  GdkWindowState state() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  }
  static Monitor describe(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
    return Monitor{area.x * s, area.y * s, static_cast<std::uint32_t>(area.width * s),
                   static_cast<std::uint32_t>(area.height * s), static_cast<double>(s)};
  }
  GtkWindow* window_;
};

// The state of the running program, a local of main(). Signal handlers get its address as their
// user data, so it has to stay in place until the main loop has ended. The launcher, host, pool
// and page_window stay empty until setup_app() fills them.
struct App {
  GtkApplication* application = nullptr;
  std::optional<Launcher> launcher;
  std::shared_ptr<GtkHost> host;
  std::unique_ptr<BlockingPool> pool;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<GtkWindowOps> ops;
  std::unique_ptr<PageWindow> page_window;
  // Set to 1 by show_window_error(). main() prefers it to GApplication's status, and activation
  // reads it as a start that has failed.
  int exit_code = 0;
  // The last primary press on the page, for a move started from a drag region.
  guint32 press_time = 0;
  double press_x = 0, press_y = 0;
  int last_width = 0, last_height = 0;
};

void GtkHost::emit(std::string_view event, std::string payload_json) {
  std::string script = event_script(event, payload_json);
  App* app = app_;
  on_main([app, script = std::move(script)] {
    // Tested when the script runs, not when it is queued: the window may have been destroyed in
    // between, which clears view.
    if (app && app->view) {
      webkit_web_view_evaluate_javascript(app->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  });
}

void show_window_error(App& app, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  // The WebView2 hint belongs to the Windows host; WebKitGTK is linked in here.
  const std::string text = window_error_text(line, false);
  // The text goes through a %s format, so a percent sign in an error message or path is not read
  // as a directive.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                             text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(PRODUCT_NAME).c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  app.exit_code = 1;
  g_application_quit(G_APPLICATION(app.application));
}

// Answers one request for the page's scheme from the embedded files. A path that find_page_file()
// does not know ends in a not-found error, which stays ours to free after the request has been
// finished with it.
void serve_page(WebKitURISchemeRequest* request, gpointer) {
  const PageFile* file = find_page_file(webkit_uri_scheme_request_get_path(request));
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream reads the embedded bytes in place, with no copy and no free function, so they have
  // to outlive it.
  GInputStream* stream = g_memory_input_stream_new_from_data(file->data.data(), static_cast<gssize>(file->data.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->data.size()));
  // The content type takes the bare type and the header the full text: text/html; charset=utf-8
  // gives text/html here. Without a semicolon the whole text is used.
  const std::string mime(file->mime.substr(0, file->mime.find(';')));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(CONTENT_SECURITY_POLICY).c_str());
  soup_message_headers_append(headers, "Content-Type", std::string(file->mime).c_str());
  // The response takes over the headers, so they are not released below; response and stream are
  // still ours to release.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// A glob pattern that matches the extension in either letter case.
std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    // For Png this gives *.[pP][nN][gG]. A character without case stands twice in its brackets,
    // which still matches just that character.
    pattern += fmt::format("[{}{}]", static_cast<char>(g_ascii_tolower(c)), static_cast<char>(g_ascii_toupper(c)));
  }
  return pattern;
}

using Chosen = std::function<void(std::optional<std::string>)>;

class GtkPageWindow final : public PageWindow {
 public:
  explicit GtkPageWindow(App& app) : app_(app) {}
  void minimize() override { gtk_window_iconify(app_.window); }
  void toggle_maximize() override {
    if (gtk_window_is_maximized(app_.window)) {
      gtk_window_unmaximize(app_.window);
    } else {
      gtk_window_maximize(app_.window);
    }
  }
  // Raises delete-event, so on_delete() decides as it does for the window system's close request.
  void close() override { gtk_window_close(app_.window); }
  bool is_maximized() override { return gtk_window_is_maximized(app_.window) != FALSE; }
  PixelSize inner_size() override {
    gint width = 0, height = 0;
    gtk_window_get_size(app_.window, &width, &height);
    const int scale = window_scale(app_.window);
    return {static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
  }
  double scale_factor() override { return window_scale(app_.window); }
  void start_dragging() override {
    // Button 1 with the position and time that on_press() stored: the page's request arrives as a
    // script message, without the press event that the window manager needs.
    gtk_window_begin_move_drag(app_.window, 1, static_cast<gint>(app_.press_x), static_cast<gint>(app_.press_y),
                               app_.press_time);
  }
  Status set_zoom(double factor) override {
    webkit_web_view_set_zoom_level(app_.view, factor);
    return {};
  }
  void open_dialog(const DialogOptions& options, Chosen chosen) override {
    // The chooser works asynchronously: this function returns while it is open, and the reference
    // made here keeps it alive until its response handler releases it.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        options.title.c_str(), app_.window,
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    if (options.default_path) gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), options.default_path->c_str());
    for (const DialogFilter& f : options.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const std::string& extension : f.extensions) {
        gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    // The callback is moved to the heap and tied to the chooser, so it lives as long as the dialog
    // and is deleted with it.
    g_object_set_data_full(G_OBJECT(chooser), "osprey-chosen", new Chosen(std::move(chosen)),
                           [](gpointer data) { delete static_cast<Chosen*>(data); });
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer) {
                       auto* done = static_cast<Chosen*>(g_object_get_data(G_OBJECT(dialog), "osprey-chosen"));
                       std::optional<std::string> path;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                           path = name;
                           g_free(name);
                         }
                       }
                       (*done)(std::move(path));
                       // Last, because dropping this reference can free the chooser and with it
                       // the callback just called.
                       g_object_unref(dialog);
                     }),
                     nullptr);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

 private:
  App& app_;
};

// Receives a page message on the main loop and hands its text to handle_page_message(). Even an
// immediate answer is queued by on_main() and sent after this handler has returned; TRUE marks the
// message as handled in the meantime.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  App& app = *static_cast<App*>(data);
  JSCContext* context = jsc_value_get_context(value);
  gchar* raw = jsc_value_to_string(value);
  const std::string text = raw ? raw : "";
  g_free(raw);
  // Both objects have to survive until the queued answer runs, which releases them. The answer
  // must therefore be called exactly once: without a call they stay allocated, and a second call
  // would release them twice.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  // Answers may come from a pool thread: they are sent from the main loop.
  auto answer = [reply, context](std::string answer_text) {
    on_main([reply, context, answer_text = std::move(answer_text)] {
      JSCValue* result = jsc_value_new_string(context, answer_text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  };
  handle_page_message(text, *app.launcher, app.host, *app.pool, *app.page_window, std::move(answer));
  return TRUE;
}

// Runs for each close request, the page's as well as the window system's. TRUE keeps the window
// open, FALSE lets GTK destroy it. The tracker is told in both cases, after the close rule has
// been asked.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  App& app = *static_cast<App*>(data);
  const bool allowed = allow_close(*app.launcher, *app.host);
  if (auto tracker = app.launcher->tracker->get(); tracker && app.ops) tracker->track_event(*app.ops, false, true);
  return allowed ? FALSE : TRUE;
}

// GTK sends configure-event for moves and resizes alike, so the new size is compared with the last
// one; the first event differs from the initial 0 by 0 and counts as a resize. The tracker hears
// of both, the page of resizes.
gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  App& app = *static_cast<App*>(data);
  const bool resized = event->width != app.last_width || event->height != app.last_height;
  app.last_width = event->width;
  app.last_height = event->height;
  if (auto tracker = app.launcher->tracker->get(); tracker && app.ops) tracker->track_event(*app.ops, !resized, false);
  if (resized && app.host) {
    // The event's size is logical: 1040 by 700 at scale 2 reaches the page as 2080 by 1400.
    const auto scale = static_cast<std::uint32_t>(window_scale(app.window));
    app.host->emit(RESIZED_EVENT, size_json({static_cast<std::uint32_t>(event->width) * scale,
                                             static_cast<std::uint32_t>(event->height) * scale}));
  }
  // FALSE lets GtkWindow's own handler run, which it needs to follow the new size.
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
  App& app = *static_cast<App*>(data);
  if (auto tracker = app.launcher->tracker->get(); tracker && app.ops) tracker->track_event(*app.ops, false, false);
  return FALSE;
}

// Runs before the web view handles the press, so the values are in place when the page asks for a
// drag. The move needs root coordinates, and FALSE lets the press go on to the page.
gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  App& app = *static_cast<App*>(data);
  if (event->button == 1) {
    app.press_time = event->time;
    app.press_x = event->x_root;
    app.press_y = event->y_root;
  }
  return FALSE;
}

// Builds the window in a fixed order: folder, web view, handlers, realize, placement, tracker, and
// then show and load. The one failure returned here comes before any window exists, so
// show_window_error() has nothing to take down. setup_app() must have filled the App first, as the
// handlers use it.
Status create_main_window(App& app) {
  const Launcher& launcher = *app.launcher;
  const InitialPlacement initial = read_initial_placement(launcher.base_dir);
  auto webview_dir = create_webview_folder(launcher);
  if (!webview_dir) return fail(std::move(webview_dir.error()));

  GtkWidget* window = gtk_application_window_new(app.application);
  app.window = GTK_WINDOW(window);
  gtk_window_set_title(app.window, std::string(PRODUCT_NAME).c_str());
  gtk_window_set_decorated(app.window, FALSE);
  gtk_window_set_default_size(app.window, INITIAL_WIDTH, INITIAL_HEIGHT);
  GdkGeometry limits{};
  limits.min_width = static_cast<gint>(MIN_INNER_WIDTH);
  limits.min_height = static_cast<gint>(MIN_INNER_HEIGHT);
  gtk_window_set_geometry_hints(app.window, nullptr, &limits, GDK_HINT_MIN_SIZE);

  const std::string data_dir = osprey::platform::path_to_utf8(*webview_dir);
  const std::string cache_dir = osprey::platform::path_to_utf8(*webview_dir / "cache");
  WebKitWebsiteDataManager* storage = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(storage);
  g_object_unref(storage);
  webkit_web_context_register_uri_scheme(context, SCHEME, serve_page, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, SCHEME);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The name osprey has to match in three places: here, in the signal's detail and in the post
  // expression given to bridge_script().
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "osprey", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::osprey", G_CALLBACK(on_message), &app);
  const std::string bridge = bridge_script("(text) => window.webkit.messageHandlers.osprey.postMessage(text)");
  // Injected at document start, so window.__OSPREY__ exists before the page's own scripts run, and
  // in the top frame alone.
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The window tests' build adds a script of the test's after the bridge and
  // reads the page's console; the shipped launcher runs nothing but its page.
#ifdef OSPREY_LAUNCHER_TEST_HOOKS
  const char* test_script = std::getenv("OSPREY_LAUNCHER_TEST_SCRIPT");
#else
  const char* test_script = nullptr;
#endif
  if (test_script && *test_script) {
    const std::string text = read_file_bytes(std::filesystem::path(test_script)).value_or(std::string());
    WebKitUserScript* extra = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, extra);
    webkit_user_script_unref(extra);
  }

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, nullptr));
  g_object_unref(context);
  g_object_unref(content);
  app.view = WEBKIT_WEB_VIEW(view);
  WebKitSettings* settings = webkit_web_view_get_settings(app.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (test_script && *test_script) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  const GdkRGBA background{12 / 255.0, 11 / 255.0, 10 / 255.0, 1.0};
  webkit_web_view_set_background_color(app.view, &background);
  gtk_container_add(GTK_CONTAINER(window), view);

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &app);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &app);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), &app);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), &app);
  // Clears what the queued scripts and the event handlers test, so that they skip a window that is
  // gone.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     App& a = *static_cast<App*>(data);
                     a.view = nullptr;
                     a.ops.reset();
                   }),
                   &app);

  // Creates the GdkWindow without showing it, so that the scale can be read and the window placed
  // before it appears. Events raised from here to the tracker's creation are not tracked, as the
  // slot is still empty.
  gtk_widget_realize(window);
  app.ops = std::make_unique<GtkWindowOps>(app.window);
  const std::optional<Placement> fitted = fit_placement(initial.loaded, app.ops->monitors());
  if (fitted) {
    (void)app.ops->set_outer_position(fitted->x, fitted->y);
    (void)app.ops->set_inner_size(fitted->width, fitted->height);
    if (fitted->maximized) (void)app.ops->maximize();
  }
  const std::optional<Placement> current = initial_tracked_placement(*app.ops, fitted);
  app.launcher->tracker->set(std::make_shared<WindowTracker>(current, initial.loaded, initial.remember,
                                                              launcher.base_dir, launcher.settings_lock));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(app.view, PAGE_URL);
  return {};
}

void focus_main_window(App& app) {
  if (!app.window) return;
  gtk_window_deiconify(app.window);
  gtk_widget_show(GTK_WIDGET(app.window));
  gtk_window_present(app.window);
}

// Runs on the first activation and ends in one of three ways: an error dialog and exit code 1, a
// quit without a dialog when another copy holds the base folder, or a running window. Host, pool
// and page window are made before the main window because its message handler uses them all.
void setup_app(App& app) {
  auto launcher = prepare_launcher(osprey::platform::executable_path());
  if (!launcher) {
    show_window_error(app, one_line(launcher.error()));
    return;
  }
  if (!*launcher) {
    // Another copy uses the base folder, reached through no bus of ours: it
    // cannot be asked to come forward, so this copy only ends.
    g_application_quit(G_APPLICATION(app.application));
    return;
  }
  app.launcher = std::move(**launcher);
  app.host = std::make_shared<GtkHost>(&app);
  app.pool = std::make_unique<BlockingPool>();
  app.page_window = std::make_unique<GtkPageWindow>(app);
  if (auto created = create_main_window(app); !created) show_window_error(app, one_line(created.error()));
}

}  // namespace
}  // namespace osprey::launcher

// Starts GTK, runs the application and takes its state down in order. The exit code is 101 when
// GTK cannot start, 1 after a window error, and otherwise GApplication's status.
int main(int argc, char** argv) {
  using namespace osprey::launcher;
  (void)BUILD_MARKER;
  // Window placement needs X11: Wayland does not let a client place its window.
  gdk_set_allowed_backends("x11");
  // Opened here, where a failure can be reported: GtkApplication's own start
  // would print a warning and exit with 1.
  GError* display_error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &display_error)) {
    std::string reason = display_error ? display_error->message : "Cannot open display: ";
    g_clear_error(&display_error);
    // GTK names only a display given with --display; name the one tried.
    if (reason.ends_with(": ")) {
      const char* display = std::getenv("DISPLAY");
      reason += display && *display ? display : "DISPLAY is not set";
    }
    std::fprintf(stderr, "%s\n", start_failure_text(reason).c_str());
    return START_FAILURE_EXIT_CODE;
  }
  App app;
  // The identifier makes the first copy in a session the primary one; a later start passes its
  // activation to it and ends.
  app.application = gtk_application_new(std::string(APP_IDENTIFIER).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app.application, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                     App& a = *static_cast<App*>(data);
                     if (a.launcher || a.exit_code != 0) {
                       focus_main_window(a);  // a second copy was started
                       return;
                     }
                     setup_app(a);
                   }),
                   &app);
  const int status = g_application_run(G_APPLICATION(app.application), argc, argv);
  // The tracker's saver and the pooled tasks end before the state goes.
  if (app.host) app.host->detach();
  app.pool.reset();
  if (app.launcher) app.launcher->tracker->set(nullptr);
  g_object_unref(app.application);
  return app.exit_code != 0 ? app.exit_code : status;
}
