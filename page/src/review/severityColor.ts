// Background colour of a severity badge. Exact, case-sensitive lookup: any
// other word (also "High") takes the grey.
const SEVERITY_COLORS: Readonly<Record<string, string>> = {
  high: '#ef4444',
  medium: '#f59e0b',
  low: '#3b82f6',
};

const OTHER_SEVERITY_COLOR = '#6b7280';

export function severityColor(severity: string): string {
  return Object.prototype.hasOwnProperty.call(SEVERITY_COLORS, severity)
    ? SEVERITY_COLORS[severity]!
    : OTHER_SEVERITY_COLOR;
}
