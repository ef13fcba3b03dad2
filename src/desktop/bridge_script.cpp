#include "desktop/desktop.h"

namespace qv::desktop {

// window.core: invoke(name, args) -> Promise, listen(name, handler) -> unlisten, emit(name, payload).
// A raw answer ({"bytes":[…]} in place of {"value":…}) resolves to an ArrayBuffer.
// Events that arrive while the page starts and before anyone listens to them are kept briefly and
// handed to the first listener, so a page that listens while it loads misses nothing.
const char* bridge_script() {
    return R"JS((() => {
  if (window.core || !window.webkit || !window.webkit.messageHandlers || !window.webkit.messageHandlers.bridge) return;
  const handler = window.webkit.messageHandlers.bridge;
  const listeners = new Map();
  let early = [];
  let keepEarly = true;
  const post = (message) =>
    handler.postMessage(JSON.stringify(message)).then((text) => {
      const envelope = JSON.parse(text);
      if ('error' in envelope) throw envelope.error;
      if ('bytes' in envelope) return new Uint8Array(envelope.bytes).buffer;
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
  Object.defineProperty(window, '__qvDeliver', {
    value: (batch) => { for (const [name, text] of batch) deliver(name, JSON.parse(text)); },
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

}  // namespace qv::desktop
