import type { CoreBridge } from "../core/bridge";

type Answer = (args: object | undefined) => unknown;

/** A stand-in for the shell's `window.core`, recording every call in order. */
export function installFakeCore(answers: Record<string, Answer> = {}) {
  const calls: string[] = [];
  const invokeArgs: Array<{ name: string; argCount: number; args: object | undefined }> = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();

  const core: CoreBridge = {
    invoke(name: string, ...rest: [object?]) {
      calls.push(`invoke ${name}`);
      invokeArgs.push({ name, argCount: rest.length, args: rest[0] });
      const answer = answers[name];
      if (!answer) return Promise.reject(`Command ${name} not found`);
      return Promise.resolve(answer(rest[0]));
    },
    listen(name, handler) {
      calls.push(`listen ${name}`);
      const set = handlers.get(name) ?? new Set();
      set.add(handler);
      handlers.set(name, set);
      return () => {
        calls.push(`unlisten ${name}`);
        set.delete(handler);
      };
    },
    emit(name) {
      calls.push(`emit ${name}`);
    },
  };
  window.core = core;

  return {
    core,
    calls,
    invokeArgs,
    /** Delivers an event as the core would. */
    fire(name: string, payload: unknown) {
      for (const handler of [...(handlers.get(name) ?? [])]) handler(payload);
    },
    listenerCount: (name: string) => handlers.get(name)?.size ?? 0,
  };
}

export function removeCore() {
  delete window.core;
}

/** A promise whose settling the test controls. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
