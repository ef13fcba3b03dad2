import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuth } from "../../domains/auth/hooks";
import { useUpdater } from "../../domains/updater/hooks";
import { startDragOnPress } from "../../domains/window/hooks";
import { LogoMark } from "../Logo";

const FADE_MS = 300;

/** Covers the page until the session and the update check are known, then fades out. */
export function Splash() {
  const { t } = useTranslation();
  const auth = useAuth();
  const updater = useUpdater();
  const ready = auth.validated && updater.validated;
  const [gone, setGone] = useState(ready);

  useEffect(() => {
    if (!ready) return;
    const timer = window.setTimeout(() => setGone(true), FADE_MS);
    return () => window.clearTimeout(timer);
  }, [ready]);

  if (gone) return null;
  return (
    <div
      className={ready ? "splash splash-fading" : "splash"}
      data-testid="splash"
      role="status"
      aria-label={t("app.loading")}
      onMouseDown={startDragOnPress}
    >
      <div className="splash-logo">
        <LogoMark size={72} />
      </div>
    </div>
  );
}
