// First-paint reporter of the start-up benchmarks, placed at document start
// in the top frame. The full screen counts as painted once the start-up
// checks have been answered (the status badge shows available providers) and
// two animation frames have passed since. It reports epoch milliseconds,
// performance.timeOrigin + performance.now(), on the console (WebKit writes
// console lines to the terminal) and, where the page's host gives it an
// address in window.__kwBenchReportUrl, to that address as well.
(function () {
  'use strict';
  if (window.top !== window) return;
  var reportUrl = window.__kwBenchReportUrl;
  function now() {
    return performance.timeOrigin + performance.now();
  }
  function report(line) {
    console.log('KWBENCH ' + line);
    if (reportUrl) {
      try {
        navigator.sendBeacon(reportUrl, 'KWBENCH ' + line);
      } catch (e) {
        /* the console line is enough */
      }
    }
  }
  window.__kwBenchReport = report;
  var done = false;
  function check() {
    if (done || !document.querySelector('.status .status-ok')) return;
    done = true;
    observer.disconnect();
    var seen = now();
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        var painted = now();
        report('mark time-origin ' + performance.timeOrigin.toFixed(3));
        report('mark checks-drawn ' + seen.toFixed(3));
        report('mark first-paint ' + painted.toFixed(3));
        if (typeof window.__kwBenchAfterPaint === 'function') setTimeout(window.__kwBenchAfterPaint, 0);
      });
    });
  }
  var observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
})();
