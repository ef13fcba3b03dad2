import { afterEach, describe, expect, it, vi } from "vitest";
import { defaultChatBox, type ChatBoxInput } from "../chatBoxes/model";
import { chatPendingOf, designNameWarning, handOverChat } from "./chatHandOver";

afterEach(() => vi.restoreAllMocks());

const box = defaultChatBox("b1", "Chat 1", 10);
const frame = { path: "/tmp/a.png" } as unknown as ChatBoxInput;

describe("chat hand-over", () => {
  it("no chat recorded or no box: the render does not wait", () => {
    expect(chatPendingOf(false, [box])).toBe(false);
    expect(chatPendingOf(true, [])).toBe(false);
    expect(chatPendingOf(true, [box])).toBe(true);
  });

  it("a failed raster attaches an empty list at once", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const attached: unknown[][] = [];
    const out = await handOverChat("e1", [box], [], 1080, 1920, {
      rasterize: () => Promise.reject(new Error("canvas")),
      attach: async (_id, boxes) => void attached.push(boxes),
    });
    expect(out).toEqual([]);
    expect(attached).toEqual([[]]);
  });

  it("a failed attach is followed by an empty one", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const attached: unknown[][] = [];
    await handOverChat("e1", [box], [], 1080, 1920, {
      rasterize: async () => [frame],
      attach: async (_id, boxes) => {
        attached.push(boxes);
        if (boxes.length > 0) throw new Error("busy");
      },
    });
    expect(attached).toEqual([[frame], []]);
  });

  it("a design named like an existing one warns that it is replaced", () => {
    expect(designNameWarning({ Escuro: {} }, " Escuro ")).toBe("Já existe um design com esse nome, salvar vai sobrescrevê-lo.");
    expect(designNameWarning({ Escuro: {} }, "Claro")).toBeNull();
  });
});
