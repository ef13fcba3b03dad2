import { startLiveChatCapture } from "../../domains/chat/capture";
import { mountPage } from "../mount";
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
