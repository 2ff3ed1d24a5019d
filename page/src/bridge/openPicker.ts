import { invokeNative } from './invokeNative';
import { COMMAND_WORD, MODULE_FIELD, type PickerOptions } from './protocol';

/**
 * Asks the shell for the native open panel. Answers null when the user
 * cancels, one path, or a list of paths when `multiple` is set.
 */
export function openPicker(options: PickerOptions): Promise<string | string[] | null> {
  Object.freeze(options);
  return invokeNative<string | string[] | null>(COMMAND_WORD, {
    [MODULE_FIELD]: 'Dialog',
    message: { cmd: 'openDialog', options },
  });
}
