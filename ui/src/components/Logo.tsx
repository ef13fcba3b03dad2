/** The program's mark: a play-shaped "Q". Drawn in the current text colour. */
export function LogoMark({ size = 28 }: { size?: number }) {
  return (
    <svg className="logo-mark" width={size} height={size} viewBox="0 0 32 32" aria-hidden="true">
      <circle cx="15" cy="15" r="11" fill="none" stroke="currentColor" strokeWidth="3.5" />
      <path d="M12 10.5v9l7.5-4.5z" fill="var(--accent)" />
      <path d="M21 21l6 6" stroke="currentColor" strokeWidth="3.5" strokeLinecap="round" />
    </svg>
  );
}

export function Logo({ size = 28 }: { size?: number }) {
  return (
    <span className="logo" aria-label="Quorvanto">
      <LogoMark size={size} />
      <span className="logo-word" style={{ fontSize: size * 0.7 }}>
        Quorvanto
      </span>
    </span>
  );
}
