/*
 * Produces the JavaScript that joins the page to its host. bridge_script() fills the host's
 * transport into a fixed template, which defines window.__OSPREY__ once: its calls become JSON
 * messages, and the answer's ok flag resolves or rejects the promise. event_script() covers the
 * other direction with a call of __deliver, which runs the listeners registered for that event and
 * logs one that throws, so the rest still run. Primary presses in a drag region also turn into
 * window operations.
 */
#include "page/bridge_script.hpp"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace osprey::launcher {

namespace {

// The part shared by both hosts. `__POST__` becomes the host's transport.
constexpr std::string_view BRIDGE = R"JS((() => {
  if (window.__OSPREY__) return;
  const post = __POST__;
  const send = (message) => post(JSON.stringify(message)).then((text) => {
    const answer = typeof text === 'string' ? JSON.parse(text) : text;
    if (answer.ok) return answer.value;
    throw answer.value;
  });
  const listeners = new Map();
  let nextListener = 1;
  const listen = (event, handler) => {
    const id = nextListener++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(() => { const set = listeners.get(event); if (set) set.delete(id); });
  };
  const win = (op, args) => send({ kind: 'window', op, args: args ?? {} });
  const api = {
    invoke: (command, args) => send({ kind: 'command', command: String(command), args: args ?? {} }),
    listen,
    window: {
      minimize: () => win('minimize').then(() => undefined),
      toggleMaximize: () => win('toggleMaximize').then(() => undefined),
      close: () => win('close').then(() => undefined),
      isMaximized: () => win('isMaximized'),
      innerSize: () => win('innerSize'),
      scaleFactor: () => win('scaleFactor'),
      onResized: (handler) => listen('__resized', handler),
      startDragging: () => win('startDragging').then(() => undefined),
    },
    webview: { setZoom: (factor) => win('setZoom', { factor }).then(() => undefined) },
    dialog: { open: (options) => win('openDialog', options ?? {}) },
    __deliver: (event, payload) => {
      const set = listeners.get(event);
      if (!set) return;
      for (const handler of [...set.values()]) {
        try { handler(payload); } catch (failure) { console.error(failure); }
      }
    },
  };
  Object.defineProperty(window, '__OSPREY__', { value: Object.freeze(api), writable: false, configurable: false });

  // Drag regions: a primary press starts a move, a double click maximises.
  const inDragRegion = (target) => {
    if (!(target instanceof Element)) return false;
    if (target.closest('button, a, input, select, textarea, [contenteditable]')) return false;
    return target.closest('[data-drag-region]') !== null;
  };
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !inDragRegion(event.target)) return;
    if (event.detail === 2) { api.window.toggleMaximize(); return; }
    api.window.startDragging();
  }, true);
})();
)JS";

}  // namespace

std::string bridge_script(std::string_view post_expression) {
  std::string script(BRIDGE);
  const auto at = script.find("__POST__");
  // The 8 is the length of the placeholder, which stands in the template once. The expression goes
  // in verbatim, so it must be valid JavaScript.
  script.replace(at, 8, post_expression);
  return script;
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  // The name becomes a quoted literal through JSON; the payload goes in as it is and must already
  // be JSON. For close-blocked and null the call reads __deliver("close-blocked", null). The
  // leading test makes the script do nothing in a document without the bridge.
  return fmt::format("window.__OSPREY__ && window.__OSPREY__.__deliver({}, {});",
                     nlohmann::json(std::string(event)).dump(), payload_json);
}

}  // namespace osprey::launcher
