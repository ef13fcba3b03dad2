// Files the user picked in the editor, kept behind the URLs the preview plays
// them from until the edit is queued; their bytes are read back for saving
// and staging.
import { blobToBase64 } from "../raster/base64";

const picked = new Map<string, Blob>();

/** A URL for a picked file: a blob URL where the web view makes them. */
export function rememberPicked(file: Blob): string {
  const url = typeof URL.createObjectURL === "function" ? URL.createObjectURL(file) : `picked:${picked.size + 1}-${Date.now()}`;
  picked.set(url, file);
  return url;
}

/** The bytes behind a preview URL as base64: a picked file, else whatever the URL serves. */
export async function readPicked(url: string): Promise<string> {
  const file = picked.get(url);
  if (file) return blobToBase64(file);
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`${answer.status}`);
  return blobToBase64(await answer.blob());
}

/** Lets every picked file go (after the edit was queued). */
export function revokePicked(): void {
  for (const url of picked.keys()) if (url.startsWith("blob:")) URL.revokeObjectURL(url);
  picked.clear();
}

/** The length of an audio file from its metadata; null when unreadable or after the wait. */
export function probeAudioLength(url: string, waitMs: number): Promise<number | null> {
  return new Promise((resolve) => {
    const element = new Audio();
    let done = false;
    const finish = (value: number | null) => {
      if (done) return;
      done = true;
      window.clearTimeout(timer);
      element.removeAttribute("src");
      resolve(value);
    };
    const timer = window.setTimeout(() => finish(null), waitMs);
    element.preload = "metadata";
    element.onloadedmetadata = () => finish(Number.isFinite(element.duration) && element.duration > 0 ? element.duration : null);
    element.onerror = () => finish(null);
    element.src = url;
  });
}
