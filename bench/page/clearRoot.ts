// Empties the bench pages' #root, Preact's tree included, and lays the page
// out again, so that the next figure starts from an empty page.
import { render } from 'preact';

export function clearRoot(): HTMLElement {
  const root = document.getElementById('root')!;
  render(null, root);
  root.textContent = '';
  void root.offsetHeight;
  return root;
}
