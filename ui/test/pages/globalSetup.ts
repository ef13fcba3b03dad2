// Builds the interface as it ships, the stand-in core as a script of its own
// and a fixture page of shared components, then serves them from 127.0.0.1
// the way the shell's scheme serves the embedded table. Media files made with
// ffmpeg are served under /__media/ with byte ranges, as the shell's media
// server serves the content folder.
import { execFileSync } from "node:child_process";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import type { TestProject } from "vitest/node";
import { build } from "vite";

declare module "vitest" {
  export interface ProvidedContext {
    baseUrl: string;
    standInScript: string;
    outputDir: string;
    /** The folder served under /__media/ (the stand-in's `fileUrlBase` is "/__media"). */
    mediaDir: string;
  }
}

const ui = fileURLToPath(new URL("../..", import.meta.url));

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".mp4": "video/mp4",
  ".ts": "video/mp2t",
  ".m3u8": "application/vnd.apple.mpegurl",
};

const MEDIA_PREFIX = "/__media";

// Whole files or one "bytes=start-end" range, as a media element asks for them.
function serveMedia(request: IncomingMessage, response: ServerResponse, file: string): void {
  const size = statSync(file).size;
  const type = TYPES[extname(file)] ?? "application/octet-stream";
  const headers: Record<string, string | number> = { "Content-Type": type, "Accept-Ranges": "bytes", "Cache-Control": "no-store" };
  const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range ?? "");
  if (!range) {
    response.writeHead(200, { ...headers, "Content-Length": size });
    response.end(readFileSync(file));
    return;
  }
  const start = range[1] ? Number(range[1]) : Math.max(0, size - Number(range[2]));
  const end = range[1] && range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
  if (start > end || start >= size) {
    response.writeHead(416, { "Content-Range": `bytes */${size}` });
    response.end();
    return;
  }
  response.writeHead(206, { ...headers, "Content-Length": end - start + 1, "Content-Range": `bytes ${start}-${end}/${size}` });
  response.end(readFileSync(file).subarray(start, end + 1));
}

function serve(root: string, media: string): Promise<{ server: Server; url: string }> {
  const server = createServer((request, response) => {
    let path = decodeURIComponent((request.url ?? "/").split("?")[0]!);
    if (path.startsWith(`${MEDIA_PREFIX}/`)) {
      const file = normalize(join(media, path.slice(MEDIA_PREFIX.length)));
      if (file.startsWith(media) && existsSync(file) && statSync(file).isFile()) serveMedia(request, response, file);
      else {
        response.writeHead(404);
        response.end();
      }
      return;
    }
    if (path.endsWith("/")) path += "index.html";
    const file = normalize(join(root, path));
    const found = file.startsWith(root) && existsSync(file) && statSync(file).isFile();
    const served = found ? file : join(root, "404.html");
    response.writeHead(found ? 200 : 404, { "Content-Type": TYPES[extname(served)] ?? "application/octet-stream" });
    response.end(readFileSync(served));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      resolve({ server, url: `http://127.0.0.1:${port}` });
    });
  });
}

export default async function setup(project: TestProject) {
  const work = mkdtempSync(join(tmpdir(), "qv-pages-"));
  // Vitest runs with NODE_ENV "test", which would make Vite bundle React's development build;
  // the pages are tested as they ship.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  const site = join(work, "site");
  const standIn = join(work, "stand-in");
  await build({ root: ui, configFile: join(ui, "vite.config.ts"), logLevel: "warn", build: { outDir: site, emptyOutDir: true } });
  await build({
    root: ui,
    configFile: false,
    logLevel: "warn",
    build: {
      outDir: standIn,
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(ui, "src/testing/browser.ts"), formats: ["iife"], name: "QvStandIn", fileName: () => "stand-in.js" },
    },
  });
  await build({
    root: join(ui, "test/pages/fixtures"),
    configFile: false,
    logLevel: "warn",
    base: "/__fixtures/",
    oxc: { jsx: { runtime: "automatic" } },
    build: {
      outDir: join(site, "__fixtures"),
      emptyOutDir: true,
      minify: false,
      rolldownOptions: {
        input: {
          components: join(ui, "test/pages/fixtures/components.html"),
          rasterisers: join(ui, "test/pages/fixtures/rasterisers.html"),
          reviews: join(ui, "test/pages/fixtures/reviews.html"),
        },
      },
    },
  });
  if (nodeEnv === undefined) delete process.env.NODE_ENV;
  else process.env.NODE_ENV = nodeEnv;
  const media = join(work, "media");
  makeMedia(media);
  const { server, url } = await serve(site, media);
  project.provide("baseUrl", url);
  project.provide("mediaDir", media);
  project.provide("standInScript", readFileSync(join(standIn, "stand-in.js"), "utf8"));
  project.provide("outputDir", join(ui, "test-output", "pages"));
  return async () => {
    await new Promise<void>((resolve) => server.close(() => resolve()));
    rmSync(work, { recursive: true, force: true });
  };
}

const FFMPEG = process.env.FFMPEG_PATH ?? "ffmpeg";

/** A 6-second test picture as an MP4, its thumbnail and sprite sheet, and the same as 1-second HLS segments. */
function makeMedia(media: string): void {
  const run = (args: string[]) => execFileSync(FFMPEG, ["-hide_banner", "-loglevel", "error", "-y", ...args], { stdio: "pipe" });
  const job = join(media, "content", "job-1");
  const hls = join(media, "hls-source");
  mkdirSync(job, { recursive: true });
  mkdirSync(hls, { recursive: true });
  const picture = ["-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=6"];
  const h264 = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25"];
  run([...picture, ...h264, "-movflags", "+faststart", join(job, "video.mp4")]);
  run(["-f", "lavfi", "-i", "testsrc=size=320x180:duration=1", "-frames:v", "1", join(job, "thumb.jpg")]);
  // One sprite sheet: six 160×90 frames a second apart, three by two.
  mkdirSync(join(job, "sprites"), { recursive: true });
  run(["-i", join(job, "video.mp4"), "-vf", "fps=1,scale=160:90,tile=3x2", "-frames:v", "1", join(job, "sprites", "sheet-0.jpg")]);
  run([...picture, ...h264, "-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename", join(hls, "seg%d.ts"), join(hls, "full.m3u8")]);
  // A longer, tiny one: room for a few hundred scenes of the editor.
  mkdirSync(join(media, "content", "job-long"), { recursive: true });
  run(["-f", "lavfi", "-i", "testsrc=size=96x54:rate=10:duration=30", ...h264, "-movflags", "+faststart", join(media, "content", "job-long", "video.mp4")]);
}
