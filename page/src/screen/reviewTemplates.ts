/** The review templates in the order of their options. */
export const REVIEW_TEMPLATES: readonly { value: string; text: string }[] = [
  { value: 'auto', text: '🔍 Auto-detect project type' },
  // These two glyphs carry the emoji presentation selector U+FE0F.
  { value: 'terraform', text: '\u{1F3D7}\u{FE0F} Terraform/Infrastructure' },
  { value: 'ansible', text: '\u{2699}\u{FE0F} Ansible/Automation' },
  { value: 'generic', text: '📝 Generic Code Review' },
];
