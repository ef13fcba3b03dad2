import type { CSSProperties, InputHTMLAttributes } from "react";

export interface RangeSliderProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "type" | "value" | "onChange"> {
  value: number;
  min?: number;
  max?: number;
  step?: number;
  onValueChange(value: number): void;
}

/** A range input whose filled part follows its value. */
export function RangeSlider({ value, min = 0, max = 1, step = 0.01, onValueChange, className, style, ...rest }: RangeSliderProps) {
  const share = max > min ? ((value - min) / (max - min)) * 100 : 0;
  const fill = { "--fill": `${Math.min(100, Math.max(0, share))}%`, ...style } as CSSProperties;
  return (
    <input
      {...rest}
      type="range"
      className={["range-slider", className].filter(Boolean).join(" ")}
      min={min}
      max={max}
      step={step}
      value={value}
      style={fill}
      onChange={(event) => onValueChange(Number(event.currentTarget.value))}
    />
  );
}
