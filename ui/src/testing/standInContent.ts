// The stand-in core's part for new content: download credentials, format
// lists, download and import starts, folders with their details, the media
// of link previews and the chat of past broadcasts, with the texts the real
// dispatcher answers.
import type { Folder } from "../domains/folders/model";
import type { LibraryItem } from "../domains/library/model";
import type { LibraryStandInState } from "./standInLibrary";

export interface TwitchVodFixture {
  login: string;
  ownerId: string;
  lengthSeconds: number;
  /** Comments in offset order: {id, offset, login, text}. */
  comments: Array<{ id: string; offset: number; login: string; text: string }>;
}

export interface KickVodFixture {
  channelId: number;
  slug: string;
  startTime: string;
  durationMs: number;
  messages: Array<{ id: string; createdAt: string; username: string; content: string; badges?: Array<{ type: string; text: string; count?: number }> }>;
}

export interface ContentStandInState {
  twitchTokenSet: boolean;
  /** Readable cookies files by path (content); other paths cannot be read. */
  cookieFiles: Record<string, string>;
  /** Link → `list_formats` answer. */
  formats: Record<string, Array<{ height: number; label: string }>>;
  /** YouTube video ids that are live now. */
  liveVideos: string[];
  embedPort: number | null;
  /** Item id → total size of its files. */
  itemSizes: Record<string, number>;
  /** Items whose files were removed outside the program. */
  missingFiles: string[];
  /** Item id → why organizing it fails. */
  organizeFailures: Record<string, string>;
  revealed: string[];
  twitchVods: Record<string, TwitchVodFixture>;
  kickVods: Record<string, KickVodFixture>;
  /** Room id → the `fetch_twitch_badges` answer (JSON text); other rooms are refused. */
  twitchBadges: Record<string, string>;
  /** Chat page requests refused before the next one is answered. */
  chatPageFailures: number;
  /** Comments per chat page. */
  chatPageSize: number;
  /** Addresses the preview commands answer (playable from the page's own origin). */
  media: { twitchVod: string; twitchLive: string; twitchClip: string; kick: string; kickLive: string };
}

export function defaultContentState(): ContentStandInState {
  return {
    twitchTokenSet: false,
    cookieFiles: {},
    formats: {},
    liveVideos: [],
    embedPort: null,
    itemSizes: {},
    missingFiles: [],
    organizeFailures: {},
    revealed: [],
    twitchVods: {},
    kickVods: {},
    twitchBadges: {},
    chatPageFailures: 0,
    chatPageSize: 50,
    media: {
      twitchVod: "/__media/hls-source/full.m3u8",
      twitchLive: "/__media/hls-source/full.m3u8",
      twitchClip: "/__media/content/job-1/video.mp4",
      kick: "/__media/content/job-1/video.mp4",
      kickLive: "/__media/hls-source/full.m3u8",
    },
  };
}

export const CONTENT_REQUIRED_KEYS: Record<string, string[]> = {
  set_cookies_from_path: ["path"],
  set_twitch_token: ["token"],
  list_formats: ["url"],
  start_upload: ["sourcePath", "title", "cutStart", "cutEnd", "automationId"],
  create_folder: ["args"],
  update_folder: ["args"],
  delete_folder: ["args"],
  get_folder_info: ["folderId"],
  reveal_folder: ["folderId"],
  list_folder_strays: ["folderId"],
  organize_folder_files: ["folderId", "itemIds"],
  get_item_file_info: ["id"],
  reveal_library_item: ["id"],
  yt_channel_for_video: ["input"],
  twitch_vod_media: ["videoId"],
  twitch_live_media: ["channel"],
  twitch_media_fetch: ["url", "range"],
  fetch_twitch_clip_media: ["slug"],
  resolve_kick_media_url: ["url"],
  resolve_kick_live_url: ["channel"],
  kick_media_fetch: ["url", "range"],
  fetch_twitch_vod_meta: ["videoId"],
  fetch_kick_vod_meta: ["videoUuid"],
  fetch_twitch_vod_chat_page: ["videoId", "cursor", "offsetSeconds"],
  fetch_twitch_badges: ["roomId"],
  fetch_kick_vod_chat_page: ["channelId", "startTime"],
  append_chat_records: ["recordingId", "records"],
};

type Fire = (event: string, payload: unknown) => void;
type Args = Record<string, unknown>;
type State = LibraryStandInState & ContentStandInState;

const absolute = (address: string) => (typeof location === "undefined" ? address : new URL(address, location.href).toString());

async function fetchBytes(url: unknown): Promise<ArrayBuffer> {
  const response = await fetch(String(url));
  if (!response.ok) throw `HTTP ${response.status}`;
  return response.arrayBuffer();
}

export function contentCommands(state: State, fire: Fire): Record<string, (args: Args) => unknown> {
  let counter = 0;
  const authChanged = () => fire("download-auth://changed", { cookiesSet: state.cookiesSet, twitchTokenSet: state.twitchTokenSet });
  const foldersChanged = () => fire("folders://changed", state.folders);
  const libraryChanged = () => fire("library://changed", state.library);
  const folder = (id: unknown) => {
    const found = state.folders.find((entry) => entry.id === id);
    if (!found) throw "Pasta não encontrada.";
    return found;
  };
  const defaultDir = (id: string) => `${state.contentPath}/folders/${id}`;
  const newItem = (type: "download" | "upload", title: string, sourceUrl: string | null): LibraryItem => {
    counter += 1;
    const item: LibraryItem = {
      id: `${type === "download" ? "dl" : "up"}-${counter}`,
      title: title || "Sem título",
      type,
      status: "queued",
      date: new Date(1_700_000_000_000 + counter * 1000).toISOString(),
      sourceUrl,
    };
    state.library = [item, ...state.library];
    libraryChanged();
    return item;
  };
  let chatRefusals = 0;
  const chatPage = <T>(answer: () => T): T => {
    if (chatRefusals < state.chatPageFailures) {
      chatRefusals += 1;
      throw "Erro de rede";
    }
    chatRefusals = 0;
    return answer();
  };

  return {
    get_download_auth_status: () => ({ cookiesSet: state.cookiesSet, twitchTokenSet: state.twitchTokenSet }),
    set_cookies_from_path: ({ path }) => {
      const content = state.cookieFiles[String(path)];
      if (content === undefined) throw "Erro ao ler o arquivo de cookies: No such file or directory (os error 2)";
      if (content.trim() === "") throw "Arquivo de cookies vazio";
      state.cookiesSet = true;
      authChanged();
      return null;
    },
    clear_cookies: () => {
      state.cookiesSet = false;
      authChanged();
      return null;
    },
    set_twitch_token: ({ token }) => {
      if (String(token).trim() === "") throw "Token vazio";
      state.twitchTokenSet = true;
      authChanged();
      return null;
    },
    clear_twitch_token: () => {
      state.twitchTokenSet = false;
      authChanged();
      return null;
    },
    list_formats: ({ url }) => state.formats[String(url)] ?? [],
    start_download: ({ url, title }) => newItem("download", String(title), String(url)).id,
    start_upload: ({ sourcePath, title }) => newItem("upload", String(title), String(sourcePath)).id,
    create_folder: ({ args }) => {
      const given = (args ?? {}) as Partial<Folder> & { customPath?: string };
      const name = String(given.name ?? "").trim();
      if (name === "") throw "Nome da pasta não pode ficar vazio.";
      counter += 1;
      const id = `fld-${counter}`;
      const path = String(given.customPath ?? "").trim();
      const created: Folder = {
        id,
        name,
        color: String(given.color),
        fill: given.fill ?? "solid",
        icon: String(given.icon),
        iconColor: given.iconColor ?? "neutral",
        customPath: path === "" ? defaultDir(id) : path,
        createdAt: Date.now(),
        sortOrder: Math.max(0, ...state.folders.map((entry) => entry.sortOrder).filter(Number.isFinite)) + 1,
      };
      state.folders = [...state.folders, created];
      foldersChanged();
      return created;
    },
    update_folder: ({ args }) => {
      const given = (args ?? {}) as Partial<Folder> & { customPath?: string };
      const current = folder(given.id);
      const next: Folder = { ...current };
      for (const key of ["name", "color", "fill", "icon", "iconColor"] as const) if (typeof given[key] === "string") next[key] = given[key];
      if (typeof given.name === "string" && given.name.trim() === "") throw "Nome da pasta não pode ficar vazio.";
      if (typeof given.customPath === "string") next.customPath = given.customPath.trim() === "" ? defaultDir(current.id) : given.customPath.trim();
      state.folders = state.folders.map((entry) => (entry.id === current.id ? next : entry));
      foldersChanged();
      return null;
    },
    delete_folder: ({ args }) => {
      const { id, mode } = (args ?? {}) as { id?: string; mode?: string };
      folder(id);
      state.folders = state.folders.filter((entry) => entry.id !== id);
      // A recording that is still running survives its folder, as in the core.
      state.library =
        mode === "deleteItems"
          ? state.library.filter((item) => item.folderId !== id || (item.type === "recording" && item.status === "processing"))
          : state.library.map((item) => (item.folderId === id ? { ...item, folderId: null } : item));
      foldersChanged();
      libraryChanged();
      return null;
    },
    get_folder_info: ({ folderId }) => {
      const members = state.library.filter((item) => item.folderId === folderId);
      const found = state.folders.find((entry) => entry.id === folderId);
      return {
        itemCount: members.length,
        totalSizeBytes: members.reduce((sum, item) => sum + (state.itemSizes[item.id] ?? 0), 0),
        path: found?.customPath ?? defaultDir(String(folderId)),
      };
    },
    reveal_folder: ({ folderId }) => {
      state.revealed.push(`folder:${String(folderId)}`);
      return null;
    },
    reveal_library_item: ({ id }) => {
      state.revealed.push(`item:${String(id)}`);
      return null;
    },
    list_folder_strays: ({ folderId }) =>
      state.library
        .filter((item) => item.folderId === folderId && item.filesFolderId !== folderId && item.fileName)
        .map((item) => ({
          id: item.id,
          title: item.title,
          sizeBytes: state.itemSizes[item.id] ?? 0,
          busy: item.status === "queued" || item.status === "processing" || item.status === "moving",
        })),
    organize_folder_files: ({ folderId, itemIds }) => {
      folder(folderId);
      let moved = 0;
      const failed: string[] = [];
      for (const id of Array.isArray(itemIds) ? itemIds.map(String) : []) {
        const item = state.library.find((entry) => entry.id === id);
        const reason = state.organizeFailures[id];
        if (!item || reason) {
          failed.push(`${item?.title ?? id}: ${reason ?? "não foi movido"}`);
          continue;
        }
        state.library = state.library.map((entry) => (entry.id === id ? { ...entry, filesFolderId: String(folderId) } : entry));
        moved += 1;
      }
      if (moved > 0) libraryChanged();
      return { moved, failed };
    },
    get_item_file_info: ({ id }) => {
      const item = state.library.find((entry) => entry.id === id);
      if (!item?.fileName) return { exists: false, path: null, fileName: null, sizeBytes: 0, modifiedMs: null, media: null };
      const exists = !state.missingFiles.includes(item.id);
      const job = item.fileName.split("/")[0];
      return {
        exists,
        path: `${state.contentPath}/${job}`,
        fileName: item.fileName,
        sizeBytes: exists ? (state.itemSizes[item.id] ?? 0) : 0,
        modifiedMs: exists ? 1_700_000_000_000 : null,
        media: exists ? { durationSeconds: item.durationSeconds ?? null, width: item.width ?? null, height: item.height ?? null } : null,
      };
    },
    get_embed_server_port: () => state.embedPort,
    yt_channel_for_video: ({ input }) => {
      const text = String(input);
      if (!/[A-Za-z0-9_-]{11}/.test(text)) throw "Endereço de vídeo inválido";
      return JSON.stringify({ handle: "canal", isLive: state.liveVideos.some((id) => text.includes(id)) });
    },
    twitch_vod_media: () => absolute(state.media.twitchVod),
    twitch_live_media: () => absolute(state.media.twitchLive),
    twitch_media_fetch: ({ url }) => fetchBytes(url),
    fetch_twitch_clip_media: () => JSON.stringify({ url: absolute(state.media.twitchClip) }),
    resolve_kick_media_url: () => absolute(state.media.kick),
    resolve_kick_live_url: () => absolute(state.media.kickLive),
    kick_media_fetch: ({ url }) => fetchBytes(url),
    fetch_twitch_vod_meta: ({ videoId }) => {
      const vod = state.twitchVods[String(videoId)];
      if (!vod) throw "ID de VOD inválido";
      return JSON.stringify({ data: { video: { id: videoId, lengthSeconds: vod.lengthSeconds, owner: { id: vod.ownerId, login: vod.login } } } });
    },
    fetch_twitch_vod_chat_page: ({ videoId, offsetSeconds }) =>
      chatPage(() => {
        const vod = state.twitchVods[String(videoId)];
        if (!vod) throw "ID de VOD inválido";
        const from = Number(offsetSeconds ?? 0);
        const rest = vod.comments.filter((comment) => comment.offset >= from);
        const page = rest.slice(0, state.chatPageSize);
        const edges = page.map((comment) => ({
          node: {
            id: comment.id,
            contentOffsetSeconds: comment.offset,
            createdAt: new Date(1_700_000_000_000 + comment.offset * 1000).toISOString(),
            commenter: { login: comment.login, displayName: comment.login },
            message: { fragments: [{ text: comment.text }], userBadges: [{ setID: "subscriber", version: "12" }], userColor: "#fff" },
          },
        }));
        return JSON.stringify([{ data: { video: { comments: { edges, pageInfo: { hasNextPage: rest.length > page.length } } } } }]);
      }),
    fetch_twitch_badges: ({ roomId }) => {
      const answer = state.twitchBadges[String(roomId)];
      if (answer === undefined) throw "Erro ao buscar badges: sem conexão";
      return answer;
    },
    fetch_kick_vod_meta: ({ videoUuid }) => {
      const vod = state.kickVods[String(videoUuid)];
      if (!vod) throw "ID de vídeo inválido";
      return JSON.stringify({ livestream: { channel_id: vod.channelId, channel: { slug: vod.slug }, start_time: vod.startTime, duration: vod.durationMs } });
    },
    fetch_kick_vod_chat_page: ({ channelId, startTime }) =>
      chatPage(() => {
        const vod = Object.values(state.kickVods).find((entry) => entry.channelId === Number(channelId));
        const from = Date.parse(String(startTime));
        if (!vod || !Number.isFinite(from)) throw "start_time inválido";
        // Kick answers the messages of a few seconds from the start time.
        const messages = vod.messages
          .filter((message) => {
            const at = Date.parse(message.createdAt);
            return at >= from && at < from + 5000;
          })
          .slice(0, state.chatPageSize)
          .map((message) => ({ id: message.id, created_at: message.createdAt, content: message.content, type: "message", sender: { username: message.username, slug: message.username, identity: { color: "#0f0", badges: message.badges ?? [] } } }));
        return JSON.stringify({ data: { messages } });
      }),
    append_chat_records: ({ recordingId, records }) => {
      const id = String(recordingId);
      state.chatRecords[id] = [...(state.chatRecords[id] ?? []), ...(Array.isArray(records) ? records : [])];
      return null;
    },
  };
}
