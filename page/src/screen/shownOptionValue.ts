export interface SelectOption {
  value: string;
  disabled?: boolean;
}

/**
 * The option a selector shows for its field: the option carrying the field's
 * value, else the first enabled option (the field itself keeps its value).
 * Undefined when there is no option to show.
 */
export function shownOptionValue(value: string, options: readonly SelectOption[]): string | undefined {
  if (options.some((option) => option.value === value)) return value;
  return options.find((option) => !option.disabled)?.value;
}
