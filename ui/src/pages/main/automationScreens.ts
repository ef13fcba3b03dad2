// The automation buttons take the automation slot of the recording screens.
import { AutomationButton } from "../../components/automations/AutomationButton";
import { registerAutomationPicker } from "../../components/recording/automationSlot";
import { createElement } from "react";

registerAutomationPicker(({ context, value, onChange }) => createElement(AutomationButton, { context, selectedId: value, onChange }));
