import { startLiveChatCapture } from "../../domains/chat/capture";
import { mountPage } from "../mount";
import "./automationReviewWiring";
import "./automationScreens";
import "./captionScreens";
import "./contentScreens";
import "./editorScreens";
import { MainPage } from "./MainPage";
import "./momentsScreens";
import "./publishScreens";
import "./recordingScreens";
import "./settingsScreens";

mountPage(MainPage);

// The chat of running recordings is captured for as long as the main window lives.
const stopChatCapture = startLiveChatCapture();
window.addEventListener("pagehide", stopChatCapture, { once: true });

// A window driven by WebDriver offers the frame rasterisers to its driver, loaded on first use, so
// end-to-end runs can draw frames in the real web view, and the automation engine for its benchmark.
if (navigator.webdriver) {
  Object.assign(window, {
    __qvRasterisers: async () => ({
      ...(await import("../../domains/captionFrames/rasterize")),
      ...(await import("../../domains/chatBoxes/rasterize")),
      ...(await import("../../domains/chatBoxes/model")),
    }),
    // The run engine over the real core, for the automation benchmark.
    __qvAutomationEngine: async () => ({
      ...(await import("../../domains/automations/engine")),
      ...(await import("../../domains/automations/runs")),
      ...(await import("../../components/automations/AutomationEngine")),
    }),
  });
}
