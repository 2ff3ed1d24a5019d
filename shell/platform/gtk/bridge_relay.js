// Runs in the shell's own script world, in the top frame of the page origin
// only. It forwards the texts that the page-world bridge function posts on
// the window to the native message channel, which exists in this world alone:
// frames of other origins never see the channel.
(function () {
  'use strict';
  if (window.top !== window) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestrelwood;
  if (!channel) return;
  window.addEventListener('message', function (event) {
    if (event.source !== window) return;
    var data = event.data;
    if (!data || typeof data !== 'object') return;
    var text = data.__kestrelwoodBridgeRequest;
    if (typeof text !== 'string') return;
    event.stopImmediatePropagation();
    channel.postMessage(text);
  }, true);
})();
