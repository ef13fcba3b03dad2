import { mountPage } from "../mount";
import "./contentScreens";
import "./editorScreens";
import { MainPage } from "./MainPage";
import "./settingsScreens";

mountPage(MainPage);
