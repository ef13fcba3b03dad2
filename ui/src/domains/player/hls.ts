// HLS playback for the one video player: growing local playlists of running
// recordings, finished recordings kept as HLS, and platform media whose
// requests go through the core. The playback library is loaded on demand.
import type { ErrorData, HlsConfig, Loader, LoaderCallbacks, LoaderConfiguration, LoaderContext } from "hls.js";
import type Hls from "hls.js";
import { fileUrl } from "../../core/shell";

/** Answers the bytes of a request made by the core: the address and "bytes=start-end" or null. */
export type FetchBytes = (url: string, range: string | null) => Promise<ArrayBuffer | Uint8Array>;

/** "playlist": only playlist requests go through fetchBytes; segments load normally. */
export type FetchScope = "all" | "playlist";

export const isHlsUrl = (address: string): boolean => address.toLowerCase().includes(".m3u8");

const PLAYLIST_TYPES = new Set(["manifest", "level", "audioTrack", "subtitleTrack"]);
const isPlaylistRequest = (context: LoaderContext) => PLAYLIST_TYPES.has(context.type as string);

const baseUri = () => (typeof document === "undefined" ? "http://localhost/" : document.baseURI);
const absolute = (address: string) => new URL(address, baseUri()).href;

/** The address under which the shell serves local files (its media server), as an absolute prefix. */
export const localFileRoot = (): string => absolute(fileUrl("/"));

export const isRemoteUrl = (address: string): boolean => {
  const full = absolute(address);
  return /^https?:/i.test(full) && !full.startsWith(localFileRoot());
};

/** The local path a file address of the shell stands for. */
export function localPathOfUrl(address: string): string {
  const full = absolute(address).split(/[?#]/)[0]!;
  const root = localFileRoot();
  const rest = full.startsWith(root) ? full.slice(root.length) : new URL(full).pathname.replace(/^\//, "");
  return "/" + decodeURIComponent(rest);
}

/** The address with `_nc` set to now, so a growing playlist is read afresh. */
export function withFreshQuery(address: string, now: number = Date.now()): string {
  const url = new URL(address, baseUri());
  url.searchParams.set("_nc", String(now));
  return url.href;
}

const ABSOLUTE_LINE = /^(https?|file):/i;

/**
 * Points every media line of a playlist at the shell's address of the file
 * with that name in the playlist's own folder; tags, comments and absolute
 * addresses stay as they are.
 */
export function rewritePlaylist(text: string, playlistPath: string, toUrl: (path: string) => string = fileUrl): string {
  const separator = playlistPath.includes("\\") ? "\\" : "/";
  const cut = Math.max(playlistPath.lastIndexOf("/"), playlistPath.lastIndexOf("\\"));
  const folder = cut < 0 ? "" : playlistPath.slice(0, cut);
  return text
    .split("\n")
    .map((line) => {
      const entry = line.trim();
      if (entry === "" || entry.startsWith("#") || ABSOLUTE_LINE.test(entry)) return line;
      return toUrl(`${folder}${separator}${entry}`);
    })
    .join("\n");
}

type HlsModule = typeof import("hls.js");

let library: Promise<HlsModule | null> | null = null;

function loadLibrary(): Promise<HlsModule | null> {
  library ??= import("hls.js").catch((error: unknown) => {
    console.error("[hls] the playback library could not be loaded", error);
    library = null;
    return null;
  });
  return library;
}

function describeFailure(data: ErrorData): string {
  const address = data.url ?? data.frag?.url ?? data.context?.url ?? "";
  let where = address.slice(0, 80);
  try {
    const url = new URL(address);
    where = url.host + url.pathname;
  } catch {
    // not an absolute address: its first characters say enough
  }
  const code = data.response?.code;
  return `type=${data.type} details=${data.details} reason=${data.reason ?? data.error?.message ?? ""} at=${where} code=${code ?? ""}`;
}

// Loaders are classes the player constructs; these factories close over what each attachment needs.
function coreLoader(module: HlsModule, fetchBytes: FetchBytes): new (config: HlsConfig) => Loader<LoaderContext> {
  return class CoreLoader implements Loader<LoaderContext> {
    context: LoaderContext | null = null;
    stats = new module.LoadStats();
    private aborted = false;
    destroy() {
      this.aborted = true;
    }
    abort() {
      this.aborted = true;
      this.stats.aborted = true;
    }
    load(context: LoaderContext, _config: LoaderConfiguration, callbacks: LoaderCallbacks<LoaderContext>) {
      this.context = context;
      const stats = this.stats;
      stats.loading.start = performance.now();
      const hasRange = typeof context.rangeEnd === "number" && context.rangeEnd > 0;
      const range = hasRange ? `bytes=${context.rangeStart ?? 0}-${(context.rangeEnd as number) - 1}` : null;
      fetchBytes(context.url, range).then(
        (answer) => {
          if (this.aborted) return;
          const bytes = answer instanceof Uint8Array ? answer : new Uint8Array(answer);
          stats.loading.first = stats.loading.end = performance.now();
          stats.loaded = stats.total = bytes.byteLength;
          const data =
            context.responseType === "arraybuffer"
              ? bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)
              : new TextDecoder().decode(bytes);
          callbacks.onSuccess({ url: context.url, data, code: 200 }, stats, context, null);
        },
        (error: unknown) => {
          if (this.aborted) return;
          callbacks.onError({ code: 0, text: String(error) }, context, null, stats);
        },
      );
    }
  };
}

function localFileLoader(module: HlsModule): new (config: HlsConfig) => Loader<LoaderContext> {
  return class LocalFileLoader extends module.XhrLoader {
    override load(context: LoaderContext, config: LoaderConfiguration, callbacks: LoaderCallbacks<LoaderContext>) {
      const original = context.url;
      const playlist = isPlaylistRequest(context);
      if (playlist) context.url = withFreshQuery(original);
      super.load(context, config, {
        ...callbacks,
        onSuccess: (response, stats, loaded, details) => {
          if (playlist) {
            loaded.url = original;
            response.url = original;
            if (typeof response.data === "string" && response.data.startsWith("#EXTM3U")) {
              response.data = rewritePlaylist(response.data, localPathOfUrl(original));
            }
          }
          callbacks.onSuccess(response, stats, loaded, details);
        },
      });
    }
  };
}

/** Routes the chosen requests to fetchBytes and the rest to the usual loader. */
function scopedLoader(
  module: HlsModule,
  fetchBytes: FetchBytes,
  scope: FetchScope,
): Pick<HlsConfig, "loader" | "pLoader"> {
  const Core = coreLoader(module, fetchBytes);
  return scope === "playlist" ? { loader: module.XhrLoader, pLoader: Core as never } : { loader: Core };
}

export interface AttachOptions {
  onPlayer?: (player: Hls) => void;
  fetchBytes?: FetchBytes;
  onFatal?: (data: ErrorData) => void;
  scope?: FetchScope;
}

/** Buffering resumes when a seek lands outside what is buffered (or in its last half second). */
function seekFix(video: HTMLVideoElement, player: Hls): () => void {
  const onSeeking = () => {
    const t = video.currentTime;
    const ranges = video.buffered;
    for (let i = 0; i < ranges.length; i += 1) {
      if (t >= ranges.start(i) && t < ranges.end(i) - 0.5) return;
    }
    player.resumeBuffering();
  };
  video.addEventListener("seeking", onSeeking);
  return () => video.removeEventListener("seeking", onSeeking);
}

/** Plays an HLS address in the element; answers the function that detaches it. */
export function attachHls(video: HTMLVideoElement, address: string, options: AttachOptions = {}): () => void {
  let detached = false;
  let cleanup = () => {};
  const native = () => video.canPlayType("application/vnd.apple.mpegurl") !== "";
  void loadLibrary().then((module) => {
    if (detached) return;
    const HlsClass = module?.default;
    if (!module || !HlsClass || !HlsClass.isSupported()) {
      if (native()) video.src = address;
      else if (module) console.error("[hls] no way to play HLS in this webview");
      return;
    }
    const source = absolute(address);
    const loaders = options.fetchBytes
      ? scopedLoader(module, options.fetchBytes, options.scope ?? "all")
      : isRemoteUrl(source)
        ? {}
        : { loader: localFileLoader(module) };
    // Transmuxing stays in the page: no worker to admit under the page's script policy.
    const player = new HlsClass({ lowLatencyMode: false, enableWorker: false, ...loaders });
    player.on(HlsClass.Events.ERROR, (_event, data) => {
      if (!data.fatal) return;
      console.error(`[hls] fatal error ${describeFailure(data)}`);
      options.onFatal?.(data);
    });
    const removeFix = seekFix(video, player);
    options.onPlayer?.(player);
    player.loadSource(source);
    player.attachMedia(video);
    cleanup = () => {
      removeFix();
      player.destroy();
    };
  });
  return () => {
    detached = true;
    cleanup();
    cleanup = () => {};
  };
}
