// Answers of the fake review service shared by the real-window tests: one
// available provider, and the repository `repo` on its branch "feature"
// beside "main".
export function answerForRepository(service, repo, provider) {
  service.respond('/providers', {
    body: { providers: [{ ...provider, available: true }], default_provider: provider.provider_type },
  });
  service.respond('/validate-repo', { body: { path: repo.dir, current_branch: 'feature', is_dirty: false } });
  service.respond('/branches', {
    body: [
      { name: 'feature', is_current: true },
      { name: 'main', is_current: false },
    ],
  });
}
