// Remote thumbnails and avatars reach the page only as data URIs fetched by
// the core (the page's policy allows no remote images): lazily, once per
// address, a few at a time.
import { useEffect, useRef, useState, type RefObject } from "react";
import { insideShell } from "../../core/bridge";
import { fetchImageDataUri } from "../chatBoxes/images";

const MAX_RUNNING = 3;
const cache = new Map<string, Promise<string | null>>();
const waiting: Array<() => void> = [];
let running = 0;

function nextSlot(): Promise<void> {
  if (running < MAX_RUNNING) {
    running += 1;
    return Promise.resolve();
  }
  return new Promise((resolve) => waiting.push(resolve));
}

function freeSlot(): void {
  const next = waiting.shift();
  if (next) next();
  else running -= 1;
}

/** The address's image as a data URI; null when it cannot be fetched. */
export function imageDataUri(url: string): Promise<string | null> {
  const known = cache.get(url);
  if (known) return known;
  const answer = nextSlot().then(async () => {
    try {
      const uri = await fetchImageDataUri(url);
      return typeof uri === "string" && uri.startsWith("data:image/") ? uri : null;
    } catch (error) {
      console.error("fetch_image_data_uri failed", error);
      return null;
    } finally {
      freeSlot();
    }
  });
  cache.set(url, answer);
  return answer;
}

/** The data URI of `url` once the element is (nearly) on screen; null before and on failure. */
export function useLazyImage(url: string | null | undefined, target: RefObject<Element | null>): string | null {
  const [uri, setUri] = useState<string | null>(null);
  const asked = useRef<string | null>(null);
  useEffect(() => {
    setUri(null);
    asked.current = null;
    if (!url || !insideShell()) return;
    let live = true;
    const load = () => {
      if (asked.current === url) return;
      asked.current = url;
      void imageDataUri(url).then((answer) => {
        if (live) setUri(answer);
      });
    };
    const element = target.current;
    if (!element || typeof IntersectionObserver === "undefined") {
      load();
      return () => {
        live = false;
      };
    }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        observer.disconnect();
        load();
      }
    }, { rootMargin: "200px" });
    observer.observe(element);
    return () => {
      live = false;
      observer.disconnect();
    };
  }, [url, target]);
  return uri;
}
