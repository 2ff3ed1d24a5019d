import { BRIDGE_FUNCTION } from './protocol';

type BridgeFunction = (request: Record<string, unknown>) => void;

/** One unsigned 32-bit id from the page's cryptographic random source. */
function drawCallbackId(): number {
  const id = new Uint32Array(1);
  crypto.getRandomValues(id);
  return id[0]!;
}

/**
 * Defines the one-shot callback property "_<id>": read-only, deletable, and
 * removed (with its partner) on first use.
 */
function defineCallback(id: number, partner: () => number, settle: (value: unknown) => void): void {
  const name = `_${id}`;
  Object.defineProperty(window, name, {
    value: (value: unknown) => {
      Reflect.deleteProperty(window, name);
      settle(value);
      Reflect.deleteProperty(window, `_${partner()}`);
    },
    writable: false,
    configurable: true,
  });
}

/**
 * Sends one bridge request and settles with the shell's answer: fulfilled with
 * the success value, rejected with the error value. When the bridge function
 * is missing the promise is rejected at once.
 */
export function invokeNative<T = unknown>(cmd: string, fields: Record<string, unknown> = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const successId = drawCallbackId();
    let errorId = 0;
    defineCallback(successId, () => errorId, (value) => resolve(value as T));
    errorId = drawCallbackId();
    defineCallback(errorId, () => successId, reject);
    const post = (window as unknown as Record<string, unknown>)[BRIDGE_FUNCTION] as BridgeFunction;
    try {
      post({ cmd, callback: successId, error: errorId, ...fields });
    } catch (failure) {
      Reflect.deleteProperty(window, `_${successId}`);
      Reflect.deleteProperty(window, `_${errorId}`);
      reject(failure);
    }
  });
}
