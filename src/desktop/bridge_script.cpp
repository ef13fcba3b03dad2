/*
 * Holds two JavaScript programs as string literals: the bridge that gives a page window.core, and
 * the worker that keeps the page's state lists current. Calls leave the page through post as JSON
 * text and come back as an envelope holding a value, bytes, an error or a state's address. Events
 * arrive in batches through __qvDeliver: a batch of plain ones is delivered at once unless the
 * queue is running, while a batch with a state event goes into the queue, which pump empties in
 * order. State events and state answers meet in bringUp, which asks the worker and keeps one list
 * per name.
 */
#include "desktop/desktop.h"
#include "desktop/media_server.h"

// The reader's address, spliced into the bridge's text.
#define STATE_READER_PATH "/__qv/state-reader.js"
// The name of the response header that carries a state's serial, spliced into the reader's text.
// Both names are macros because adjacent string literals are joined only when each is a literal; a
// constant could not stand between two raw strings. The same names exist as constants for the C++
// side, and the assertions after the bridge's text hold each pair together, so a change to one has
// to be made to the other as well.
#define STATE_SERIAL_HEADER "X-Qv-State-Serial"

namespace qv::desktop {

// window.core: invoke(name, args) -> Promise, listen(name, handler) -> unlisten, emit(name, payload).
// A raw answer ({"bytes":[…]} in place of {"value":…}) resolves to an ArrayBuffer.
// Events that arrive while the page starts and before anyone listens to them are kept briefly and
// handed to the first listener, so a page that listens while it loads misses nothing.
const char* bridge_script() {
    // Reads run one at a time through `serially`, so each bringUp builds on the list stored before
    // it, and a held serial at or above the wanted one ends it early. With [a,b,c] held, reuse
    // [0,-1,2] and fresh [x] give [a,x,c], where a and c are the same objects as before. A fetch
    // returns the newest text: if event 5 fetches serial 6, event 6 finds that list already
    // `delivered` and calls no listener. A worker error answers the waiting asks with 'failed' and
    // leaves later reads to readHere. A second injection stops at once because window.core exists.
    return R"JS((() => {
  if (window.core || !window.webkit || !window.webkit.messageHandlers || !window.webkit.messageHandlers.bridge) return;
  const handler = window.webkit.messageHandlers.bridge;
  const listeners = new Map();
  let early = [];
  let keepEarly = true;
  // An answer waits for the lists that came before it, so the code it resumes reads them.
  const post = (message) =>
    handler.postMessage(JSON.stringify(message)).then(async (text) => {
      if (pumping) await pumped;
      const envelope = JSON.parse(text);
      if ('error' in envelope) throw envelope.error;
      if ('bytes' in envelope) return new Uint8Array(envelope.bytes).buffer;
      // An answer that is a state's newest text comes as its address, read as the state's events are.
      if ('state' in envelope) {
        const [name, address, serial] = envelope.state;
        return (await bringUp(name, address, Number(serial), null)).list.slice();
      }
      return envelope.value;
    });
  const invoke = (name, args) => post({ op: 'invoke', cmd: String(name), args: args === undefined ? {} : args });
  const shell = (operation, args) => post({ op: 'shell', cmd: String(operation), args: args === undefined ? {} : args });
  const deliver = (name, payload) => {
    const set = listeners.get(name);
    if (set && set.size) {
      for (const fn of [...set]) {
        try { fn(payload); } catch (error) { console.error(error); }
      }
    } else if (keepEarly) {
      early.push([name, payload]);
    }
  };
  const listen = (name, fn) => {
    name = String(name);
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(fn);
    const pending = early.filter((e) => e[0] === name);
    if (pending.length) {
      early = early.filter((e) => e[0] !== name);
      for (const e of pending) { try { fn(e[1]); } catch (error) { console.error(error); } }
    }
    return () => { const set = listeners.get(name); if (set) set.delete(fn); };
  };
  const emit = (name, payload) => post({ op: 'emit', event: String(name), payload: payload === undefined ? null : payload });
  // A state event ([name, "", address, "serial[ base at drop]", put?]) carries a whole list: the state
  // reader (a worker) builds it from the one it holds and the change the event carries, or fetches its
  // text, and parses only the elements that changed; the unchanged ones are the objects already handed
  // out, so the page's main thread neither parses nor redraws what stayed the same. Events after one
  // wait for it, so they keep their order.
  // name -> { list: the copy last read (its items are reused), serial, delivered: listeners had it }
  const states = new Map();
  const answers = new Map();
  let reader = null;  // undefined once it cannot be used: states are then read here
  let asks = 0;
  const readerOf = () => {
    if (reader !== null) return reader;
    try {
      reader = new Worker(')JS" STATE_READER_PATH R"JS(');
      reader.onmessage = (event) => {
        const answer = answers.get(event.data.ask);
        answers.delete(event.data.ask);
        if (answer) answer(event.data);
      };
      reader.onerror = (event) => {
        console.error(event.message || 'state reader failed');
        reader = undefined;
        for (const answer of answers.values()) answer({ kind: 'failed' });
        answers.clear();
      };
    } catch (error) {
      console.error(error);
      reader = undefined;
    }
    return reader;
  };
  const askReader = (worker, request) => new Promise((resolve) => {
    const ask = ++asks;
    answers.set(ask, resolve);
    worker.postMessage({ ask, ...request });
  });
  const readHere = async (address) => {
    const response = await fetch(address, { cache: 'no-store' });
    if (!response.ok) throw new Error(address + ': ' + response.status);
    return { kind: 'whole', value: JSON.parse(await response.text()) };
  };
  // One read at a time: each builds on the list the one before left.
  let reading = Promise.resolve();
  const serially = (task) => {
    const run = reading.then(task, task);
    reading = run.catch(() => {});
    return run;
  };
  // The held copy of `name`, read up to `serial` first when it is older.
  const bringUp = (name, address, serial, change) => serially(async () => {
    const held = states.get(name);
    if (held && held.serial >= serial) return held;
    const worker = readerOf();
    let answer = worker ? await askReader(worker, { name, address, serial, change }) : { kind: 'failed' };
    if (answer.kind === 'failed' || (answer.kind === 'same' && !held)) answer = await readHere(address);
    const now = Math.max(serial, answer.serial ?? serial);
    if (answer.kind === 'same') {
      held.serial = now;
      return held;
    }
    let list;
    if (answer.kind === 'whole') {
      list = Array.isArray(answer.value) ? answer.value : [];
    } else if (answer.kind === 'text') {
      // Every element new (the first read): parsed here, far cheaper than copying its objects across.
      const value = JSON.parse(answer.text);
      list = Array.isArray(value) ? value : [];
    } else {
      const before = held ? held.list : [];
      list = new Array(answer.reuse.length);
      let fresh = 0;
      for (let i = 0; i < list.length; i++) {
        const at = answer.reuse[i];
        list[i] = at >= 0 ? before[at] : answer.fresh[fresh++];
      }
    }
    const next = { list, serial: now, delivered: false };
    states.set(name, next);
    return next;
  });
  // Listeners get a copy (one may sort it in place), and no list twice.
  const readState = async (entry) => {
    const [name, , address, head, put] = entry;
    const [serial, base, at, drop] = String(head).split(' ').map(Number);
    const change = typeof put === 'string' ? { base, at, drop, put } : null;
    const held = await bringUp(name, address, serial, change);
    if (held.delivered) return undefined;
    held.delivered = true;
    return held.list.slice();
  };
  const isState = (entry) => entry.length > 2;
  const deliverText = (entry) => {
    try { deliver(entry[0], JSON.parse(entry[1])); } catch (error) { console.error(error); }
  };
  const queue = [];
  let pumping = false;
  let pumped = Promise.resolve();
  let endPump = () => {};
  const pump = async () => {
    pumping = true;
    pumped = new Promise((resolve) => { endPump = resolve; });
    while (queue.length) {
      const entry = queue.shift();
      if (!isState(entry)) { deliverText(entry); continue; }
      // A newer copy of the same state further on makes this one worthless.
      if (queue.some((later) => isState(later) && later[0] === entry[0])) continue;
      try {
        const value = await readState(entry);
        if (value !== undefined) deliver(entry[0], value);
      } catch (error) {
        console.error(error);
      }
    }
    pumping = false;
    endPump();
  };
  Object.defineProperty(window, '__qvDeliver', {
    value: (batch) => {
      if (!pumping && !batch.some(isState)) {
        for (const entry of batch) deliverText(entry);
        return;
      }
      queue.push(...batch);
      if (!pumping) pump();
    },
  });
  window.addEventListener('load', () => setTimeout(() => { keepEarly = false; early = []; }, 3000));
  const mediaBase = typeof window.__qvMediaBase === 'string' ? window.__qvMediaBase : '';
  const fileUrl = (path) =>
    mediaBase + '/' + String(path).replace(/\\/g, '/').split('/').filter((part, i) => i > 0 || part !== '')
      .map(encodeURIComponent).join('/');
  // Web links open in the system's handler: only the program's own pages load in its windows.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement || node instanceof SVGAElement);
    if (!link) return;
    const href = link instanceof SVGAElement ? link.href.baseVal : link.href;
    if (!href) return;
    let protocol = '';
    try { protocol = new URL(href, document.baseURI).protocol; } catch (error) { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(protocol)) return;
    event.preventDefault();
    shell('opener|open_url', { url: new URL(href, document.baseURI).href }).catch((error) => console.error(error));
  });
  // alert returns at once; confirm answers a promise of the user's choice.
  window.alert = (message) => { shell('dialog|message', { text: String(message === undefined ? '' : message) }).catch(() => {}); };
  window.confirm = (message) => shell('dialog|confirm', { text: String(message === undefined ? '' : message) });
  Object.defineProperty(window, 'core', { value: Object.freeze({ invoke, listen, emit, shell, fileUrl }) });
  post({ op: 'ready' }).catch(() => {});
})();)JS";
}

// on_app_scheme compares the requested path with kStateReaderPath, while the page opens its worker
// at the macro's address. If the two differed, the worker's script would not be found there and
// each state would be read on the page's main thread, so a mismatch stops the build.
static_assert(std::string_view(STATE_READER_PATH) == kStateReaderPath);
// on_app_scheme writes the header under the constant's name and `fetched` reads it under the
// macro's. If they differed, the reader would take the serial as unknown and keep -1; no later
// change would match that base, and each new state event would cost a fetch of the whole text.
// Nothing would fail visibly, which is why the build checks it.
static_assert(std::string_view(STATE_SERIAL_HEADER) == kStateSerialHeader);

// on_app_scheme serves this text as the worker's script. A request first tries `changed`, which
// needs the event's base to equal the serial held here; otherwise `fetched` loads the newest text.
// For a held list of five elements, a change with at 1, drop 2 and one element in put gives four
// elements and reuse [0,-1,3,4]: index 0 stays, the new one is marked -1, and the two after the
// dropped pair come from i - 1 + 2. Only the elements in put are parsed. The reuse buffer is
// transferred, so it must not be read here after it is posted.
const char* state_reader_script() {
    // The indexes sent to the page point into the list it built from the previous answer, so
    // `known` and the page's `states` must advance together; one request at a time keeps them in
    // step. After a failure or a text that is no array the name is forgotten, and the next read
    // starts from the full text. elementsOf cuts only at commas outside strings and at depth 0:
    // [{"a":1},"x,y",3] gives three texts, and [] gives none. A quote ends a string only after an
    // even number of backslashes. Elements are compared as exact text, so a different key order
    // counts as new.
    return R"JS('use strict';
// Builds a list from the last one of the same name and the change an event carries, or splits its fetched
// text into its elements' texts without parsing it; parses only the elements that are not in the last
// list and names the others by their index in that list.
const known = new Map();  // name -> { elements, serial, text (when fetched), indexOf (made when needed) }
const SERIAL_HEADER = ')JS" STATE_SERIAL_HEADER R"JS(';
const closingQuote = (text, open) => {
  let close = open;
  for (;;) {
    close = text.indexOf('"', close + 1);
    if (close < 0) return -1;
    let slashes = 0;
    while (text.charCodeAt(close - 1 - slashes) === 92) slashes++;
    if (slashes % 2 === 0) return close;
  }
};
const elementsOf = (text) => {
  const end = text.length - 1;
  if (end < 1 || text[0] !== '[' || text[end] !== ']') return null;
  const elements = [];
  let depth = 0;
  let start = 1;
  for (let i = 1; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c === 34) {
      i = closingQuote(text, i);
      if (i < 0) return null;
    } else if (c === 123 || c === 91) depth++;
    else if (c === 125 || c === 93) depth--;
    else if (c === 44 && depth === 0) {
      elements.push(text.slice(start, i));
      start = i + 1;
    }
  }
  if (depth !== 0) return null;
  const last = text.slice(start, end);
  if (elements.length || last.trim() !== '') elements.push(last);
  return elements;
};
const indexOfElements = (last) => {
  if (!last.indexOf) {
    last.indexOf = new Map();
    last.elements.forEach((element, i) => { if (!last.indexOf.has(element)) last.indexOf.set(element, i); });
  }
  return last.indexOf;
};
// The last list with `change` made to it, or null when it is not the list the change was made from.
const changed = (last, change) => {
  if (!change || !last || last.serial !== change.base) return null;
  const put = elementsOf(change.put);
  if (!put || change.at + change.drop > last.elements.length) return null;
  const elements = last.elements.slice(0, change.at).concat(put, last.elements.slice(change.at + change.drop));
  const reuse = new Int32Array(elements.length);
  for (let i = 0; i < elements.length; i++) {
    if (i < change.at) reuse[i] = i;
    else if (i < change.at + put.length) reuse[i] = -1;
    else reuse[i] = i - put.length + change.drop;
  }
  return { elements, reuse, fresh: put.map((element) => JSON.parse(element)) };
};
const fetched = async (address, last) => {
  const response = await fetch(address, { cache: 'no-store' });
  if (!response.ok) throw new Error(address + ': ' + response.status);
  const text = await response.text();
  const served = response.headers.get(SERIAL_HEADER);
  const serial = served === null ? -1 : Number(served);  // unknown: no change is built on it
  if (last && last.text === text) return { same: true, serial };
  // Nothing to reuse: the text itself goes, a copy far cheaper than its objects' (the first read is split
  // once it has gone).
  if (!last) return { asText: true, text, serial };
  const elements = elementsOf(text);
  if (!elements) return { whole: JSON.parse(text) };
  const indexOf = indexOfElements(last);
  const reuse = new Int32Array(elements.length);
  let reused = 0;
  let same = elements.length === last.elements.length;
  for (let i = 0; i < elements.length; i++) {
    const at = indexOf.get(elements[i]);
    reuse[i] = at === undefined ? -1 : at;
    if (at !== undefined) reused++;
    same = same && at === i;
  }
  if (reused === 0) return { asText: true, elements, text, serial };
  const fresh = [];
  for (let i = 0; i < elements.length; i++) if (reuse[i] < 0) fresh.push(JSON.parse(elements[i]));
  return { same, elements, reuse, fresh, text, serial };
};
self.onmessage = async (event) => {
  const { ask, name, address, serial, change } = event.data;
  try {
    const last = known.get(name);
    if (last && last.serial >= serial) return self.postMessage({ ask, kind: 'same', serial: last.serial });
    let next = changed(last, change);
    if (next) {
      next.serial = serial;
    } else {
      next = await fetched(address, last);
      if (next.asText) {
        self.postMessage({ ask, kind: 'text', text: next.text, serial: next.serial });
        const elements = next.elements ?? elementsOf(next.text);
        if (elements) known.set(name, { elements, serial: next.serial, text: next.text, indexOf: null });
        else known.delete(name);
        return;
      }
      if (next.whole !== undefined) {
        known.delete(name);
        return self.postMessage({ ask, kind: 'whole', value: next.whole, serial: -1 });
      }
      if (next.same) {
        if (!next.elements) last.serial = next.serial;
        else known.set(name, { elements: next.elements, serial: next.serial, text: next.text, indexOf: null });
        return self.postMessage({ ask, kind: 'same', serial: next.serial });
      }
    }
    known.set(name, { elements: next.elements, serial: next.serial, text: next.text ?? null, indexOf: null });
    self.postMessage({ ask, kind: 'items', reuse: next.reuse, fresh: next.fresh, serial: next.serial },
                     [next.reuse.buffer]);
  } catch (error) {
    known.delete(name);
    self.postMessage({ ask, kind: 'failed', error: String((error && error.message) || error) });
  }
};
)JS";
}

}  // namespace qv::desktop
