// A stand-in page for builds without the front end: it shows the answer of
// `bootstrap` and the events that arrive.
const out = document.getElementById('out');
const bridge = window.__OSPREY__;
const show = (text) => { out.textContent += '\n' + text; };
bridge.invoke('bootstrap', {}).then(
  (reply) => { out.textContent = JSON.stringify(reply, null, 2); },
  (failure) => { out.textContent = 'bootstrap failed: ' + failure; });
for (const name of ['close-blocked', 'process-status', 'process-log']) {
  bridge.listen(name, (payload) => show(name + ': ' + JSON.stringify(payload)));
}
