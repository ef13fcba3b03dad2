// The only way the interface reaches the core. The desktop shell injects
// `window.core` before any page script runs; in an ordinary browser it is
// absent and every call is guarded, so pages still render for development.

import type { CommandName, EventName } from "./names";

export interface CoreBridge {
  /** Resolves with the command's JSON answer; rejects with the core's error text. */
  invoke(name: string, args?: object): Promise<unknown>;
  /** Returns the unlisten function synchronously. */
  listen(name: string, handler: (payload: unknown) => void): () => void;
  emit(name: string, payload?: unknown): Promise<unknown> | void;
  /** The shell's own operations, named "area|name" (see shell.ts). */
  shell?(operation: string, args?: object): Promise<unknown>;
  /** Turns a local file path into a URL the page may load. */
  fileUrl?(path: string): string;
}

declare global {
  interface Window {
    core?: CoreBridge;
  }
}

export type Unlisten = () => void;

// Looked up on every call rather than cached, so nothing depends on import order.
export function bridge(): CoreBridge | undefined {
  return typeof window === "undefined" ? undefined : (window.core ?? undefined);
}

export function insideShell(): boolean {
  return bridge() !== undefined;
}

// Screens show refusals with String(error); make sure that is the core's text
// and not "Error: ..." or "[object Object]".
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (reason !== null && typeof reason === "object") {
    try {
      return JSON.stringify(reason);
    } catch {
      // fall through
    }
  }
  return String(reason);
}

/** Runs a bridge call so that it always gives a promise rejecting with a string. */
export function guarded<T>(call: () => Promise<unknown> | unknown): Promise<T> {
  try {
    return Promise.resolve(call()).then(
      (answer) => answer as T,
      (reason: unknown) => Promise.reject(errorText(reason)),
    );
  } catch (reason) {
    return Promise.reject(errorText(reason));
  }
}

export const outsideShellText = (name: string) => `${name}: indisponível fora do aplicativo`;

/**
 * Calls a core command. `args` is one object with camelCase keys; a command
 * without arguments gets none. Rejects with a string.
 */
export function invoke<T>(name: CommandName, args?: object): Promise<T> {
  const core = bridge();
  if (!core) return Promise.reject(outsideShellText(name));
  return guarded<T>(() => (args === undefined ? core.invoke(name) : core.invoke(name, args)));
}

/** Follows a core event. Outside the shell nothing is followed. */
export function listen<T>(name: EventName, handler: (payload: T) => void): Unlisten {
  const core = bridge();
  if (!core) return () => {};
  const unlisten = core.listen(name, (payload) => handler(payload as T));
  // Effects may clean up twice (StrictMode, racing unmounts); unlisten once.
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    unlisten();
  };
}

/** Sends an event of the interface to every window. */
export function emit(name: EventName, payload?: unknown): Promise<void> {
  const core = bridge();
  if (!core) return Promise.resolve();
  return guarded<void>(() => core.emit(name, payload)).then(() => undefined);
}
