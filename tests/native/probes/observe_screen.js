// Runs in the loaded page (body of an async function) and only watches: after
// every change of the document it reports what the screen shows, with the
// boxes of the controls a user presses, as one console line
// "PROBE {name: 'screen', value}". It presses nothing itself.
const text = (selector) => document.querySelector(selector)?.textContent ?? null;
const box = (element) => {
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
};
const selects = () =>
  [...document.querySelectorAll('select')].map((select) => ({
    label: select.previousElementSibling?.textContent ?? '',
    box: box(select),
    value: select.value,
    options: [...select.options].map((o) => o.textContent),
  }));
const buttonNamed = (label) => [...document.querySelectorAll('button')].find((b) => b.textContent.includes(label));

// Alerts pass through unchanged; the observer only notes their text.
const nativeAlert = window.alert;
window.alert = (message) => {
  console.log('PROBE ' + JSON.stringify({ name: 'alert', value: String(message) }));
  return nativeAlert(message);
};

let last = '';
/** Reports the screen; `pressed`, the point a mouse button went down on, is reported even when nothing else changed. */
function report(pressed = null) {
  const value = {
    viewport: [window.innerWidth, window.innerHeight],
    heading: text('.header h1'),
    badge: text('.status span'),
    errorLine: text('.error-message'),
    notice: text('.notice-message'),
    repoInfo: [...document.querySelectorAll('.repo-info > div')].map((d) => d.textContent),
    selects: selects(),
    cards: [...document.querySelectorAll('.review-item')].map((card) => ({
      badge: card.querySelector('.severity-badge')?.textContent ?? null,
      location: card.querySelector('.file-location')?.textContent ?? null,
      isNew: card.querySelector('.new-badge') !== null,
      apply: box(card.querySelector('.apply-btn')),
      // With a service that dismisses findings: the Dismiss button and the reason field it opens.
      dismiss: box(card.querySelector('.dismiss-btn')),
      dismissForm: card.querySelector('.dismiss-form')
        ? {
            reason: box(card.querySelector('.dismiss-reason')),
            value: card.querySelector('.dismiss-reason').value,
            focused: document.activeElement === card.querySelector('.dismiss-reason'),
            confirm: box(card.querySelector('.dismiss-confirm')),
          }
        : null,
      sourceColumn: box(card.querySelector('.source-column')),
      reviewColumn: box(card.querySelector('.review-column')),
    })),
    summary: text('.summary'),
    selectRepository: box(buttonNamed('Select Repository')),
    runButton: box(buttonNamed('Run Code Review') ?? buttonNamed('Analyzing with')),
    runLabel: (buttonNamed('Run Code Review') ?? buttonNamed('Analyzing with'))?.textContent ?? null,
    // A review that runs as a job: its step, the elapsed time and the Cancel button.
    progress: document.querySelector('.review-progress')
      ? {
          stage: text('.progress-stage'),
          detail: text('.progress-detail'),
          elapsed: text('.progress-elapsed'),
          cancel: box(document.querySelector('.review-progress .btn-cancel')),
        }
      : null,
    recentReviews: [...document.querySelectorAll('.recent-review')].map((row) => row.textContent),
    dismissedToggle: box(document.querySelector('.dismissed-toggle')),
    dismissedCards: document.querySelectorAll('.dismissed-list > .review-item').length,
  };
  const line = JSON.stringify(value);
  if (pressed === null && line === last) return;
  last = line;
  console.log('PROBE ' + JSON.stringify({ name: 'screen', value: pressed === null ? value : { ...value, pressed } }));
}

let queued = false;
const queueReport = () => {
  if (queued) return;
  queued = true;
  requestAnimationFrame(() => {
    queued = false;
    report();
  });
};
new MutationObserver(queueReport).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
// Scrolling and resizing move the boxes without changing the document.
window.addEventListener('scroll', queueReport, { capture: true, passive: true });
window.addEventListener('resize', queueReport, { passive: true });
// Typing and focus change what a field shows without changing the document.
document.addEventListener('input', queueReport, true);
document.addEventListener('focusin', queueReport, true);
// A press is reported at once, with the boxes as they stand when it lands,
// so a driver can tell whether it hit what it aimed at.
document.addEventListener('mousedown', (event) => report({ x: event.clientX, y: event.clientY }), true);
report();
