import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useOS } from "../../core/platform";
import { autostart } from "../../core/shell";
import { SettingsRow, Switch } from "./parts";

/**
 * "Iniciar com o sistema": the state the system reports, switched at once on
 * a change and read back afterwards; a refusal puts the switch back.
 */
export function AutostartRow() {
  const { t } = useTranslation();
  const os = useOS();
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const [changing, setChanging] = useState(false);

  useEffect(() => {
    let current = true;
    autostart.isEnabled().then(
      (answer) => current && setEnabled(answer === true),
      () => current && setEnabled(false),
    );
    return () => {
      current = false;
    };
  }, []);

  const change = async (next: boolean) => {
    const before = enabled;
    setEnabled(next);
    setChanging(true);
    try {
      await (next ? autostart.enable() : autostart.disable());
      const after = await autostart.isEnabled().catch(() => next);
      setEnabled(after === true);
    } catch (error) {
      setEnabled(before);
      toast.error(String(error));
    } finally {
      setChanging(false);
    }
  };

  const label = t("settings.system.window.autostart", { context: os });
  return (
    <SettingsRow label={label} hint={t("settings.system.window.autostartHint")} testId="autostart-row">
      <Switch label={label} checked={enabled === true} disabled={enabled === null || changing} onChange={(next) => void change(next)} />
    </SettingsRow>
  );
}
