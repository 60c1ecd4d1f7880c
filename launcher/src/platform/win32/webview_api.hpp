#pragma once

// The few functions of the webview C library that the Windows host uses,
// declared from its documented C interface. The library is loaded at run
// time from libwebview.dll beside the executable.

extern "C" {
typedef void* webview_t;

typedef webview_t (*webview_create_fn)(int debug, void* window);
typedef int (*webview_destroy_fn)(webview_t w);
typedef int (*webview_run_fn)(webview_t w);
typedef int (*webview_terminate_fn)(webview_t w);
typedef int (*webview_dispatch_fn)(webview_t w, void (*fn)(webview_t w, void* arg), void* arg);
typedef void* (*webview_get_window_fn)(webview_t w);
typedef int (*webview_set_title_fn)(webview_t w, const char* title);
typedef int (*webview_set_size_fn)(webview_t w, int width, int height, int hints);
typedef int (*webview_set_html_fn)(webview_t w, const char* html);
typedef int (*webview_init_fn)(webview_t w, const char* js);
typedef int (*webview_eval_fn)(webview_t w, const char* js);
typedef int (*webview_bind_fn)(webview_t w, const char* name,
                               void (*fn)(const char* id, const char* req, void* arg), void* arg);
typedef int (*webview_return_fn)(webview_t w, const char* id, int status, const char* result);
}

/// Size hints of webview_set_size.
enum WebviewHint { WEBVIEW_HINT_NONE = 0, WEBVIEW_HINT_MIN = 1, WEBVIEW_HINT_MAX = 2, WEBVIEW_HINT_FIXED = 3 };
