// Emote and badge images of the chat list, shown only as data URIs the core
// fetched (`fetch_image_data_uri`), never as outside addresses.
import { useEffect, useState } from "react";
import { insideShell } from "../../core/bridge";
import { fetchImageDataUri } from "../../domains/chatBoxes/images";

const cache = new Map<string, Promise<string | null>>();

const isImageDataUri = (value: unknown): value is string => typeof value === "string" && value.startsWith("data:image/");

function load(url: string): Promise<string | null> {
  let pending = cache.get(url);
  if (!pending) {
    pending = insideShell() ? fetchImageDataUri(url).then((uri) => (isImageDataUri(uri) ? uri : null), () => null) : Promise.resolve(null);
    cache.set(url, pending);
  }
  return pending;
}

export function useImageDataUri(url: string | null | undefined): string | null {
  const [uri, setUri] = useState<string | null>(() => (isImageDataUri(url) ? url : null));
  useEffect(() => {
    if (!url) return setUri(null);
    if (isImageDataUri(url)) return setUri(url);
    let active = true;
    setUri(null);
    void load(url).then((answer) => active && setUri(answer));
    return () => {
      active = false;
    };
  }, [url]);
  return uri;
}
