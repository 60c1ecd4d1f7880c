// A fake launcher host, injected before the page loads. It answers the
// commands from `config.replies`, keeps every call, can hold a command's
// answer back until the test releases it, and emits events on request.
export function installFakeHost(config) {
  const listeners = new Map();
  const held = new Set(config.hold ?? []);
  const fake = {
    calls: [],
    pending: [],
    zoomCalls: [],
    dialogs: [],
    dialogAnswer: config.dialogAnswer ?? null,
    replies: config.replies,
    maximized: false,
    windowCalls: [],
    hold(cmd) { held.add(cmd); },
    unhold(cmd) { held.delete(cmd); },
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(structuredClone(payload));
    },
    /** Settles the oldest (or with `newest`, the newest) held call of `cmd` with the configured reply, a value or a failure. */
    release(cmd, outcome = {}) {
      const i = outcome.newest
        ? fake.pending.findLastIndex((p) => p.cmd === cmd)
        : fake.pending.findIndex((p) => p.cmd === cmd);
      if (i < 0) throw new Error(`no held call of ${cmd}`);
      const [p] = fake.pending.splice(i, 1);
      if ('error' in outcome) p.reject(outcome.error);
      else if ('value' in outcome) p.resolve(structuredClone(outcome.value));
      else answer(cmd).then(p.resolve, p.reject);
    },
    callsOf(cmd) { return fake.calls.filter((c) => c.cmd === cmd); },
  };
  function answer(cmd) {
    if (!(cmd in fake.replies)) return Promise.reject(`unknown command \`${cmd}\``);
    const reply = fake.replies[cmd];
    if (reply && typeof reply === 'object' && '__error' in reply) return Promise.reject(reply.__error);
    return Promise.resolve(structuredClone(reply));
  }
  const ok = (name, value) => () => { fake.windowCalls.push(name); return Promise.resolve(value); };
  window.__fake = fake;
  // Counts finished clipboard writes, so that a test can wait for the page's
  // reaction to one instead of racing the browser's clipboard.
  fake.clipboardWrites = 0;
  if (navigator.clipboard) {
    const write = navigator.clipboard.writeText.bind(navigator.clipboard);
    navigator.clipboard.writeText = async (text) => { await write(text); fake.clipboardWrites += 1; };
  }
  window.__OSPREY__ = {
    invoke(cmd, args) {
      fake.calls.push({ cmd, args: structuredClone(args ?? {}) });
      if (held.has(cmd)) return new Promise((resolve, reject) => fake.pending.push({ cmd, resolve, reject }));
      return answer(cmd);
    },
    listen(event, handler) {
      fake.calls.push({ cmd: `listen:${event}`, args: {} });
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(handler);
      return Promise.resolve(() => {
        const list = listeners.get(event);
        list.splice(list.indexOf(handler), 1);
      });
    },
    window: {
      minimize: ok('minimize'),
      toggleMaximize: () => { fake.maximized = !fake.maximized; fake.windowCalls.push('toggleMaximize'); return Promise.resolve(); },
      close: ok('close'),
      isMaximized: () => Promise.resolve(fake.maximized),
      innerSize: () => Promise.resolve({ width: window.innerWidth, height: window.innerHeight }),
      scaleFactor: () => Promise.resolve(1),
      onResized: () => Promise.resolve(() => {}),
      startDragging: ok('startDragging'),
    },
    webview: {
      setZoom(factor) {
        fake.zoomCalls.push(factor);
        return config.zoomRefused ? Promise.reject('zoom is not allowed') : Promise.resolve();
      },
    },
    dialog: {
      open(options) {
        fake.dialogs.push(options);
        return Promise.resolve(fake.dialogAnswer);
      },
    },
  };
}
