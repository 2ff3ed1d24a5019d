// Names the page and the shell agree on for bridge requests. The shell's
// start-up script defines the bridge function under BRIDGE_FUNCTION; every
// request names COMMAND_WORD in `cmd` and its module under MODULE_FIELD.
export const BRIDGE_FUNCTION = '__kestrelwoodPost';
export const COMMAND_WORD = 'kestrelwoodNative';
export const MODULE_FIELD = 'module';

export type BridgeModule = 'App' | 'Fs' | 'Window' | 'Shell' | 'Event' | 'Dialog' | 'Notification';

/** One request as handed to the bridge function (the shell stamps the key). */
export interface BridgeRequest {
  cmd: string;
  callback: number;
  error: number;
  [field: string]: unknown;
}

/** Options of the Dialog module's "openDialog" command. */
export interface PickerOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
  recursive?: boolean;
}
