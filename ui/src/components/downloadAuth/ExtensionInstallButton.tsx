import { ExternalLink, Globe } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { openUrl } from "../../core/shell";
import { COOKIE_BROWSERS, COOKIES_EXTENSION_CHROME, COOKIES_EXTENSION_FIREFOX } from "../../domains/downloadAuth/model";
import { Modal } from "../Modal";

const storeUrl = (store: "chrome" | "firefox") => (store === "chrome" ? COOKIES_EXTENSION_CHROME : COOKIES_EXTENSION_FIREFOX);

/** "Instalar extensão": asks for the browser, then opens the extension's store page. */
export function ExtensionInstallButton({ className }: { className?: string }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const go = (store: "chrome" | "firefox") => {
    void openUrl(storeUrl(store)).catch(() => undefined);
    setOpen(false);
  };
  return (
    <>
      <button type="button" className={["button", className].filter(Boolean).join(" ")} onClick={() => setOpen(true)}>
        <ExternalLink size={15} />
        {t("extensionPicker.install")}
      </button>
      <Modal open={open} onOpenChange={setOpen} title={t("extensionPicker.title")} description={t("extensionPicker.description")} testId="extension-picker">
        <div className="browser-tiles">
          {COOKIE_BROWSERS.map((browser) => {
            return (
              <button key={browser.name} type="button" className="browser-tile" onClick={() => go(browser.store)}>
                {browser.name === "Waterfox" ? (
                  <Globe size={22} aria-hidden="true" />
                ) : (
                  <span className={`browser-glyph browser-glyph-${browser.name.toLowerCase()}`} aria-hidden="true">
                    {browser.name.slice(0, 1)}
                  </span>
                )}
                <span>{browser.name}</span>
              </button>
            );
          })}
        </div>
        <div className="modal-actions">
          <span className="muted">{t("extensionPicker.other")}</span>
          <button type="button" className="button" onClick={() => go("chrome")}>
            Chrome Web Store
          </button>
          <button type="button" className="button" onClick={() => go("firefox")}>
            Firefox Add-ons
          </button>
        </div>
      </Modal>
    </>
  );
}
