import { expect, it, vi } from "vitest";
import { freshCoreHooks } from "../../testing/hooks";
import type { Rendered } from "../../testing/render";
import { installStandInCore, removeCore } from "../../testing/standInCore";

let page: Rendered | undefined;
freshCoreHooks(() => {
  page?.unmount();
  page = undefined;
});

async function mountGate(initialOpen: boolean) {
  const { render } = await import("../../testing/render");
  const { useCookiesGate, useDownloadAuth } = await import("./hooks");
  const seen: { gate?: ReturnType<typeof useCookiesGate>; auth?: ReturnType<typeof useDownloadAuth>; setOpen?: (open: boolean) => void } = {};
  const { useState } = await import("react");
  function Probe() {
    const [open, setOpen] = useState(initialOpen);
    seen.setOpen = setOpen;
    seen.gate = useCookiesGate(open);
    seen.auth = useDownloadAuth();
    return null;
  }
  page = await render(<Probe />);
  return seen;
}

it("holds the setup until it is finished, even after cookies are saved, and not on the next opening", async () => {
  const standIn = installStandInCore({ state: { cookiesSet: false, cookieFiles: { "/c.txt": "x" } } });
  const seen = await mountGate(true);
  const { settle } = await import("../../testing/render");
  expect(seen.auth!.loaded).toBe(true);
  expect(seen.gate!.inSetup).toBe(true);
  await settle(() => seen.auth!.setCookiesFromPath("/c.txt"));
  expect(seen.auth!.status.cookiesSet).toBe(true);
  expect(seen.gate!.inSetup).toBe(true);
  await settle(() => seen.gate!.finishSetup());
  expect(seen.gate!.inSetup).toBe(false);
  await settle(() => seen.setOpen!(false));
  await settle(() => seen.setOpen!(true));
  expect(seen.gate!.inSetup).toBe(false);
  // Cleared elsewhere: the next opening shows the setup.
  await settle(() => seen.setOpen!(false));
  await settle(() => seen.auth!.clearCookies());
  await settle(() => seen.setOpen!(true));
  expect(seen.gate!.inSetup).toBe(true);
  expect(standIn.invoked()).toContain("get_download_auth_status");
});

it("shows the setup when the status cannot be read, and never outside the shell", async () => {
  installStandInCore({ refuse: { get_download_auth_status: "falhou" } });
  const seen = await mountGate(true);
  expect(seen.auth!.loaded).toBe(true);
  expect(seen.auth!.status).toEqual({ cookiesSet: false, twitchTokenSet: false });
  expect(seen.gate!.inSetup).toBe(true);
  page!.unmount();
  page = undefined;
  removeCore();
  vi.resetModules();
  const outside = await mountGate(true);
  expect(outside.auth!.loaded).toBe(true);
  expect(outside.gate!.inSetup).toBe(false);
});
