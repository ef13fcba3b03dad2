import { afterEach, describe, expect, it } from "vitest";
import {
  classifyPublishError,
  classifyResolveError,
  contentTypeFor,
  createZernioPost,
  resolveZernioChannels,
  uploadZernioMedia,
  ZernioPublishError,
  ZernioResolveError,
} from "./zernio";

afterEach(() => {
  delete window.core;
});

function coreAnswering(answer: (name: string, args?: object) => Promise<unknown>) {
  const calls: [string, object | undefined][] = [];
  window.core = {
    invoke: (name, args) => {
      calls.push([name, args]);
      return answer(name, args);
    },
    listen: () => () => {},
    emit: () => {},
  };
  return calls;
}

describe("classifyPublishError", () => {
  it.each([
    ["missing_key", "missing_key", "missing_key"],
    ["unauthorized", "unauthorized", "unauthorized"],
    ["network:put_file:connection refused (connect)", "network", "network:put_file:connection refused (connect)"],
    ['http_422:create_post:{"error":"bad"}', "validation", 'create_post:{"error":"bad"}'],
    ["http_403:put_file:denied", "validation", "put_file:denied"],
    ["http_500:create_post:oops", "unknown", "create_post:oops"],
    ["http_404", "validation", ""],
    ["http_42:x", "unknown", "http_42:x"],
    ["decode:presign:no_upload_url:body:{}", "unknown", "decode:presign:no_upload_url:body:{}"],
    ["missing_file:/home/u/v.mp4", "unknown", "missing_file:/home/u/v.mp4"],
  ])("%j is %s with detail %j", (text, reason, detail) => {
    const error = classifyPublishError(text);
    expect(error).toBeInstanceOf(ZernioPublishError);
    expect([error.reason, error.detail, error.message]).toEqual([reason, detail, reason]);
  });

  it("classifies resolve refusals", () => {
    expect(classifyResolveError("missing_key").message).toBe("missing_key");
    expect(classifyResolveError("unauthorized").reason).toBe("unauthorized");
    const network = classifyResolveError("network:profiles:timed out (timeout)");
    expect([network.reason, network.message]).toEqual(["network", "network:network:profiles:timed out (timeout)"]);
    expect(classifyResolveError("http_500:profiles:x").reason).toBe("unknown");
  });
});

describe("contentTypeFor", () => {
  it.each([
    ["clip.MOV", "video/quicktime"],
    ["a.b.webm", "video/webm"],
    ["v.mkv", "video/x-matroska"],
    ["v.avi", "video/x-msvideo"],
    ["v.mp4", "video/mp4"],
    ["noextension", "video/mp4"],
    ["v.mkv.txt", "video/mp4"],
  ])("%s is %s", (name, type) => expect(contentTypeFor(name)).toBe(type));
});

describe("wrappers", () => {
  it("refuse outside the shell with reason unknown", async () => {
    await expect(resolveZernioChannels()).rejects.toMatchObject({ reason: "unknown", detail: undefined });
    await expect(uploadZernioMedia("a.mp4", "video/mp4")).rejects.toMatchObject({ reason: "unknown" });
  });

  it("keep only accounts of the ten networks", async () => {
    coreAnswering(async () => ({
      profiles: [
        {
          id: "p1",
          name: "Canal",
          accounts: [
            { id: "a1", platform: "x", handle: "@eu" },
            { id: "a2", platform: "myspace", handle: "" },
            { id: "a3", platform: "tiktok" },
          ],
        },
      ],
    }));
    expect(await resolveZernioChannels()).toEqual({
      profiles: [
        {
          id: "p1",
          name: "Canal",
          accounts: [
            { id: "a1", platform: "x", handle: "@eu" },
            { id: "a3", platform: "tiktok", handle: "" },
          ],
        },
      ],
    });
  });

  it("send the commands' arguments and classify their refusals", async () => {
    const calls = coreAnswering(async (name) => {
      if (name === "zernio_resolve") throw "unauthorized";
      throw "http_422:create_post:nope";
    });
    await expect(resolveZernioChannels()).rejects.toBeInstanceOf(ZernioResolveError);
    await expect(uploadZernioMedia("videos/a.webm", "video/webm")).rejects.toMatchObject({ reason: "validation" });
    const payload = { channelId: "c", channelName: "n", schedule: "now" as const, content: "", platforms: [], mediaItems: [], publishNow: true };
    await expect(createZernioPost(payload)).rejects.toMatchObject({ reason: "validation", detail: "create_post:nope" });
    expect(calls).toEqual([
      ["zernio_resolve", undefined],
      ["zernio_upload_media", { filename: "videos/a.webm", contentType: "video/webm" }],
      ["zernio_create_post", { payload }],
    ]);
  });
});
