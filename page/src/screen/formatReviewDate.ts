const twoDigits = (value: number) => String(value).padStart(2, '0');

/**
 * When a stored review started, in the viewer's local time ("2026-12-16 18:05").
 * A time that does not parse is shown as it came.
 */
export function formatReviewDate(iso: string): string {
  const time = Date.parse(iso);
  if (Number.isNaN(time)) return iso;
  const date = new Date(time);
  return (
    `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())} ` +
    `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`
  );
}
