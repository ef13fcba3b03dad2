import { useSyncExternalStore } from "react";
import { insideShell, invoke, listen } from "./bridge";
import type { CommandName, EventName } from "./names";

export interface DomainStore<T> {
  get(): T;
  subscribe(notify: () => void): () => void;
}

/**
 * A page-wide value kept by the core: read with `getCommand`, replaced by every
 * `event` payload. Starts on the first subscriber and then follows the event
 * for the life of the page.
 */
export function domainStore<T>(getCommand: CommandName, event: EventName, initial: T): DomainStore<T> {
  let value = initial;
  let started = false;
  const subscribers = new Set<() => void>();

  const set = (next: T) => {
    value = next;
    for (const notify of [...subscribers]) notify();
  };

  const start = () => {
    if (started || !insideShell()) return;
    started = true;
    // Events sent before we listen are lost, so listen first, then read. An
    // event that lands while the read is in flight is newer than its answer.
    let eventSeen = false;
    listen<T>(event, (payload) => {
      eventSeen = true;
      set(payload);
    });
    invoke<T>(getCommand).then(
      (answer) => {
        if (!eventSeen) set(answer);
      },
      (error: unknown) => {
        // Keep the initial value; the next event repairs it.
        console.error(`${getCommand} failed`, error);
      },
    );
  };

  return {
    get: () => value,
    subscribe(notify) {
      subscribers.add(notify);
      start();
      return () => {
        subscribers.delete(notify);
      };
    },
  };
}

export function useStore<T>(store: DomainStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
