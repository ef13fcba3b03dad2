import { useSyncExternalStore } from "react";
import { insideShell, invoke, listen } from "./bridge";
import type { CommandName, EventName } from "./names";

export interface ReadableStore<T> {
  get(): T;
  subscribe(notify: () => void): () => void;
}

export interface ValueStore<T> extends ReadableStore<T> {
  set(next: T): void;
  update(change: (current: T) => T): void;
}

/** A page-wide value that components read with `useStore`. */
export function valueStore<T>(initial: T): ValueStore<T> {
  let value = initial;
  const subscribers = new Set<() => void>();
  const set = (next: T) => {
    if (Object.is(next, value)) return;
    value = next;
    for (const notify of [...subscribers]) notify();
  };
  return {
    get: () => value,
    set,
    update: (change) => set(change(value)),
    subscribe(notify) {
      subscribers.add(notify);
      return () => {
        subscribers.delete(notify);
      };
    },
  };
}

export interface CoreStoreSpec<T, E> {
  /** The getter: asked once, after the event is followed (none for values only events carry). */
  read?: () => Promise<T>;
  event: EventName;
  /** Turns an event payload into the new value (default: the payload is the value). */
  fromEvent?: (payload: E, current: T) => T;
  /** The value until the core answers, and after a refused read. */
  initial: T;
  /** The fixed value outside the desktop shell (default: initial). */
  outside?: T;
  /** Logged with the refusal when the read fails. */
  failure?: string;
}

export type CoreStore<T> = ValueStore<T>;

/**
 * A page-wide value kept by the core: read once, then replaced by every event
 * payload. Starts on the first subscriber and follows the event for the life
 * of the page. Outside the shell it holds its fixed value and calls nothing.
 */
export function coreStore<T, E = T>(spec: CoreStoreSpec<T, E>): CoreStore<T> {
  const inner = valueStore<T>(spec.initial);
  const outside = "outside" in spec ? (spec.outside as T) : spec.initial;
  let started = false;

  const start = () => {
    if (started || !insideShell()) return;
    started = true;
    // Events sent before we listen are lost, so listen first, then read. An
    // event that lands while the read is in flight is newer than its answer.
    let eventSeen = false;
    listen<E>(spec.event, (payload) => {
      eventSeen = true;
      inner.set(spec.fromEvent ? spec.fromEvent(payload, inner.get()) : (payload as unknown as T));
    });
    spec.read?.().then(
      (answer) => {
        if (!eventSeen) inner.set(answer);
      },
      // Keep the initial value; the next event repairs it.
      (error: unknown) => console.error(spec.failure ?? "read failed", error),
    );
  };

  return {
    get: () => (insideShell() ? inner.get() : outside),
    set: inner.set,
    update: inner.update,
    subscribe(notify) {
      const unsubscribe = inner.subscribe(notify);
      start();
      return unsubscribe;
    },
  };
}

/** The common case: one getter command and one change event carrying the same record. */
export function domainStore<T>(getCommand: CommandName, event: EventName, initial: T, outside?: T): CoreStore<T> {
  return coreStore<T>({
    read: () => invoke<T>(getCommand),
    event,
    initial,
    ...(outside === undefined ? {} : { outside }),
    failure: `${getCommand} failed`,
  });
}

/** A value that only an event carries (progress, notices): no getter to ask. */
export function eventStore<T>(event: EventName, initial: T): CoreStore<T> {
  return coreStore<T>({ event, initial });
}

export function useStore<T>(store: ReadableStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
