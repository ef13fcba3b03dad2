// What jsdom lacks and the web views have: CSS.escape and element scrolling.
(globalThis as { CSS?: { escape(text: string): string } }).CSS ??= { escape: (text: string) => text.replace(/["\\]/g, "\\$&") };
Element.prototype.scrollTo ??= () => {};
Element.prototype.scrollIntoView ??= () => {};
