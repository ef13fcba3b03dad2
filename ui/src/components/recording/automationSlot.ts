// The automation picker of the recording screens: a slot the automation
// screens fill. Without it the section is left out and no automation is chosen.
import type { ComponentType } from "react";

export interface AutomationPickerProps {
  /** "extraction": run on clips cut from the recording; "recording": run when it ends. */
  context: "extraction" | "recording";
  value: string | null;
  onChange(id: string | null): void;
}

let picker: ComponentType<AutomationPickerProps> | null = null;

export function registerAutomationPicker(component: ComponentType<AutomationPickerProps> | null): void {
  picker = component;
}

export const automationPicker = (): ComponentType<AutomationPickerProps> | null => picker;
