import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { card, clip, harness, profile, stepsOf, cancelInStore, type Harness } from "../../testing/automationEngine";
import { createEndWatcher, createRunPump, runAutomation } from "./engine";
import { makeRun } from "./runs";
import type { AutomationProfile } from "./model";
import type { AutomationRun } from "./runModel";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-05T12:00:00Z"));
});
afterEach(() => vi.useRealTimers());

/** Advances fake time a second at a time until the work settles. */
async function drive<T>(work: Promise<T>, limitSeconds = 200_000): Promise<T> {
  let done = false;
  let value: T | undefined;
  let failure: unknown;
  work.then(
    (v) => ((done = true), (value = v)),
    (e) => ((done = true), (failure = e)),
  );
  for (let i = 0; i < limitSeconds && !done; i += 1) await vi.advanceTimersByTimeAsync(1000);
  if (!done) throw new Error("work did not settle");
  if (failure) throw failure;
  return value as T;
}

function start(h: Harness, p: AutomationProfile, itemId = "clip", overrides: Record<string, unknown> = {}): AutomationRun {
  h.profiles.push(p);
  const run = makeRun(p, h.items.find((item) => item.id === itemId)!, "end", { overrides, now: Date.now() });
  h.runs.unshift(run);
  return run;
}

const folder = (id: string, name: string) => ({ id, name }) as never;

describe("a whole run", () => {
  it("condition above 60 s on a 30 s clip takes the no side and skips the yes side", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip", durationSeconds: 30 }));
    h.folders.push(folder("f1", "Curtos"));
    const p = profile(
      "p",
      [card("cond", "condition", 0, { condField: "condDuration", condOp: "condGt", condSeconds: "60" }), card("ren", "rename", 0, { pattern: "Longo {titulo}" }), card("mv", "moveToFolder", 100, { folder: "curtos" })],
      ["trigger>cond", "cond>ren:yes", "cond>mv:no"],
    );
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id))).toEqual({
      cond: ["success", "Seguiu pelo não"],
      ren: ["skipped", "Caminho não escolhido pela condição."],
      mv: ["success", null],
    });
    expect(h.run(run.id).status).toBe("success");
    expect(h.items[0]!.folderId).toBe("f1");
    expect(h.activity).toEqual([
      { refItemId: "clip", title: "p · clip", startedAt: run.createdAt, endedAt: expect.any(Number), status: "success", reason: null },
    ]);
  });

  it("a failed render marks its group and stops the chain with the same reason", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    h.jobs.push({ end: "error" });
    const p = profile("p", [card("scene", "editPreset", 0), card("vol", "volume", 0, { level: "levelLow" }), card("ren", "rename", 0, { pattern: "x" })], ["trigger>scene", "scene>vol", "vol>ren"]);
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx));
    const stored = h.run(run.id);
    expect(stepsOf(stored)).toEqual({
      scene: ["error", "A renderização não terminou."],
      vol: ["error", "A renderização não terminou."],
      ren: ["skipped", "A corrente parou antes de chegar aqui."],
    });
    expect(stored.status).toBe("error");
    expect(stored.reason).toBe("A renderização não terminou.");
    expect(h.called("start_editor")).toHaveLength(1);
    expect((h.called("start_editor")[0]!.args as { audioMasterVolume: number }).audioMasterVolume).toBe(0.5);
    expect(h.activity).toMatchObject([{ status: "error", reason: "A renderização não terminou." }]);
  });

  it("a fork after a render card renders once per branch; the second output of the same title gets (2)", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip", title: "Corte" }));
    h.folders.push(folder("a", "A"), folder("b", "B"));
    const p = profile(
      "p",
      [card("scene", "editPreset", 0), card("fa", "moveToFolder", 0, { folder: "A" }), card("fb", "moveToFolder", 100, { folder: "B" })],
      ["trigger>scene", "scene>fa", "scene>fb"],
    );
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx));
    const stored = h.run(run.id);
    expect(stored.status).toBe("success");
    expect(h.called("start_editor")).toHaveLength(2);
    const outputs = h.items.filter((item) => item.type === "edit");
    expect(outputs.map((item) => [item.folderId, item.title]).sort()).toEqual([
      ["a", "Corte"],
      ["b", "Corte (2)"],
    ]);
    expect(stored.overrides["__currentItem:fa"]).not.toBe(stored.overrides["__currentItem:fb"]);
  });

  it("editPreset → addOutro → grade: render, merge, then a grade-only render that keeps the original format", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }), clip({ id: "outro", title: "Encerramento" }));
    const vertical = { rows: [{ weight: 1, regions: [{ x: 0.2, y: 0, width: 0.6, height: 1 }] }], overlay: null, outW: 1080, outH: 1920 };
    const p = profile(
      "p",
      [card("scene", "editPreset", 0, { data: vertical }), card("out", "addOutro", 0, { video: "Encerramento" }), card("grade", "grade", 0, { data: { grade: { brightness: 0.1 } } })],
      ["trigger>scene", "scene>out", "out>grade"],
    );
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx));
    const edits = h.called("start_editor").map((call) => call.args as { preserveOriginal: boolean; keyframes: { rows: { regions: { grade?: unknown }[] }[] }[] });
    expect(edits.map((args) => args.preserveOriginal)).toEqual([false, true]);
    expect(edits[1]!.keyframes[0]!.rows[0]!.regions[0]!.grade).toEqual({ brightness: 0.1 });
    const merge = h.called("start_merge")[0]!.args as { segments: { sourceRel: string }[] };
    expect(merge.segments.map((segment) => segment.sourceRel)).toEqual([expect.stringMatching(/^edit-/), "outro.mp4"]);
    // The first render went into the merge and is deleted; the downloaded clip stays.
    expect(h.called("delete_item")).toHaveLength(1);
    expect(h.items.some((item) => item.id === "clip")).toBe(true);
    expect(h.run(run.id).status).toBe("success");
  });

  it("addIntro right after the trigger continues on the merged video and keeps the download", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }), clip({ id: "intro", title: "Abertura" }));
    const p = profile("p", [card("in", "addIntro", 0, { video: "intro" }), card("ren", "rename", 0, { pattern: "Final" })], ["trigger>in", "in>ren"]);
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx));
    expect(h.called("delete_item")).toHaveLength(0);
    expect((h.called("rename_item")[0]!.args as { id: string }).id).toMatch(/^edit-/);
    expect(h.called("start_merge")[0]!.args).toMatchObject({ segments: [{ sourceRel: "intro.mp4" }, { sourceRel: "clip.mp4" }], mergeTarget: [1920, 1080] });
  });

  it("a join whose videos are gone is skipped, and the run goes on", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    const p = profile("p", [card("in", "addIntro", 0, { video: "sumiu" }), card("ren", "rename", 0, { pattern: "Novo" })], ["trigger>in", "in>ren"]);
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id))).toEqual({ in: ["skipped", "Os vídeos de abertura/encerramento não estão mais na biblioteca."], ren: ["success", null] });
  });

  it.each([
    ["{titulo}", "skipped", "O nome já era esse."],
    ["   ", "error", "Padrão de nome vazio."],
    [" - corte: {titulo}? .", "success", null],
  ])("rename with %j gives %s", async (pattern, status, reason) => {
    const h = harness();
    h.items.push(clip({ id: "clip", title: "Live" }));
    const run = start(h, profile("p", [card("ren", "rename", 0, { pattern })], ["trigger>ren"]));
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id)).ren).toEqual([status, reason]);
    if (status === "success") expect(h.items[0]!.title).toBe("corte Live");
  });

  it("removeSource without a render has nothing to remove", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    const run = start(h, profile("p", [card("rm", "removeSource", 0, { onlyIfOk: true })], ["trigger>rm"]));
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id)).rm).toEqual(["skipped", "Nada a apagar: a automação não gerou outro vídeo."]);
    expect(h.called("delete_item")).toHaveLength(0);
  });

  it("the original is moved and removed once, after every later card ran on it", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    h.folders.push(folder("f", "Originais"), folder("g", "Saída"));
    const p = profile(
      "p",
      [card("scene", "editPreset", 0), card("ms", "moveSource", 0, { sourceFolder: "Originais" }), card("rm", "removeSource", 0, { onlyIfOk: true }), card("out", "moveToFolder", 0, { folder: "g" })],
      ["trigger>scene", "scene>ms", "ms>rm", "rm>out"],
    );
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx));
    const stored = h.run(run.id);
    expect(stepsOf(stored)).toEqual({ scene: ["success", null], ms: ["success", null], rm: ["success", null], out: ["success", null] });
    const order = h.calls.filter((call) => ["move_item_to_folder", "delete_item"].includes(call.name)).map((call) => [call.name, call.args]);
    expect(order).toEqual([
      ["move_item_to_folder", { itemId: expect.stringMatching(/^edit-/), folderId: "g" }],
      ["move_item_to_folder", { itemId: "clip", folderId: "f" }],
      ["delete_item", { id: "clip" }],
    ]);
  });

  it("a joined video's run removes its three cuts, and moves them once across two branches", async () => {
    const h = harness();
    h.items.push(clip({ id: "joined" }), clip({ id: "c1" }), clip({ id: "c2" }), clip({ id: "c3" }));
    h.folders.push(folder("f", "Originais"));
    const p = profile(
      "p",
      [card("ma", "moveSource", 0, { sourceFolder: "f" }), card("mb", "moveSource", 100, { sourceFolder: "f" }), card("rm", "removeSource", 0, { onlyIfOk: true })],
      ["trigger>ma", "trigger>mb", "ma>rm"],
    );
    const run = start(h, p, "joined", { __originItems: ["c1", "c2", "c3"], __reviewed: true });
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id))).toEqual({
      ma: ["success", "3 originais movidos."],
      rm: ["success", "3 originais apagados."],
      mb: ["skipped", "O original já tinha saído daqui por outro ramo."],
    });
    expect(h.items.map((item) => item.id)).toEqual(["joined"]);
  });

  it("removeSource with \"Só se tudo der certo\" keeps the original when another branch failed", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    const p = profile(
      "p",
      [card("scene", "editPreset", 0), card("rm", "removeSource", 0, { onlyIfOk: true }), card("bad", "moveToFolder", 100, { folder: "nenhuma" })],
      ["trigger>scene", "scene>rm", "scene>bad"],
    );
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx));
    const stored = h.run(run.id);
    expect(stepsOf(stored).bad).toEqual(["error", "Pasta não encontrada. Ela foi renomeada ou apagada?"]);
    expect(stepsOf(stored).rm).toEqual(["skipped", "Uma etapa anterior falhou."]);
    expect(h.called("delete_item")).toHaveLength(0);
    expect(stored.status).toBe("error");
  });

  it.each([
    ["1,5", 90_000, "success", null],
    ["0", 0, "skipped", "Tempo de espera inválido."],
    ["abc", 0, "skipped", "Tempo de espera inválido."],
    ["5000", 1440 * 60_000, "success", null],
  ])("wait %j waits %d ms", async (minutes, ms, status, reason) => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    const run = start(h, profile("p", [card("w", "wait", 0, { minutes })], ["trigger>w"]));
    const began = Date.now();
    await drive(runAutomation(run, h.ctx));
    const step = h.run(run.id).steps[0]!;
    expect([step.status, step.reason]).toEqual([status, reason]);
    expect(step.endedAt! - step.startedAt!).toBe(ms);
    expect(step.startedAt! - began).toBeLessThan(1000);
  });

  it("a cancelled run stops its wait and writes nothing more", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    const run = start(h, profile("p", [card("w", "wait", 0, { minutes: "10" }), card("ren", "rename", 0, { pattern: "x" })], ["trigger>w", "w>ren"]));
    const work = runAutomation(run, h.ctx);
    await vi.advanceTimersByTimeAsync(5000);
    cancelInStore(h, run.id);
    const writes = h.called("upsert_automation_run").length;
    await drive(work);
    expect(h.called("upsert_automation_run")).toHaveLength(writes);
    expect(h.run(run.id).status).toBe("cancelled");
    expect(h.called("rename_item")).toHaveLength(0);
  });

  it.each([
    ["a deleted profile", null, "A automação foi apagada."],
    ["a profile without a trigger", { id: "p", name: "p", context: "download", cards: [], links: [] }, "A automação está sem gatilho."],
  ] as const)("%s ends the run in error", async (_label, stored, reason) => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    const p = profile("p", [card("ren", "rename", 0, { pattern: "x" })], ["trigger>ren"]);
    const run = makeRun(p, h.items[0]!, "end");
    h.runs.push(run);
    if (stored) h.profiles.push(stored as unknown as AutomationProfile);
    await drive(runAutomation(run, h.ctx));
    expect(h.run(run.id)).toMatchObject({ status: "error", reason });
    expect(h.run(run.id).steps[0]!.status).toBe("pending");
  });

  it("a cyclic stored profile ends instead of walking forever", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    const p = profile("p", [card("a", "rename", 0, { pattern: "A" }), card("b", "rename", 0, { pattern: "B" })], ["trigger>a", "a>b", "b>a"]);
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx), 20);
    expect(h.run(run.id).status).toBe("success");
    expect(h.called("rename_item")).toHaveLength(2);
  });

  it.each([
    ["vanishes after it was seen", { end: "vanish" as const, seconds: 4 }],
    ["is never seen within a minute", { end: "never" as const }],
  ])("a produced item that %s fails its group", async (_label, plan) => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    h.jobs.push(plan);
    const run = start(h, profile("p", [card("scene", "editPreset", 0)], ["trigger>scene"]));
    await drive(runAutomation(run, h.ctx), 120);
    expect(h.run(run.id)).toMatchObject({ status: "error", reason: "O vídeo não está mais na biblioteca." });
  });

  it("a card after the run's item left the library fails with the item-gone text", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    const run = start(h, profile("p", [card("ren", "rename", 0, { pattern: "x" })], ["trigger>ren"]));
    h.items = [];
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id)).ren).toEqual(["error", "O vídeo não está mais na biblioteca."]);
  });

  it("an item already in the folder: skipped with the core's refusal", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip", folderId: "f" }));
    h.folders.push(folder("f", "Pasta"));
    const run = start(h, profile("p", [card("mv", "moveToFolder", 0, { folder: "PASTA" })], ["trigger>mv"]));
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id)).mv).toEqual(["skipped", "O item já está nessa pasta."]);
  });
});

describe("publish card", () => {
  const publishCard = (config: Record<string, unknown>) => card("pub", "publish", 0, { networks: "YouTube, TikTok", titlePattern: "{titulo} v{versao}", visibility: "visUnlisted", ...config });

  it("with accounts on none of its networks is skipped", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    h.accounts = [{ id: "z1", name: "Canal", accounts: [{ id: "ig", platform: "instagram", handle: "@a" }] }];
    const run = start(h, profile("p", [publishCard({ pubMode: "pubDirect" })], ["trigger>pub"]));
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id)).pub).toEqual(["skipped", "Nenhuma conta conectada nessas redes."]);
  });

  it("in review mode the run waits for review at start; once reviewed it pauses for the publish screen", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    h.accounts = [{ id: "z1", name: "Canal", accounts: [{ id: "yt", platform: "youtube", handle: "@a" }] }];
    const p = profile("p", [publishCard({ pubMode: "pubReview" }), card("ren", "rename", 0, { pattern: "depois" })], ["trigger>pub", "pub>ren"]);
    const run = start(h, p);
    await drive(runAutomation(run, h.ctx));
    expect(h.run(run.id).status).toBe("waitingReview");
    expect(h.activity).toEqual([]);
  });

  it("posts directly, with the card's texts, and the consent the publish screen asks for", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip", title: "Live" }));
    h.accounts = [{ id: "z1", name: "Canal", accounts: [{ id: "yt", platform: "youtube", handle: "@a" }, { id: "tt", platform: "tiktok", handle: "@b" }] }];
    const run = start(h, profile("p", [publishCard({ pubMode: "pubDirect" })], ["trigger>pub"]));
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id)).pub).toEqual(["error", "Confirme o consentimento, exigência do TikTok."]);
    expect(h.called("zernio_create_post")).toHaveLength(0);
  });

  it("posts with consent; an empty privacy goes as SELF_ONLY; versions fill {versao}", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip", title: "Live" }));
    h.accounts = [{ id: "z1", name: "Canal", accounts: [{ id: "yt", platform: "youtube", handle: "@a" }, { id: "tt", platform: "tiktok", handle: "@b" }] }];
    const data = { networks: { tiktok: { toggles: { consent: true } } } };
    const run = start(h, profile("p", [publishCard({ pubMode: "pubDirect", data })], ["trigger>pub"]));
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id)).pub).toEqual(["success", "1 publicação enviada."]);
    const post = h.called("zernio_create_post")[0]!.args as { platforms: { platform: string; platformSpecificData?: { title?: string; visibility?: string } }[]; tiktokSettings: { privacy_level: string }; mediaItems: unknown[] };
    expect(post.tiktokSettings.privacy_level).toBe("SELF_ONLY");
    expect(post.platforms.find((entry) => entry.platform === "youtube")!.platformSpecificData).toMatchObject({ title: "Live v1", visibility: "unlisted" });
    expect(post.mediaItems).toEqual([{ type: "video", url: "https://media.example/clip.mp4" }]);
  });

  it("a post over its network's limit is not sent", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    h.accounts = [{ id: "z1", name: "Canal", accounts: [{ id: "x1", platform: "x", handle: "@a" }] }];
    const run = start(h, profile("p", [publishCard({ pubMode: "pubDirect", networks: "X", description: "a".repeat(300) })], ["trigger>pub"]));
    await drive(runAutomation(run, h.ctx));
    const [status, reason] = stepsOf(h.run(run.id)).pub!;
    expect(status).toBe("error");
    expect(reason).toContain("300");
    expect(h.called("zernio_upload_media")).toHaveLength(0);
  });

  it("failed posts among sent ones make the step an error", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    h.accounts = [
      { id: "z1", name: "Um", accounts: [{ id: "yt1", platform: "youtube", handle: "@a" }] },
      { id: "z2", name: "Dois", accounts: [{ id: "yt2", platform: "youtube", handle: "@b" }] },
    ];
    h.failPosts = 1;
    const run = start(h, profile("p", [publishCard({ pubMode: "pubDirect", networks: "YouTube" })], ["trigger>pub"]));
    await drive(runAutomation(run, h.ctx));
    expect(stepsOf(h.run(run.id)).pub).toEqual(["error", "1 de 2 posts falharam, verifique no painel do Zernio."]);
    expect(h.run(run.id).status).toBe("error");
  });

  it("after its review a run posts directly, without pausing again", async () => {
    const h = harness();
    h.items.push(clip({ id: "clip" }));
    h.accounts = [{ id: "z1", name: "Canal", accounts: [{ id: "yt", platform: "youtube", handle: "@a" }] }];
    const p = profile("p", [publishCard({ pubMode: "pubReview", networks: "YouTube" }), card("ren", "rename", 0, { pattern: "depois" })], ["trigger>pub", "pub>ren"]);
    h.profiles.push(p);
    const run = makeRun(p, h.items[0]!, "end", { overrides: { __reviewed: true } });
    h.runs.push(run);
    await drive(runAutomation(run, h.ctx));
    expect(h.called("zernio_create_post")).toHaveLength(1);
    expect(h.run(run.id).status).toBe("success");
  });
});

describe("watcher and pump", () => {
  it("a completed download runs its automation once; its end automation is cleared and a restart makes no second run", async () => {
    const h = harness();
    const p = profile("p", [card("ren", "rename", 0, { pattern: "Feito" })], ["trigger>ren"]);
    h.profiles.push(p);
    h.items.push(clip({ id: "clip", status: "processing", automation: { extract: null, end: "p", overrides: null, batch: null } }));
    const watch = createEndWatcher(h.ctx);
    await watch(h.items);
    expect(h.runs).toHaveLength(0);
    h.items[0]!.status = "complete";
    await watch(h.items);
    await watch(h.items);
    expect(h.runs).toHaveLength(1);
    expect(h.called("set_item_automation")).toEqual([{ name: "set_item_automation", args: { id: "clip", extract: null, end: null, overrides: null, batch: null } }]);
    // A restart before the clearing was stored: the item still carries its end automation.
    h.items[0]!.automation = { extract: "x", end: "p", overrides: null, batch: null };
    await createEndWatcher(h.ctx)(h.items);
    expect(h.runs).toHaveLength(1);
    expect(h.items[0]!.automation).toEqual({ extract: "x", end: null, overrides: null, batch: null });
  });

  it("many finished items: runs are stored in list order, each before its clear; clears overlap, at most eight at once", async () => {
    const h = harness();
    h.profiles.push(profile("p", [card("ren", "rename", 0, { pattern: "Feito" })], ["trigger>ren"]));
    const ids = Array.from({ length: 20 }, (_, i) => `c${i}`);
    for (const id of ids) h.items.push(clip({ id, automation: { extract: null, end: "p", overrides: null, batch: null } }));
    const store = h.ctx.library.setItemAutomation;
    const held: Array<() => void> = [];
    let inFlight = 0;
    let most = 0;
    h.ctx.library.setItemAutomation = (...args) => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      return new Promise((resolve, reject) => {
        held.push(() => {
          inFlight -= 1;
          // One failing clear is logged and holds back no other.
          if (args[0] === "c3") reject(new Error("Erro ao salvar library: disco cheio"));
          else void store(...args).then(resolve);
        });
      });
    };
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    let settled = false;
    const watching = createEndWatcher(h.ctx)(h.items).then(() => (settled = true));
    for (let round = 0; round < 50; round += 1) {
      await vi.advanceTimersByTimeAsync(0);
      if (held.length === 0) break;
      expect(settled).toBe(false);
      held.splice(0).forEach((release) => release());
    }
    await watching;
    quiet.mockRestore();
    expect(most).toBeGreaterThan(1);
    expect(most).toBeLessThanOrEqual(8);
    const clearedIds = h.called("set_item_automation").map((call) => (call.args as { id: string }).id);
    expect(clearedIds.sort()).toEqual(ids.filter((id) => id !== "c3").sort());
    const stored = h.called("upsert_automation_run").map((call) => (call.args as AutomationRun).itemId);
    expect(stored).toEqual(ids);
    for (const id of ids.filter((entry) => entry !== "c3")) {
      const at = (name: string) => h.calls.findIndex((call) => call.name === name && ((call.args as { id?: string; itemId?: string }).itemId ?? (call.args as { id?: string }).id) === id);
      expect(at("upsert_automation_run")).toBeLessThan(at("set_item_automation"));
    }
    // A later start clears what failed without a second run.
    h.ctx.library.setItemAutomation = store;
    await createEndWatcher(h.ctx)(h.items);
    expect(h.runs).toHaveLength(20);
    expect(h.items.every((item) => item.automation === null)).toBe(true);
  });

  it("a deleted end profile is dropped without a run; a recording keeps its extraction choice", async () => {
    const h = harness();
    h.items.push(clip({ id: "rec", type: "recording", automation: { extract: "cortes", end: "sumiu", overrides: { a: 1 }, batch: null } }));
    await createEndWatcher(h.ctx)(h.items);
    expect(h.runs).toHaveLength(0);
    expect(h.called("set_item_automation")[0]!.args).toEqual({ id: "rec", extract: "cortes", end: null, overrides: null, batch: null });
  });

  it("two items completing together run one after the other; a wait holds every later run", async () => {
    const h = harness();
    const p = profile("p", [card("w", "wait", 0, { minutes: "1" }), card("ren", "rename", 0, { pattern: "{titulo} ok" })], ["trigger>w", "w>ren"]);
    h.profiles.push(p);
    const auto = { extract: null, end: "p", overrides: null, batch: null };
    h.items.push(clip({ id: "a", automation: { ...auto } }), clip({ id: "b", automation: { ...auto } }));
    await createEndWatcher(h.ctx)(h.items);
    expect(h.runs).toHaveLength(2);
    const pump = createRunPump(h.ctx);
    const first = pump.start();
    expect(pump.start()).toBe(first);
    await vi.advanceTimersByTimeAsync(30_000);
    // Equal creation times go in list order, newest first.
    const [runA, runB] = h.runs;
    expect(h.run(runA!.id).status).toBe("running");
    expect(h.run(runB!.id).status).toBe("pending");
    await drive(first);
    expect(h.run(runA!.id).status).toBe("success");
    expect(h.run(runB!.id).status).toBe("success");
    expect(h.run(runB!.id).steps[0]!.startedAt).toBeGreaterThanOrEqual(h.run(runA!.id).endedAt!);
    expect(h.items.map((item) => item.title).sort()).toEqual(["a ok", "b ok"]);
  });

  it("a run waiting for review holds no later run", async () => {
    const h = harness();
    h.items.push(clip({ id: "a" }), clip({ id: "b" }));
    const review = profile("r", [card("scene", "editPreset", 0, { confirmBefore: true })], ["trigger>scene"]);
    const plain = profile("q", [card("ren", "rename", 0, { pattern: "ok" })], ["trigger>ren"]);
    h.profiles.push(review, plain);
    h.runs.push(makeRun(plain, h.items[1]!, "end", { now: Date.now() + 1 }));
    h.runs.push(makeRun(review, h.items[0]!, "end", { now: Date.now() }));
    await drive(createRunPump(h.ctx).start());
    expect(h.runs.map((run) => run.status)).toEqual(["success", "waitingReview"]);
  });
});
