import { useEffect, useState } from "react";
import { insideShell, invoke } from "../../core/bridge";

/** The program's version text, or null until the core answers (always null outside the shell). */
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    if (!insideShell()) return;
    let current = true;
    invoke<string>("get_app_version").then(
      (answer) => {
        if (current) setVersion(answer);
      },
      (error: unknown) => console.error("get_app_version failed", error),
    );
    return () => {
      current = false;
    };
  }, []);
  return version;
}
