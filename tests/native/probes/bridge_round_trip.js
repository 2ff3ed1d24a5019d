// Runs in the loaded page (body of an async function). Reports each step as
// one console line "PROBE {name, value}", which the web view writes to the terminal.
const report = (name, value) => console.log('PROBE ' + JSON.stringify({ name, value }));

// A bridge request exactly as the page's own client sends one.
function invoke(module, message) {
  return new Promise((resolve, reject) => {
    const draw = () => crypto.getRandomValues(new Uint32Array(1))[0];
    const ok = draw();
    const err = draw();
    const settle = (fn) => (value) => {
      delete window['_' + ok];
      delete window['_' + err];
      fn(value);
    };
    Object.defineProperty(window, '_' + ok, { value: settle(resolve), writable: false, configurable: true });
    Object.defineProperty(window, '_' + err, { value: settle(reject), writable: false, configurable: true });
    window.__kestrelwoodPost({ cmd: 'kestrelwoodNative', callback: ok, error: err, module, message });
  });
}

const pickerOptions = { directory: true, multiple: false, title: 'Select Git Repository' };

try {
  report('page', {
    title: document.title,
    size: [window.innerWidth, window.innerHeight],
    root: document.getElementById('root') !== null,
    bridge: typeof window.__kestrelwoodPost,
    address: window.location.href,
  });

  const script = await fetch('/assets/index-d70ff6b1.js');
  report('script', {
    status: script.status,
    type: script.headers.get('content-type'),
    cors: script.headers.get('access-control-allow-origin'),
    policy: script.headers.get('content-security-policy'),
    length: (await script.text()).length,
  });

  const missing = await fetch('/assets/missing-file.js?x=1');
  report('missing', {
    type: missing.headers.get('content-type'),
    entry: (await missing.text()).includes('<div id="root"></div>'),
  });

  report('refused', await invoke('NoSuchModule', { cmd: 'anything' }).then(
    () => 'answered',
    (error) => ({ error: String(error) }),
  ));

  report('picker-ready', true);
  report('picker', await invoke('Dialog', { cmd: 'openDialog', options: pickerOptions }));
  report('picker-cancel-ready', true);
  report('picker-cancel', await invoke('Dialog', { cmd: 'openDialog', options: pickerOptions }));

  alert('Hello from the page');
  report('alert-returned', true);
} catch (error) {
  report('failure', String(error));
}
