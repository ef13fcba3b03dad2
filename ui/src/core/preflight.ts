// Classic inline scripts placed in every page's <head>. They run before the
// first paint so no page shows the wrong platform styling or flashes in the
// wrong colours. Plain ES5 on purpose: they are injected verbatim, untranspiled.

export const THEME_STORAGE_KEY = "theme";

export const OS_MARKER_SCRIPT = `(function () {
  var ua = navigator.userAgent || "";
  var os = /mac/i.test(ua) ? "macos" : /Linux|X11/.test(ua) ? "linux" : "windows";
  document.documentElement.setAttribute("data-os", os);
})();`;

export const THEME_PRESET_SCRIPT = `(function () {
  var theme = "system";
  try {
    var stored = window.localStorage.getItem(${JSON.stringify(THEME_STORAGE_KEY)});
    if (stored === "light" || stored === "dark" || stored === "system") theme = stored;
  } catch (e) {}
  if (theme === "system") {
    try {
      theme = window.matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
    } catch (e) {
      theme = "light";
    }
  }
  var root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(theme);
  root.style.colorScheme = theme;
})();`;
