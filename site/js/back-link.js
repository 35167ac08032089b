// "Go back" on the shop's error pages: when the visitor came from the page
// the link names, the browser's own Back, so that a form keeps what was
// typed into it; otherwise the link as it stands.
document.addEventListener('click', (event) => {
  const link = event.target instanceof Element ? event.target.closest('a[data-history-back]') : null;
  if (!link || window.history.length < 2 || document.referrer !== link.href) return;
  event.preventDefault();
  window.history.back();
});
