// The Windows host: the webview library over WebView2, loaded at run time,
// with Win32 on its native window for the frame, the close rule, one
// instance, the message box and the file dialogs.
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/commands.hpp"
#include "host/launcher_app.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/win32/wide.hpp"
#include "page/bridge_script.hpp"
#include "page/page_assets.hpp"
#include "page/page_message.hpp"
#include "platform/desktop.hpp"
#include "platform/win32/webview_api.hpp"
#include "resource_ids.h"

namespace osprey::launcher {
namespace {

using osprey::platform::win32::to_utf8_lossy;
using osprey::platform::win32::to_wide;

// The attribute makes the compiler emit this text although no code reads it; the mention in main
// has no effect at run time.
[[gnu::used]] const char BUILD_MARKER[] = "OSPREY-BUILD-ID:dev;";

// The mutex name has no Global prefix, so it is seen within one Windows session. A copy in another
// session passes the mutex test and is stopped later, by prepare_launcher.
constexpr const wchar_t* INSTANCE_MUTEX = L"app.osprey.launcher.instance";
// RegisterWindowMessageW gives every process that registers this string the same message number.
// Both copies must use the same text, or the first would not recognise the second's request.
constexpr const wchar_t* FOCUS_MESSAGE = L"app.osprey.launcher.focus";
constexpr const wchar_t* WEBVIEW2_CLIENT = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

/// The installed Evergreen runtime's version from its registry keys.
std::optional<std::wstring> webview2_version() {
  const std::wstring key = std::wstring(L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\") + WEBVIEW2_CLIENT;
  const std::wstring user_key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + WEBVIEW2_CLIENT;
  const std::pair<HKEY, const std::wstring*> places[] = {
      {HKEY_LOCAL_MACHINE, &key}, {HKEY_LOCAL_MACHINE, &user_key}, {HKEY_CURRENT_USER, &user_key}};
  for (const auto& [root, path] : places) {
    wchar_t value[128] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(root, path->c_str(), L"pv", RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS) {
      const std::wstring version(value);
      if (!version.empty() && version != L"0.0.0.0") return version;
    }
  }
  return std::nullopt;
}

// A second copy asks the first to come forward; the first's window may be
// out of reach (another session), and then nothing happens.
void focus_first_copy(UINT focus_message) {
  // The window is found by its title, so this depends on create_main_window setting PRODUCT_NAME
  // as the title.
  if (HWND first = ::FindWindowW(nullptr, to_wide(PRODUCT_NAME).c_str())) {
    // The first copy's process needs leave to take the foreground. The newly started copy usually
    // has that right and passes it on before posting; otherwise Windows may refuse the
    // SetForegroundWindow call in focus_main_window.
    DWORD process = 0;
    ::GetWindowThreadProcessId(first, &process);
    ::AllowSetForegroundWindow(process);
    ::PostMessageW(first, focus_message, 0, 0);
  }
}

void show_window_error(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // The runtime is looked up afresh, whatever the error was, so that the text can take a missing
  // WebView2 into account.
  const std::wstring text = to_wide(window_error_text(line, !webview2_version()));
  ::MessageBoxW(nullptr, text.c_str(), to_wide(PRODUCT_NAME).c_str(), MB_ICONERROR | MB_OK);
}

// The title bar's and the taskbar's icons, from the executable's icon group.
void set_window_icons(HWND window) {
  // Each icon is loaded at the size the system asks for, so that the icon group can supply its
  // best match instead of a stretched image.
  const std::pair<WPARAM, int> kinds[] = {{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}};
  for (const auto& [kind, metric] : kinds) {
    const int size = ::GetSystemMetrics(metric);
    if (HANDLE icon = ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(OSPREY_ICON_ID), IMAGE_ICON, size,
                                   size, LR_DEFAULTCOLOR)) {
      ::SendMessageW(window, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
    }
  }
}

// The loaded module and its entry points. Copying the struct copies plain pointers, which stay
// valid as long as the module stays loaded.
struct WebviewLibrary {
  HMODULE module = nullptr;
  webview_create_fn create = nullptr;
  webview_destroy_fn destroy = nullptr;
  webview_run_fn run = nullptr;
  webview_terminate_fn terminate = nullptr;
  webview_dispatch_fn dispatch = nullptr;
  webview_get_window_fn get_window = nullptr;
  webview_set_title_fn set_title = nullptr;
  webview_set_size_fn set_size = nullptr;
  webview_set_html_fn set_html = nullptr;
  webview_init_fn init = nullptr;
  webview_eval_fn eval = nullptr;
  webview_bind_fn bind = nullptr;
  webview_return_fn ret = nullptr;
};

// Leaves out null and returns false when the name is not exported. The cast goes through void*
// because compilers warn about a direct cast between unrelated function pointer types.
template <typename Fn>
bool load_symbol(HMODULE module, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  return out != nullptr;
}

Result<WebviewLibrary> load_webview(const std::optional<std::filesystem::path>& launcher_dir) {
  const std::filesystem::path dll = launcher_dir.value_or(std::filesystem::path()) / L"libwebview.dll";
  WebviewLibrary lib;
  // With this flag Windows looks for the DLL's own dependencies in the DLL's folder instead of the
  // executable's.
  lib.module = ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!lib.module) {
    return fail(osprey::platform::last_os_error().to_error().context(
        fmt::format("Loading {}", osprey::platform::path_to_utf8(dll))));
  }
  // All or nothing: the chain stops at the first missing name, so code that holds a loaded library
  // can call each pointer without a null check.
  const bool ok = load_symbol(lib.module, "webview_create", lib.create) &&
                  load_symbol(lib.module, "webview_destroy", lib.destroy) &&
                  load_symbol(lib.module, "webview_run", lib.run) &&
                  load_symbol(lib.module, "webview_terminate", lib.terminate) &&
                  load_symbol(lib.module, "webview_dispatch", lib.dispatch) &&
                  load_symbol(lib.module, "webview_get_window", lib.get_window) &&
                  load_symbol(lib.module, "webview_set_title", lib.set_title) &&
                  load_symbol(lib.module, "webview_set_size", lib.set_size) &&
                  load_symbol(lib.module, "webview_set_html", lib.set_html) &&
                  load_symbol(lib.module, "webview_init", lib.init) &&
                  load_symbol(lib.module, "webview_eval", lib.eval) &&
                  load_symbol(lib.module, "webview_bind", lib.bind) &&
                  load_symbol(lib.module, "webview_return", lib.ret);
  if (!ok) return fail("{} lacks a function the launcher needs", osprey::platform::path_to_utf8(dll));
  return lib;
}

// Turns each group of three bytes into four characters and pads a short last group with equals
// signs. The single byte M (77) gives 77 >> 2 = 19, T, then (77 & 3) << 4 = 16, Q, and so TQ==.
std::string base64(std::string_view bytes) {
  static constexpr char TABLE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned a = static_cast<unsigned char>(bytes[i]);
    const unsigned b = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned c = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    out.push_back(TABLE[a >> 2]);
    out.push_back(TABLE[((a & 3) << 4) | (b >> 4)]);
    out.push_back(i + 1 < bytes.size() ? TABLE[((b & 15) << 2) | (c >> 6)] : '=');
    out.push_back(i + 2 < bytes.size() ? TABLE[c & 63] : '=');
  }
  return out;
}

// The search resumes behind the inserted text, so a replacement may contain the text it replaces,
// as the head tag's does in assemble_page. from must not be empty: an empty string matches at
// every position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The page as one document: the web view's HTML call has no origin to load
// app.js, app.css and the fonts from, so the style sheet (fonts as data
// URLs) goes inline and the script runs as an init script.
struct Page {
  std::string html;
  std::string script;
};

Page assemble_page() {
  Page page;
  const PageFile* index = find_page_file("index.html");
  page.html = index ? std::string(index->data) : std::string("<!doctype html><title>OSPREY PROJECT</title>");
  std::string css;
  if (const PageFile* style = find_page_file("app.css")) css = std::string(style->data);
  for (const PageFile& file : page_files()) {
    if (!file.path.starts_with("fonts/")) continue;
    const std::string url = fmt::format("data:{};base64,{}", file.mime, base64(file.data));
    // The style sheet may name a font in three ways: quoted with a leading ./, unquoted with it,
    // and unquoted without it. Each call handles one spelling and does nothing if it is absent.
    replace_all(css, fmt::format("url(\"./{}\")", file.path), fmt::format("url(\"{}\")", url));
    replace_all(css, fmt::format("url(./{})", file.path), fmt::format("url({})", url));
    replace_all(css, fmt::format("url({})", file.path), fmt::format("url({})", url));
  }
  replace_all(page.html, "<link rel=\"stylesheet\" href=\"app.css\">", "<style>" + css + "</style>");
  // The script element goes because nothing could answer its request for app.js; page.script takes
  // its place.
  replace_all(page.html, "<script type=\"module\" src=\"app.js\"></script>", "");
  // The fonts are data URLs by now, so the policy has to admit data: as a font source.
  const std::string policy = std::string(CONTENT_SECURITY_POLICY) + "; font-src 'self' data:";
  replace_all(page.html, "<head>",
              fmt::format("<head><meta http-equiv=\"Content-Security-Policy\" content=\"{}\">", policy));
  if (const PageFile* app = find_page_file("app.js")) {
    // An init script runs before the document is parsed, so the page's code waits for
    // DOMContentLoaded. The code travels as a JSON string, which takes care of quotes and line
    // breaks, and the indirect eval runs it in the global scope. Invalid UTF-8 is replaced instead
    // of making dump throw. Doubled braces are fmt's escape for single ones.
    page.script = fmt::format(
        "document.addEventListener('DOMContentLoaded', () => {{ (0, eval)({}); }}, {{ once: true }});",
        nlohmann::json(std::string(app->data)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  return page;
}

struct App;

// Carries events to the page and opens folders for the launcher. It holds a plain pointer to the
// App, which must outlive it. App is only declared at this point, so emit is defined further down,
// where its members are known.
class WebviewHost final : public Host {
 public:
  explicit WebviewHost(App* app) : app_(app) {}
  void emit(std::string_view event, std::string payload_json) override;
  Status open_folder(const std::filesystem::path& folder) override { return platform::open_in_explorer(folder); }

 private:
  App* app_;
};

// The window as the placement code sees it. Positions refer to the outer frame and sizes to the
// client area; the getters and setters have to keep to the same pairing, or a saved placement
// would not come back as it was.
class Win32WindowOps final : public WindowOps {
 public:
  explicit Win32WindowOps(HWND window) : window_(window) {}
  Result<bool> is_minimized() override { return ::IsIconic(window_) != FALSE; }
  Result<bool> is_maximized() override { return ::IsZoomed(window_) != FALSE; }
  Result<std::pair<std::int32_t, std::int32_t>> outer_position() override {
    RECT r{};
    if (!::GetWindowRect(window_, &r)) return fail(osprey::platform::last_os_error().to_error());
    return std::pair{static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top)};
  }
  Result<std::pair<std::uint32_t, std::uint32_t>> inner_size() override {
    RECT r{};
    if (!::GetClientRect(window_, &r)) return fail(osprey::platform::last_os_error().to_error());
    return std::pair{static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)};
  }
  Result<std::optional<Monitor>> current_monitor() override {
    HMONITOR monitor = ::MonitorFromWindow(window_, MONITOR_DEFAULTTONULL);
    // A window that lies on no monitor is a valid answer, an empty optional, and not a failure.
    if (!monitor) return std::optional<Monitor>{};
    return std::optional<Monitor>(describe(monitor));
  }
  Result<std::vector<Monitor>> monitors() override {
    std::vector<Monitor> list;
    ::EnumDisplayMonitors(nullptr, nullptr,
                          [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
                            // A Win32 callback can't capture, so the list arrives through the
                            // LPARAM. EnumDisplayMonitors returns after the last callback, so the
                            // address of a local is good enough.
                            reinterpret_cast<std::vector<Monitor>*>(data)->push_back(describe(monitor));
                            return TRUE;
                          },
                          reinterpret_cast<LPARAM>(&list));
    return list;
  }
  Status set_outer_position(std::int32_t x, std::int32_t y) override {
    ::SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
  }
  Status set_inner_size(std::uint32_t width, std::uint32_t height) override {
    RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    ::SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
  }
  Status maximize() override {
    ::ShowWindow(window_, SW_MAXIMIZE);
    return {};
  }
  static double dpi_scale(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    // Looked up once at run time, because older Windows versions lack this function and a static
    // import would keep the program from starting there.
    static const auto get = reinterpret_cast<GetDpi>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = get ? get(window) : 96;
    // 96 dots per inch is scale 1.0, so 144 gives 1.5. The function returns 0 for an invalid
    // window, which also counts as 1.0.
    return dpi ? dpi / 96.0 : 1.0;
  }

 private:
  static Monitor describe(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(monitor, &info);
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // The lookup runs once, and shcore.dll stays loaded because the kept pointer leads into it.
    static const auto get = [] {
      HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
      return shcore ? reinterpret_cast<GetDpi>(reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
                    : nullptr;
    }();
    // These values stand if the function is missing, giving scale 1.0; a reading of 120 gives
    // 1.25.
    UINT dx = 96, dy = 96;
    if (get) get(monitor, 0, &dx, &dy);
    // The work area leaves out the taskbar. Its left and top can be negative for a monitor to the
    // left of or above the primary one, so they stay signed.
    const RECT& w = info.rcWork;
    return Monitor{w.left, w.top, static_cast<std::uint32_t>(w.right - w.left),
                   static_cast<std::uint32_t>(w.bottom - w.top), dx / 96.0};
  }
  HWND window_;
};

// Everything the window procedure and the library's callbacks need, owned by main for the whole
// run. launcher and host are filled before create_main_window, because window_proc uses both
// without checking; ops and the tracker come later, and track allows for that.
struct App {
  WebviewLibrary lib;
  webview_t view = nullptr;
  HWND window = nullptr;
  WNDPROC original_proc = nullptr;
  UINT focus_message = 0;
  std::optional<Launcher> launcher;
  std::shared_ptr<WebviewHost> host;
  std::unique_ptr<BlockingPool> pool;
  std::unique_ptr<Win32WindowOps> ops;
  std::unique_ptr<PageWindow> page_window;
};

App* g_app = nullptr;  // the window procedure's way back to the one App

// Runs a function on the web view's thread.
void on_main(App& app, std::function<void()> fn) {
  // dispatch carries one function pointer and one void pointer, so the closure moves to the heap.
  // The callback takes ownership, and the unique_ptr frees the closure even if the call throws.
  auto* boxed = new std::function<void()>(std::move(fn));
  app.lib.dispatch(app.view,
                   [](webview_t, void* arg) {
                     std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()>*>(arg));
                     (*call)();
                   },
                   boxed);
}

void WebviewHost::emit(std::string_view event, std::string payload_json) {
  std::string script = event_script(event, payload_json);
  App* app = app_;
  // The script moves into the closure because it runs later, when the event name and payload
  // passed in may be gone. Going through on_main also lets other threads emit events.
  on_main(*app, [app, script = std::move(script)] { app->lib.eval(app->view, script.c_str()); });
}

void focus_main_window(App& app) {
  if (!app.window) return;
  ::ShowWindow(app.window, SW_RESTORE);
  ::ShowWindow(app.window, SW_SHOW);
  ::SetForegroundWindow(app.window);
  ::SetFocus(app.window);
}

void track(App& app, bool is_move, bool is_close) {
  // Windows sends move and size messages while the window is still being set up. Until both the
  // tracker and ops exist, they are ignored here.
  if (auto tracker = app.launcher->tracker->get(); tracker && app.ops) tracker->track_event(*app.ops, is_move, is_close);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  App& app = *g_app;
  // The number is known only at run time, so it can't be a case label. It is 0 if registration
  // failed, and 0 is also WM_NULL; without the second test each such message would bring the
  // window forward.
  if (message == app.focus_message && app.focus_message != 0) {
    focus_main_window(app);
    return 0;
  }
  switch (message) {
    // Returning 0 with the proposed rectangle untouched makes the whole window client area.
    case WM_NCCALCSIZE:
      // No caption or border: the page draws its own title bar.
      if (wparam == TRUE) return 0;
      break;
    case WM_CLOSE: {
      const bool allowed = allow_close(*app.launcher, *app.host);
      track(app, false, true);
      // Returning here keeps the message from the library's procedure, so a refused close leaves
      // the window open.
      if (!allowed) return 0;
      break;
    }
    case WM_MOVE:
      track(app, true, false);
      break;
    case WM_SIZE:
      track(app, false, false);
      // WM_SIZE packs the client size into lparam, width in the low word: 0x02580320 is 800 by
      // 600.
      app.host->emit(RESIZED_EVENT, size_json({LOWORD(lparam), HIWORD(lparam)}));
      break;
    default:
      break;
  }
  // The rest goes to the library's own procedure, not to DefWindowProcW, because the library does
  // its own window handling there.
  return ::CallWindowProcW(app.original_proc, window, message, wparam, lparam);
}

std::optional<std::string> choose_folder(HWND owner, const std::wstring& title) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  // Blocks until the dialog closes. The returned item list belongs to the caller and is freed
  // before the result is tested, so both outcomes release it.
  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  const bool ok = ::SHGetPathFromIDListW(chosen, path);
  ::CoTaskMemFree(chosen);
  if (!ok) return std::nullopt;
  return to_utf8_lossy(path);
}

std::optional<std::string> choose_file(HWND owner, const DialogOptions& options) {
  // The filter list: name NUL patterns NUL ..., ended by one more NUL.
  std::wstring filter;
  for (const DialogFilter& f : options.filters) {
    std::wstring patterns;
    for (const std::string& extension : f.extensions) {
      if (!patterns.empty()) patterns += L";";
      patterns += L"*." + to_wide(extension);
    }
    // The NULs are appended as single characters; written as a string literal, a NUL would end the
    // literal and add nothing. Images with png and jpg becomes Images NUL *.png;*.jpg NUL.
    filter += to_wide(f.name) + L'\0' + patterns + L'\0';
  }
  filter += L'\0';
  constexpr DWORD FILE_CHARS = 32768;
  std::wstring file(FILE_CHARS, L'\0');
  if (options.default_path) {
    const std::wstring start = to_wide(*options.default_path);
    // The buffer is all NULs, and a start path is copied only if a terminator still fits behind
    // it. A longer one is dropped and the dialog opens without it.
    if (start.size() < FILE_CHARS - 1) start.copy(file.data(), start.size());
  }
  const std::wstring title = to_wide(options.title);
  OPENFILENAMEW info{};
  info.lStructSize = sizeof info;
  info.hwndOwner = owner;
  // With no filters the string is just the closing NUL, size 1, and the dialog gets null instead.
  info.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
  info.lpstrFile = file.data();
  info.nMaxFile = FILE_CHARS;
  info.lpstrTitle = title.empty() ? nullptr : title.c_str();
  info.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (!::GetOpenFileNameW(&info)) return std::nullopt;
  // c_str() makes the conversion stop at the first NUL; passing the string itself would include
  // the rest of the 32768-character buffer.
  return to_utf8_lossy(file.c_str());
}

// Serves the page's own title bar, which stands in for the missing system one, and its file
// dialogs. The window handle is borrowed.
class Win32PageWindow final : public PageWindow {
 public:
  explicit Win32PageWindow(HWND window) : window_(window) {}
  void minimize() override { ::ShowWindow(window_, SW_MINIMIZE); }
  void toggle_maximize() override { ::ShowWindow(window_, ::IsZoomed(window_) ? SW_RESTORE : SW_MAXIMIZE); }
  // Posting WM_CLOSE sends the page's close button through window_proc, so allow_close is asked
  // just as for a close from the system.
  void close() override { ::PostMessageW(window_, WM_CLOSE, 0, 0); }
  bool is_maximized() override { return ::IsZoomed(window_) != FALSE; }
  PixelSize inner_size() override {
    RECT r{};
    ::GetClientRect(window_, &r);
    return {static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)};
  }
  double scale_factor() override { return Win32WindowOps::dpi_scale(window_); }
  // The web view may hold the mouse since the button went down, so the capture is released first.
  // The window is then told of a press on a caption, and Windows runs its usual move loop.
  void start_dragging() override {
    ::ReleaseCapture();
    ::SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
  }
  Status set_zoom(double) override { return fail("zoom is not available in this web view"); }
  void open_dialog(const DialogOptions& options, std::function<void(std::optional<std::string>)> chosen) override {
    // Both dialogs are modal, so chosen is called before this method returns, with nullopt if the
    // user cancels.
    chosen(options.directory ? choose_folder(window_, to_wide(options.title)) : choose_file(window_, options));
  }

 private:
  HWND window_;
};

void on_post(const char* id, const char* request, void* data) {
  App& app = *static_cast<App*>(data);
  // The library's id pointer is good for the duration of this callback, while the answer may come
  // later and from another thread, so the closure keeps a copy.
  const std::string call_id = id;
  auto answer = [&app, call_id](std::string answer_text) {
    // The library expects its result as JSON, so the answer is encoded as a JSON string and the
    // page receives exactly that text, even if the text is itself JSON.
    const std::string result = nlohmann::json(answer_text).dump();
    on_main(app, [&app, call_id, result] { app.lib.ret(app.view, call_id.c_str(), 0, result.c_str()); });
  };
  // The request is the JSON array of the bound function's arguments: [text].
  const nlohmann::json params = nlohmann::json::parse(request, nullptr, false);
  // Parsing without exceptions yields a discarded value on bad input, which is not an array. That
  // case, an empty array and a first argument that isn't a string all become empty text, and
  // nothing is thrown through the library's C code.
  const std::string text = params.is_array() && !params.empty() && params[0].is_string() ? params[0].get<std::string>() : "";
  handle_page_message(text, *app.launcher, app.host, *app.pool, *app.page_window, std::move(answer));
}

// Builds the hidden window, makes it frameless, loads the page, restores the placement and only
// then shows it. Each failure returns a message that main passes to show_window_error.
Status create_main_window(App& app) {
  const Launcher& launcher = *app.launcher;
  const InitialPlacement initial = read_initial_placement(launcher.base_dir);
  auto webview_dir = create_webview_folder(launcher);
  if (!webview_dir) return fail(std::move(webview_dir.error()));
  if (!webview2_version()) return fail("The Microsoft Edge WebView2 runtime is not installed");
  auto lib = load_webview(launcher.launcher_dir);
  if (!lib) return fail(std::move(lib.error()));
  app.lib = *lib;
  // WebView2 keeps its profile in the folder this variable names.
  ::SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", webview_dir->c_str());
  // The profile variable has to be set before this call, which starts WebView2. The null window
  // asks the library to create its own.
  app.view = app.lib.create(0, nullptr);
  if (!app.view) return fail("The web view could not be created");
  app.window = static_cast<HWND>(app.lib.get_window(app.view));
  // on_post uses page_window without a check, so it exists before the function is bound.
  app.page_window = std::make_unique<Win32PageWindow>(app.window);
  ::ShowWindow(app.window, SW_HIDE);
  set_window_icons(app.window);
  app.lib.set_title(app.view, std::string(PRODUCT_NAME).c_str());
  app.lib.set_size(app.view, INITIAL_WIDTH, INITIAL_HEIGHT, WEBVIEW_HINT_NONE);
  app.lib.set_size(app.view, static_cast<int>(MIN_INNER_WIDTH), static_cast<int>(MIN_INNER_HEIGHT), WEBVIEW_HINT_MIN);
  LONG_PTR style = ::GetWindowLongPtrW(app.window, GWL_STYLE);
  // Dropping the caption style alone would leave a window that can't be resized by its edges; the
  // thick frame and the box styles keep resizing, snapping, minimising and maximising.
  style = (style & ~static_cast<LONG_PTR>(WS_CAPTION)) | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU;
  ::SetWindowLongPtrW(app.window, GWL_STYLE, style);
  // window_proc must be in place before the SetWindowPos below: its SWP_FRAMECHANGED makes Windows
  // send WM_NCCALCSIZE again, and that answer removes the frame.
  app.original_proc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(app.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(window_proc)));
  ::SetWindowPos(app.window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);

  app.lib.bind(app.view, "__osprey_post", on_post, &app);
  // Init scripts apply to documents loaded after them, so the binding, the bridge and the page's
  // script all come before set_html. The bridge goes first because the page's script talks through
  // it.
  app.lib.init(app.view, bridge_script("(text) => window.__osprey_post(text)").c_str());
  const Page page = assemble_page();
  if (!page.script.empty()) app.lib.init(app.view, page.script.c_str());
  app.lib.set_html(app.view, page.html.c_str());

  app.ops = std::make_unique<Win32WindowOps>(app.window);
  const std::optional<Placement> fitted = fit_placement(initial.loaded, app.ops->monitors());
  // The normal position and size are applied even if the window will be shown maximized, so that
  // restoring it later has them to return to. Without a fitted placement the initial size stays.
  if (fitted) {
    (void)app.ops->set_outer_position(fitted->x, fitted->y);
    (void)app.ops->set_inner_size(fitted->width, fitted->height);
  }
  const std::optional<Placement> current = initial_tracked_placement(*app.ops, fitted);
  // The tracker is installed after the placement has been applied, so the moves and resizes made
  // above are not taken for the user's.
  app.launcher->tracker->set(std::make_shared<WindowTracker>(current, initial.loaded, initial.remember,
                                                              launcher.base_dir, launcher.settings_lock));
  ::ShowWindow(app.window, fitted && fitted->maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  return {};
}

}  // namespace
}  // namespace osprey::launcher

// Allows one copy, prepares the launcher, runs the window and takes things down in order. A second
// copy ends with 0, a failed setup with 1, and a failed event loop with START_FAILURE_EXIT_CODE.
int main() {
  using namespace osprey::launcher;
  (void)BUILD_MARKER;
  App app;
  g_app = &app;
  app.focus_message = ::RegisterWindowMessageW(FOCUS_MESSAGE);
  // One instance: a second copy asks the first to come forward and ends.
  HANDLE instance = ::CreateMutexW(nullptr, TRUE, INSTANCE_MUTEX);
  // CreateMutexW succeeds even if the mutex exists; just the last error tells the two cases apart,
  // so no other call may come between them.
  if (instance && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    focus_first_copy(app.focus_message);
    return 0;
  }
  auto launcher = prepare_launcher(osprey::platform::executable_path());
  // Two outcomes are unwrapped in turn: an error is shown to the user, while a success holding an
  // empty optional means another copy is running.
  if (!launcher) {
    show_window_error(one_line(launcher.error()));
    return 1;
  }
  if (!*launcher) {
    // Another copy holds the base folder (from another session, say).
    focus_first_copy(app.focus_message);
    return 0;
  }
  app.launcher = std::move(**launcher);
  app.host = std::make_shared<WebviewHost>(&app);
  app.pool = std::make_unique<BlockingPool>();
  if (auto created = create_main_window(app); !created) {
    show_window_error(one_line(created.error()));
    return 1;
  }
  int exit_code = 0;
  // The library's errors are negative (0.12's webview_error_t).
  if (const int ran = app.lib.run(app.view); ran < 0) {
    std::fprintf(stderr, "%s\n", start_failure_text(fmt::format("the web view's event loop failed (error {})", ran)).c_str());
    std::fflush(stderr);
    exit_code = START_FAILURE_EXIT_CODE;
  }
  // The pool goes while the view still exists, because answers and events pass through on_main,
  // which hands app.view to the library.
  app.pool.reset();
  // With the tracker gone, window messages that arrive during destroy are no longer recorded.
  // launcher and host live until main returns, since window_proc may still use them.
  app.launcher->tracker->set(nullptr);
  app.lib.destroy(app.view);
  if (instance) ::CloseHandle(instance);
  return exit_code;
}
