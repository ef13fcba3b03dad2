// The small Markdown subset of release notes, read line by line into blocks.
// The result is data, drawn as React text: nothing in the notes is ever HTML.

export type Inline = { text: string; bold: boolean };

export type Block =
  | { kind: "paragraph"; content: Inline[] }
  | { kind: "heading"; level: number; content: Inline[] }
  | { kind: "rule" }
  | { kind: "list"; items: Inline[][] };

/** Text between two pairs of asterisks is bold. */
export function parseInline(text: string): Inline[] {
  const parts: Inline[] = [];
  let rest = text;
  while (rest.length > 0) {
    const open = rest.indexOf("**");
    const close = open < 0 ? -1 : rest.indexOf("**", open + 2);
    if (open < 0 || close < 0) {
      parts.push({ text: rest, bold: false });
      break;
    }
    if (open > 0) parts.push({ text: rest.slice(0, open), bold: false });
    const bold = rest.slice(open + 2, close);
    if (bold.length > 0) parts.push({ text: bold, bold: true });
    rest = rest.slice(close + 2);
  }
  return parts;
}

const RULE = /^-{3,}$/;
const HEADING = /^(#{1,6}) (.*)$/;
const ITEM = /^[-*] (.*)$/;

export function parseReleaseNotes(source: string): Block[] {
  const blocks: Block[] = [];
  let paragraph: string[] | null = null;
  let list: string[] | null = null;

  const closeParagraph = () => {
    if (paragraph) blocks.push({ kind: "paragraph", content: parseInline(paragraph.join(" ")) });
    paragraph = null;
  };
  const closeList = () => {
    if (list) blocks.push({ kind: "list", items: list.map(parseInline) });
    list = null;
  };

  for (const raw of source.replace(/\r\n?/g, "\n").split("\n")) {
    const line = raw.trim();
    if (line === "") {
      closeParagraph();
      closeList();
      continue;
    }
    if (RULE.test(line)) {
      closeParagraph();
      closeList();
      blocks.push({ kind: "rule" });
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      closeParagraph();
      closeList();
      blocks.push({ kind: "heading", level: heading[1]!.length, content: parseInline(heading[2]!) });
      continue;
    }
    const item = ITEM.exec(line);
    if (item) {
      closeParagraph();
      (list ??= []).push(item[1]!);
      continue;
    }
    if (list) {
      // A line right after an item continues that item.
      const items: string[] = list;
      items[items.length - 1] = `${items[items.length - 1]} ${line}`;
      continue;
    }
    (paragraph ??= []).push(line);
  }
  closeParagraph();
  closeList();
  return blocks;
}
