// A core collection held by one screen: asked once, then replaced by every
// payload of its change event. Outside the shell it stays empty.
import { useEffect, useState } from "react";
import { insideShell, invoke, listen } from "../../core/bridge";
import type { CommandName, EventName } from "../../core/names";

export function useCoreList<T>(getter: CommandName, event: EventName): T[] {
  const [list, setList] = useState<T[]>([]);
  useEffect(() => {
    if (!insideShell()) return;
    let live = true;
    // Listen first: an event landing while the read is in flight is newer than its answer.
    let eventSeen = false;
    const unlisten = listen<T[]>(event, (payload) => {
      eventSeen = true;
      if (live) setList(Array.isArray(payload) ? payload : []);
    });
    invoke<T[]>(getter)
      .then((answer) => {
        if (live && !eventSeen) setList(Array.isArray(answer) ? answer : []);
      })
      .catch((error: unknown) => console.error(`${getter} failed`, error));
    return () => {
      live = false;
      unlisten();
    };
  }, [getter, event]);
  return list;
}
