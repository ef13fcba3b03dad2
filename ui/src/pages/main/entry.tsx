import { mountPage } from "../mount";
import "./contentScreens";
import { MainPage } from "./MainPage";
import "./settingsScreens";

mountPage(MainPage);
