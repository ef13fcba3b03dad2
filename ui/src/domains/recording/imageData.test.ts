import { afterEach, expect, it } from "vitest";
import { flush } from "../../testing/async";
import { installStandInCore, removeCore } from "../../testing/standInCore";
import { imageDataUri } from "./imageData";

afterEach(() => removeCore());

it("fetches images through the core a few at a time, once per address, and accepts only image data URIs", async () => {
  const standIn = installStandInCore({ hold: ["fetch_image_data_uri"] });
  const answers = ["a", "b", "c", "d", "a"].map((name) => imageDataUri(`https://img.example/${name}.jpg`));
  await flush();
  expect(standIn.heldCount("fetch_image_data_uri")).toBe(3);
  await standIn.release("fetch_image_data_uri", { value: "data:image/png;base64,AAAA" });
  await flush();
  expect(standIn.heldCount("fetch_image_data_uri")).toBe(3);
  await standIn.release("fetch_image_data_uri", { value: "javascript:alert(1)" });
  await standIn.release("fetch_image_data_uri", { error: "Falha" });
  await standIn.release("fetch_image_data_uri", { value: "data:image/jpeg;base64,BBBB" });
  expect(await Promise.all(answers)).toEqual(["data:image/png;base64,AAAA", null, null, "data:image/jpeg;base64,BBBB", "data:image/png;base64,AAAA"]);
  expect(standIn.invoked().filter((name) => name === "fetch_image_data_uri")).toHaveLength(4);
});
