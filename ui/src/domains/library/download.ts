import { invoke } from "../../core/bridge";
import { dialogs } from "../../core/shell";
import { downloadFileName, fileExtensionOf, type LibraryVideo } from "./model";

/**
 * Saves a copy of an item's file where the user chooses: the core copies a
 * stored file; without one, the file's URL is fetched and its bytes written.
 * Answers the file name, or null when the user cancelled; throws on failure.
 */
export async function triggerBrowserDownload(video: Pick<LibraryVideo, "title" | "videoFileName" | "playUrl">): Promise<string | null> {
  const name = downloadFileName(video.title, video.videoFileName);
  const extension = fileExtensionOf(video.videoFileName);
  const ask = () => dialogs.save({ defaultPath: name, filters: [{ name: extension.toUpperCase(), extensions: [extension] }] });
  if (video.videoFileName) {
    const destPath = await ask();
    if (!destPath) return null;
    await invoke<void>("copy_library_file", { filename: video.videoFileName, destPath });
    return name;
  }
  if (!video.playUrl) throw "Falha ao baixar: sem arquivo";
  const response = await fetch(video.playUrl);
  if (!response.ok) throw `Falha ao baixar: ${response.status}`;
  const bytes = new Uint8Array(await response.arrayBuffer());
  const path = await ask();
  if (!path) return null;
  await invoke<void>("save_file_bytes", { path, bytes: Array.from(bytes) });
  return name;
}
