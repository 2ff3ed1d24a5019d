// The shell's start-up script. The shell places it into the main frame of
// every document before any of the document's own scripts run, after filling
// in the per-run bridge key. It defines the bridge function, replaces
// `alert`, and wires the few other native behaviours a page may use.
//
// The key lives only in this closure: nothing here stores it on a global,
// writes it to the console or puts it into the DOM.
(function () {
  'use strict';
  if (window.top !== window) return;

  var KEY = "__KESTRELWOOD_BRIDGE_KEY__";
  var BRIDGE_FUNCTION = '__kestrelwoodPost';
  var COMMAND_WORD = 'kestrelwoodNative';
  var MODULE_FIELD = 'module';
  var KEY_FIELD = '__bridgeKey';
  // The channel the platform relay listens on (see the platform's relay script).
  var RELAY_TAG = '__kestrelwoodBridgeRequest';

  var stringify = JSON.stringify;
  var postMessage = window.postMessage.bind(window);
  var getRandomValues = window.crypto.getRandomValues.bind(window.crypto);
  var defineProperty = Object.defineProperty;

  // Stamps the key, serialises the request and hands the text to the relay.
  function post(request) {
    request[KEY_FIELD] = KEY;
    var text = stringify(request);
    var envelope = {};
    envelope[RELAY_TAG] = text;
    postMessage(envelope, '*');
  }
  Object.freeze(post);
  defineProperty(window, BRIDGE_FUNCTION, { value: post, writable: false, configurable: false, enumerable: false });

  function drawId() {
    var id = new Uint32Array(1);
    getRandomValues(id);
    return id[0];
  }

  // Sends one command of a module; `onAnswer` (optional) gets the success value.
  function send(module, message, onAnswer, onError) {
    var ok = drawId();
    var err = drawId();
    defineProperty(window, '_' + ok, {
      value: function (value) {
        delete window['_' + ok];
        if (onAnswer) onAnswer(value);
        delete window['_' + err];
      },
      writable: false,
      configurable: true,
    });
    defineProperty(window, '_' + err, {
      value: function (value) {
        delete window['_' + err];
        if (onError) onError(value);
        delete window['_' + ok];
      },
      writable: false,
      configurable: true,
    });
    var request = { cmd: COMMAND_WORD, callback: ok, error: err };
    request[MODULE_FIELD] = module;
    request.message = message;
    post(request);
  }

  // alert: a native message dialog; the page goes on at once.
  window.alert = function (text) {
    send('Dialog', { cmd: 'messageDialog', message: String(text === undefined ? '' : text) });
  };

  // confirm cannot block on a native answer here: it asks natively and
  // answers false now, so nothing is confirmed by accident.
  window.confirm = function (text) {
    send('Dialog', { cmd: 'confirmDialog', message: String(text === undefined ? '' : text) });
    return false;
  };

  // Links to web, mail and telephone addresses that ask for a new window are
  // opened by the desktop's default handler.
  document.addEventListener('click', function (event) {
    var target = event.target;
    while (target && target.nodeName !== 'A') target = target.parentNode;
    if (!target || !target.href || target.target !== '_blank') return;
    if (!/^(https?:|mailto:|tel:)/i.test(target.href)) return;
    event.preventDefault();
    send('Shell', { cmd: 'open', path: target.href });
  }, true);

  // Window dragging from elements marked as drag regions.
  document.addEventListener('mousedown', function (event) {
    var target = event.target;
    if (event.button !== 0 || !target || !target.closest) return;
    if (!target.closest('[data-kestrelwood-drag-region]')) return;
    send('Window', { cmd: 'startDragging' });
  });

  // Printing goes through the Window module.
  window.print = function () {
    send('Window', { cmd: 'print' });
  };

  // Notifications: permission is asked of the shell (which does not grant it).
  var permission = 'default';
  function Notification(title) {
    send('Notification', { cmd: 'notification', title: String(title) });
  }
  defineProperty(Notification, 'permission', { get: function () { return permission; } });
  Notification.requestPermission = function () {
    return new Promise(function (resolve) {
      send('Notification', { cmd: 'requestPermission' }, function (answer) {
        permission = answer === 'granted' ? 'granted' : 'denied';
        resolve(permission);
      }, function () { resolve(permission); });
    });
  };
  window.Notification = Notification;

  // Reports the document's address once it has loaded; no answer comes back.
  window.addEventListener('load', function () {
    var request = { cmd: '__documentLoaded', callback: 0, error: 0, url: String(window.location.href) };
    post(request);
  });
})();
