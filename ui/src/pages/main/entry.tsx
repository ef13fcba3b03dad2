import { mountPage } from "../mount";
import "./contentScreens";
import { MainPage } from "./MainPage";
import "./recordingScreens";
import "./settingsScreens";

mountPage(MainPage);
