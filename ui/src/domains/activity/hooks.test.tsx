import { expect, it, vi } from "vitest";
import { freshCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import type { ActivityEvent } from "./model";

let page: Rendered | undefined;

freshCoreHooks(() => {
  page?.unmount();
  page = undefined;
});

const event = (id: string): ActivityEvent => ({
  id,
  kind: "download",
  title: id,
  status: "success",
  startedAt: 0,
  endedAt: 1,
  durationMs: 1,
  encoder: null,
  speed: null,
  reason: null,
  hasDetails: false,
  logBytes: 0,
  reportedAt: null,
});

async function mountActivity() {
  const { render } = await import("../../testing/render");
  const hooks = await import("./hooks");
  const seen: { current?: ReturnType<typeof hooks.useActivity> } = {};
  function Probe() {
    seen.current = hooks.useActivity();
    return null;
  }
  page = await render(<Probe />);
  return seen;
}

it("reads the log and its limits, follows the change event and keeps what it set", async () => {
  const standIn = installStandInCore({ state: { activity: [event("a"), event("b")], activitySettings: { maxEvents: 50, maxAgeDays: 3 } } });
  const seen = await mountActivity();
  const { settle } = await import("../../testing/render");
  expect(seen.current!.events?.map((entry) => entry.id)).toEqual(["a", "b"]);
  expect(seen.current!.settings).toEqual({ maxEvents: 50, maxAgeDays: 3 });

  await settle(() => standIn.fire("activity://changed", [event("c")]));
  expect(seen.current!.events?.map((entry) => entry.id)).toEqual(["c"]);

  await settle(() => seen.current!.setSettings({ maxEvents: 10, maxAgeDays: 0 }));
  expect(seen.current!.settings).toEqual({ maxEvents: 10, maxAgeDays: 0 });
  expect(standIn.log.filter((entry) => entry.name === "set_activity_settings").map((entry) => entry.args)).toEqual([
    { maxEvents: 10, maxAgeDays: 0 },
  ]);

  await settle(() => seen.current!.clearLog());
  expect(seen.current!.events).toEqual([]);
});

it("gives an empty list when the read is refused and leaves the limits unknown", async () => {
  installStandInCore({ refuse: { get_activity_log: "falhou", get_activity_settings: "falhou" } });
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const seen = await mountActivity();
  expect(seen.current!.events).toEqual([]);
  expect(seen.current!.settings).toBeNull();
  expect(error.mock.calls.map((call) => call[0])).toEqual(expect.arrayContaining(["get_activity_log failed", "get_activity_settings failed"]));
});

it("answers an empty log and the default limits outside the shell", async () => {
  removeCore();
  const seen = await mountActivity();
  expect(seen.current!.events).toEqual([]);
  expect(seen.current!.settings).toEqual({ maxEvents: 50, maxAgeDays: 0 });
});
