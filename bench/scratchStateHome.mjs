// The review service stores every finished review under XDG_STATE_HOME; a
// benchmark's reviews go to a folder of its own, removed when it ends, so a
// run never fills the user's history.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

let folder;

/** Points XDG_STATE_HOME at a scratch folder, once per process. */
export function useScratchStateHome() {
  if (folder) return;
  folder = mkdtempSync(join(tmpdir(), 'kw-bench-state-'));
  process.env.XDG_STATE_HOME = folder;
  process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
}
