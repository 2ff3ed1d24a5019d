/** The glyph shown before a provider's name; unknown providers get the wrench. */
export function providerIcon(providerType: string): string {
  switch (providerType) {
    case 'claude':
      return '🧠';
    case 'gemini':
      return '💎';
    case 'codex':
      return '🤖';
    default:
      return '🔧';
  }
}
