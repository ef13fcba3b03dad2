import type { ReactNode } from "react";
import { Logo } from "./Logo";

/** The band at the top of several dialogs: the logo in inverted colours, or a given icon in its place. */
export function BrandBanner({ icon }: { icon?: ReactNode }) {
  return <div className="brand-banner">{icon ? <span className="brand-banner-icon">{icon}</span> : <Logo size={30} />}</div>;
}
