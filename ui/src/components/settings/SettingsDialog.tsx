// The settings dialog: six tabs in a vertical list, the first open whenever
// the dialog opens. Each tab's content scrolls by itself.
import * as Dialog from "@radix-ui/react-dialog";
import { Activity, Cpu, LifeBuoy, Settings2, SlidersHorizontal, User, X } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { SupportTab } from "../support/SupportTab";
import { AccountTab } from "./AccountTab";
import { ActivityTab } from "./ActivityTab";
import { GeneralTab } from "./GeneralTab";
import { PerformanceTab } from "./PerformanceTab";
import { SystemTab } from "./SystemTab";
import "../../styles/settings.css";

export const SETTINGS_TABS = ["account", "general", "system", "performance", "monitoring", "support"] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

const ICONS: Record<SettingsTab, ReactNode> = {
  account: <User size={16} aria-hidden="true" />,
  general: <SlidersHorizontal size={16} aria-hidden="true" />,
  system: <Settings2 size={16} aria-hidden="true" />,
  performance: <Cpu size={16} aria-hidden="true" />,
  monitoring: <Activity size={16} aria-hidden="true" />,
  support: <LifeBuoy size={16} aria-hidden="true" />,
};

const CONTENT: Record<SettingsTab, () => ReactNode> = {
  account: () => <AccountTab />,
  general: () => <GeneralTab />,
  system: () => <SystemTab />,
  performance: () => <PerformanceTab />,
  monitoring: () => <ActivityTab />,
  support: () => <SupportTab />,
};

export function SettingsDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<SettingsTab>(SETTINGS_TABS[0]);
  useEffect(() => {
    if (open) setTab(SETTINGS_TABS[0]);
  }, [open]);

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className="modal settings-dialog" data-testid="settings-dialog" aria-describedby={undefined}>
          <nav className="settings-nav" aria-label={t("settings.title")}>
            <Dialog.Title className="settings-title">{t("settings.title")}</Dialog.Title>
            <div role="tablist" aria-orientation="vertical">
              {SETTINGS_TABS.map((value) => (
                <button
                  key={value}
                  type="button"
                  role="tab"
                  aria-selected={tab === value}
                  data-tab={value}
                  className={tab === value ? "settings-tab active" : "settings-tab"}
                  onClick={() => setTab(value)}
                >
                  {ICONS[value]}
                  {t(`settings.tabs.${value}`)}
                </button>
              ))}
            </div>
          </nav>
          <div className="settings-content" role="tabpanel" data-tab={tab} key={tab}>
            {CONTENT[tab]()}
          </div>
          <Dialog.Close className="icon-button settings-close" aria-label={t("settings.close")}>
            <X size={16} />
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
