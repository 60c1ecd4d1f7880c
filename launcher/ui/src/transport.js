// The one door to the host: commands, events and the window's operations.
// Nothing else on the page touches window.__OSPREY__, so tests can replace
// the host with a fake injected before the page loads.

function host() {
  const bridge = globalThis.window && window.__OSPREY__;
  if (!bridge) throw new Error('The launcher host is not available.');
  return bridge;
}

/** Invokes a back-end command; rejects with the failure text. */
export async function invoke(command, args) {
  try {
    return await host().invoke(command, args ?? {});
  } catch (failure) {
    throw failure instanceof Error ? failure : new Error(String(failure));
  }
}

/** Subscribes to a back-end event; resolves with the unlisten function. */
export function listen(event, handler) {
  return host().listen(event, handler);
}

export const appWindow = {
  minimize: () => host().window.minimize(),
  toggleMaximize: () => host().window.toggleMaximize(),
  close: () => host().window.close(),
  isMaximized: () => host().window.isMaximized(),
  innerSize: () => host().window.innerSize(),
  scaleFactor: () => host().window.scaleFactor(),
  onResized: (handler) => host().window.onResized(handler),
};

export const setZoom = (factor) => host().webview.setZoom(factor);

export const openDialog = (options) => host().dialog.open(options);
