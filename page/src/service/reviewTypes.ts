// Records of the review service, as they travel on the wire (snake case).
// Bodies that arrive are never trusted to have this shape: readers check
// every field they use.

export type ProviderType = string;

export interface ProviderStatus {
  provider_type: ProviderType;
  name: string;
  available: boolean;
}

export interface ProviderList {
  providers: ProviderStatus[];
  default_provider?: ProviderType | null;
}

export interface RepositoryInfo {
  path: string;
  current_branch: string;
  is_dirty: boolean;
}

export interface BranchInfo {
  name: string;
  is_current: boolean;
}

/** Fields in the order they are sent; unset optional fields are left out. */
export interface ReviewRequest {
  path: string;
  base_branch: string;
  target_branch?: string;
  project_type?: 'terraform' | 'ansible' | 'generic';
  ai_provider?: ProviderType;
}

export interface Suggestion {
  severity: string;
  category: string;
  file?: string;
  line?: number;
  message: string;
}

export interface ReviewResult {
  summary: string;
  suggestions: Suggestion[];
}

export interface ApplySuggestionRequest {
  repo_path: string;
  file_path: string;
  line_number: number;
  suggestion: string;
  original_line: null;
}

export interface ApplySuggestionResult {
  success: boolean;
  message: string;
}
