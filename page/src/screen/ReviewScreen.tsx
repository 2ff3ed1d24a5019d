import { useEffect, useState } from 'preact/hooks';
import { openPicker } from '../bridge/openPicker';
import { ResultsPanel, type ResultsDismissal } from '../review/ResultsPanel';
import { dismissService } from '../service/dismissService';
import { reviewJobsService } from '../service/reviewJobsService';
import { reviewService } from '../service/reviewService';
import { providerIcon } from './providerIcon';
import { RecentReviews } from './RecentReviews';
import { ReviewProgressView } from './ReviewProgressView';
import { runningProviderWord } from './reviewRequest';
import { createReviewScreenOperations, type ReviewScreenOperations, type ScreenDependencies } from './reviewScreenOperations';
import { availableProviders, initialReviewScreenState, isProviderAvailable, type ReviewScreenState } from './ReviewScreenState';
import { REVIEW_TEMPLATES } from './reviewTemplates';
import { createScreenStore, type ScreenStore } from './screenStore';
import { shownOptionValue, type SelectOption } from './shownOptionValue';

/** What the screen talks to when it runs in the shell. */
const shellDependencies: ScreenDependencies = {
  service: reviewService,
  pickFolder: () => openPicker({ directory: true, multiple: false, title: 'Select Git Repository' }),
  alert: (text) => window.alert(text),
  logError: (label, failure) => console.error(label, failure),
  jobs: reviewJobsService,
  dismissals: dismissService,
};

interface Choice extends SelectOption {
  text: string;
}

/**
 * A selector showing `value`. The shown option is marked explicitly, so a
 * value missing from the options shows the first enabled one while the
 * field keeps its value until the user chooses.
 */
function Selector(props: { value: string; options: Choice[]; onChoose: (value: string) => void }) {
  const shown = shownOptionValue(props.value, props.options);
  return (
    <select class="select" onChange={(event) => props.onChoose(event.currentTarget.value)}>
      {props.options.map((option) => (
        <option key={option.value} value={option.value} disabled={option.disabled} selected={option.value === shown}>
          {option.text}
        </option>
      ))}
    </select>
  );
}

function StatusBadge({ state }: { state: ReviewScreenState }) {
  const available = availableProviders(state.providerList).length;
  return (
    <div class="status">
      {available > 0 ? (
        <span class="status-ok">{`🤖 ${available} AI Provider(s) Available`}</span>
      ) : (
        <span class="status-error">❌ No AI Providers Found</span>
      )}
    </div>
  );
}

function RepositoryGroup({ state, operations }: { state: ReviewScreenState; operations: ReviewScreenOperations }) {
  const info = state.repoInfo;
  return (
    <div class="control-group">
      <button class="btn btn-primary" onClick={() => void operations.selectRepository()}>
        Select Repository
      </button>
      {info !== null && (
        <div class="repo-info">
          <div class="info-item">
            <strong>Path:</strong> {info.path}
          </div>
          <div class="info-item">
            <strong>Current Branch:</strong> {info.current_branch}
          </div>
          {info.is_dirty && <div class="warning">Repository has uncommitted changes</div>}
        </div>
      )}
    </div>
  );
}

function ReviewGroup(props: { state: ReviewScreenState; store: ScreenStore; operations: ReviewScreenOperations }) {
  const { state, store, operations } = props;
  const choose = (field: 'baseBranch' | 'targetBranch' | 'projectType' | 'selectedProvider') => (value: string) =>
    store.update((current) => ({ ...current, [field]: value }));

  const baseOptions = state.branches.map((branch) => ({ value: branch.name, text: branch.name }));
  const targetOptions = state.branches.map((branch) => ({
    value: branch.name,
    text: `${branch.name} ${branch.is_current ? '(current)' : ''}`,
  }));
  const providers = state.providerList?.providers ?? [];
  const providerOptions: Choice[] = [
    { value: 'auto', text: '🤖 Auto (Use best available)' },
    ...providers.map((provider) => ({
      value: provider.provider_type,
      text: `${providerIcon(provider.provider_type)} ${provider.name} ${provider.available ? '' : '(Not Available)'}`,
      disabled: !provider.available,
    })),
  ];
  const availableNames = availableProviders(state.providerList).map((provider) => provider.name);
  const runDisabled = state.running || !isProviderAvailable(state.providerList);

  return (
    <div class="control-group">
      <div class="branch-selects">
        <div class="select-group">
          <label>Base Branch:</label>
          <Selector value={state.baseBranch} options={baseOptions} onChoose={choose('baseBranch')} />
        </div>
        <div class="select-group">
          <label>Target Branch (Current):</label>
          <Selector value={state.targetBranch} options={targetOptions} onChoose={choose('targetBranch')} />
        </div>
      </div>
      <div class="control-group">
        <label>Review Template:</label>
        <Selector value={state.projectType} options={[...REVIEW_TEMPLATES]} onChoose={choose('projectType')} />
      </div>
      <div class="control-group">
        <label>AI Provider:</label>
        <Selector value={state.selectedProvider} options={providerOptions} onChoose={choose('selectedProvider')} />
        {state.providerList !== null && (
          <div class="provider-status">
            <small>{`Available: ${availableNames.length > 0 ? availableNames.join(', ') : 'None'}`}</small>
          </div>
        )}
      </div>
      <button class="btn btn-success" disabled={runDisabled} onClick={() => void operations.runReview()}>
        {state.running ? (
          <>
            <span style={{ marginRight: '8px' }}>🔄</span>
            {`Analyzing with ${runningProviderWord(state.selectedProvider, state.providerList)}...`}
          </>
        ) : (
          <>
            <span style={{ marginRight: '8px' }}>🚀</span>
            Run Code Review
          </>
        )}
      </button>
      {state.running && state.reviewProgress && (
        <ReviewProgressView progress={state.reviewProgress} onCancel={() => operations.cancelReview()} />
      )}
    </div>
  );
}

/** The results panel's dismissed findings and controls; none unless the service dismisses findings. */
function resultsDismissal(state: ReviewScreenState, operations: ReviewScreenOperations): ResultsDismissal | undefined {
  if (state.serviceFeatures?.dismiss !== true) return undefined;
  return {
    dismissed: state.dismissedFindings ?? [],
    shown: state.showDismissed === true,
    onToggle: () => operations.toggleDismissed(),
    onDismiss: (fingerprint, reason) => operations.dismissFinding(fingerprint, reason),
    onRestore: (fingerprint) => operations.restoreFinding(fingerprint),
  };
}

/** The page's one screen, drawn from the whole state after every change. */
export function ReviewScreen() {
  const [store] = useState(() => createScreenStore(initialReviewScreenState()));
  const [operations] = useState(() => createReviewScreenOperations(store, shellDependencies));
  const [state, setState] = useState(store.get());

  useEffect(() => {
    const unsubscribe = store.subscribe(setState);
    // The start-up checks run side by side, once per page load.
    void operations.checkHealth();
    void operations.checkProviders();
    return unsubscribe;
  }, [store, operations]);

  return (
    <div class="app">
      <header class="header">
        <h1>Tessarine Code Review</h1>
        <StatusBadge state={state} />
      </header>
      <main class="main">
        <div class="controls">
          <RepositoryGroup state={state} operations={operations} />
          {state.branches.length > 0 && <ReviewGroup state={state} store={store} operations={operations} />}
        </div>
        {state.errorText !== '' && <div class="error-message">{state.errorText}</div>}
        {state.errorText === '' && state.noticeText && (
          <div class="notice-message" role="status">
            {state.noticeText}
          </div>
        )}
        {state.reviewResult !== null && (
          <ResultsPanel
            result={state.reviewResult}
            onApply={(suggestion) => void operations.applySuggestion(suggestion)}
            marksNew={state.serviceFeatures?.history === true}
            dismissal={resultsDismissal(state, operations)}
          />
        )}
        {state.recentReviews && state.recentReviews.length > 0 && (
          <RecentReviews
            rows={state.recentReviews}
            disabled={state.running}
            onOpen={(id) => void operations.openStoredReview(id)}
          />
        )}
      </main>
    </div>
  );
}
