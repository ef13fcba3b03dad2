import { useEffect, useState, type ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { i18n } from "../../i18n";
import { SuppressBrowserChrome } from "./BrowserChrome";
import { EncoderCheckDialog } from "./EncoderCheckDialog";
import { EncoderSetupDialog } from "./EncoderSetupDialog";
import { FontsLoader } from "./FontsLoader";
import { ShortcutListener } from "./ShortcutListener";
import { Splash } from "./Splash";
import { ThemeProvider } from "./ThemeProvider";
import { Toasts } from "./Toasts";
import { ToolsDialog } from "./ToolsDialog";
import { UpdateGate } from "./UpdateGate";

function useDocumentLanguage(): void {
  useEffect(() => {
    const apply = (language: string) => {
      document.documentElement.lang = language.startsWith("pt") ? "pt-BR" : language;
    };
    apply(i18n.language ?? "pt");
    i18n.on("languageChanged", apply);
    return () => i18n.off("languageChanged", apply);
  }, []);
}

function ShellContent({ children }: { children?: ReactNode }) {
  // The shell's parts start only once the page has mounted in the browser.
  const [mounted, setMounted] = useState(false);
  useEffect(() => setMounted(true), []);
  useDocumentLanguage();
  if (!mounted) return null;
  return (
    <>
      <SuppressBrowserChrome />
      <ShortcutListener />
      <ToolsDialog />
      <EncoderSetupDialog />
      <FontsLoader />
      <UpdateGate>
        <EncoderCheckDialog />
        {children}
      </UpdateGate>
      <Toasts />
      <Splash />
    </>
  );
}

/** The shell every page starts in. */
export function Providers({ children }: { children?: ReactNode }) {
  return (
    <ThemeProvider>
      <I18nextProvider i18n={i18n}>
        <ShellContent>{children}</ShellContent>
      </I18nextProvider>
    </ThemeProvider>
  );
}
