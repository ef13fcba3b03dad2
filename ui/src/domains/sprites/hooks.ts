import { useCallback, useEffect, useMemo, useState } from "react";
import { insideShell, invoke, listen } from "../../core/bridge";
import { fileUrl } from "../../core/shell";
import {
  LIVE_SPRITES_REFRESH_MS,
  SHEET_PRELOAD_MS,
  spriteAspect,
  spriteFrameAt,
  type SpriteAnswer,
  type SpriteFrame,
  type SpriteIndex,
  type SpritesReady,
} from "./model";

interface Entry {
  index?: SpriteIndex;
  generating: boolean;
  live: boolean;
}

// Loads new sheets before their index is used, so the picture does not flicker; gives up after a while.
function preload(urls: string[]): Promise<void> {
  if (urls.length === 0 || typeof Image === "undefined") return Promise.resolve();
  const loads = urls.map(
    (url) =>
      new Promise<void>((resolve) => {
        const image = new Image();
        image.onload = image.onerror = () => resolve();
        image.src = url;
      }),
  );
  return Promise.race([Promise.all(loads).then(() => undefined), new Promise<void>((r) => setTimeout(r, SHEET_PRELOAD_MS))]);
}

export interface SpritesMulti {
  spriteFor(id: string, seconds: number): SpriteFrame | null;
  generating: boolean;
  aspect: number;
}

/** Watches the sprite sheets of several items (none outside the shell). */
export function useSpritesMulti(ids: readonly (string | null | undefined)[]): SpritesMulti {
  const watched = useMemo(() => [...new Set(ids.filter((id): id is string => typeof id === "string" && id !== ""))], [ids]);
  const key = watched.join("\n");
  const [entries, setEntries] = useState<ReadonlyMap<string, Entry>>(new Map());

  useEffect(() => {
    const list = key === "" ? [] : key.split("\n");
    setEntries(new Map());
    if (!insideShell() || list.length === 0) return;
    let active = true;
    const timers = new Map<string, number>();
    const seenSheets = new Map<string, Set<string>>();
    const indexed = new Set<string>();
    const put = (id: string, change: (entry: Entry) => Entry) =>
      setEntries((current) => new Map(current).set(id, change(current.get(id) ?? { generating: false, live: false })));

    const ask = (id: string) => {
      window.clearTimeout(timers.get(id));
      invoke<SpriteAnswer>("get_item_sprites", { id }).then(
        async (answer) => {
          if (!active || !answer) return;
          const live = answer.live === true;
          if (live) timers.set(id, window.setTimeout(() => ask(id), LIVE_SPRITES_REFRESH_MS));
          const index = answer.index;
          if (!index) {
            put(id, (entry) => ({ ...entry, generating: answer.generating === true, live }));
            return;
          }
          const seen = seenSheets.get(id) ?? new Set<string>();
          seenSheets.set(id, seen);
          const fresh = index.files.filter((file) => !seen.has(file));
          await preload(fresh.map((file) => fileUrl(file)));
          if (!active) return;
          for (const file of fresh) seen.add(file);
          indexed.add(id);
          put(id, () => ({ index, generating: false, live }));
        },
        () => {},
      );
    };

    const unlisten = listen<SpritesReady>("sprites://ready", (payload) => {
      if (!payload || !list.includes(payload.id)) return;
      if (payload.ok) ask(payload.id);
      else put(payload.id, (entry) => ({ ...entry, generating: false }));
    });
    for (const id of list) ask(id);
    return () => {
      active = false;
      unlisten();
      for (const timer of timers.values()) window.clearTimeout(timer);
      // The core may stop making sheets nobody waits for.
      for (const id of list) if (!indexed.has(id)) invoke<void>("release_item_sprites", { id }).catch(() => {});
    };
  }, [key]);

  const spriteFor = useCallback(
    (id: string, seconds: number) => {
      const index = entries.get(id)?.index;
      return index ? spriteFrameAt(index, seconds, fileUrl) : null;
    },
    [entries],
  );
  const generating = [...entries.values()].some((entry) => entry.generating || entry.live);
  const firstIndexed = watched.map((id) => entries.get(id)?.index).find((index) => index !== undefined);
  return { spriteFor, generating, aspect: spriteAspect(firstIndexed) };
}

export interface Sprites {
  sprite(seconds: number): SpriteFrame | null;
  generating: boolean;
  aspect: number;
}

/** The same for one item. */
export function useSprites(itemId: string | null | undefined): Sprites {
  const ids = useMemo(() => [itemId], [itemId]);
  const { spriteFor, generating, aspect } = useSpritesMulti(ids);
  const sprite = useCallback((seconds: number) => (itemId ? spriteFor(itemId, seconds) : null), [itemId, spriteFor]);
  return { sprite, generating, aspect };
}
