import { defineConfig } from 'vitest/config';

// Two projects: `unit` (pure logic and components, happy-dom where a DOM is
// needed) and `browser` (the built page in Debian's Chromium, driven by
// playwright-core, against a fake review service on 127.0.0.1:3030).
export default defineConfig({
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          include: ['tests/page/**/*.test.{ts,tsx}'],
          environment: 'node',
        },
      },
      {
        extends: true,
        test: {
          name: 'browser',
          include: ['tests/browser/**/*.test.ts'],
          environment: 'node',
          // Run with --no-file-parallelism: one service on port 3030 at a time.
          testTimeout: 60_000,
          hookTimeout: 60_000,
        },
      },
    ],
  },
});
