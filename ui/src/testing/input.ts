// Typing and key presses the way React sees them from a user.
import { settle } from "./render";

export async function typeInto(element: Element | null, text: string): Promise<void> {
  if (!(element instanceof HTMLInputElement)) throw new Error("no input to type into");
  await settle(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(element, text);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export async function pressEnter(element: Element | null): Promise<void> {
  if (!element) throw new Error("no element for Enter");
  await settle(() => element.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
}

export const $ = (selector: string) => document.querySelector(selector);
export const text = (selector: string) => document.querySelector(selector)?.textContent ?? "";
